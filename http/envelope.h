#ifndef LEXORA_HTTP_ENVELOPE_H_
#define LEXORA_HTTP_ENVELOPE_H_

// The JSON envelope of every answer and the error table.

#include <string_view>

#include "api/records.h"
#include "http/request.h"

namespace lexora::http {

// The message and HTTP status of an error code. Unknown codes get the empty
// message and 400.
struct ErrorEntry {
  std::string_view message;
  int status;
};
ErrorEntry LookupError(std::string_view code);

// The header that repeats the envelope's request id (bytes outside printable
// ASCII, and "%", written as %XX); the access line shows it too.
inline constexpr std::string_view kRequestIdHeader = "X-Request-Id";

// Sets the six CORS headers, replacing earlier values.
void enableCors(bhttp::fields& header);

// Both senders set kRequestIdHeader when `request_id` is not empty.
//
// Answers success (200) with `data` as the envelope's "data" (absent when
// empty). The envelope is serialised before anything is set on the writer;
// when it cannot be (a non-finite number), the answer is "internal_error".
void sendData(ResponseWriter& w, std::string_view request_id, const api::ValueWriter& data = {});

// The same for any record with a WriteJson overload.
template <class Record>
  requires requires(api::JsonWriter& j, const Record& r) { api::WriteJson(j, r); }
void sendData(ResponseWriter& w, std::string_view request_id, const Record& data) {
  sendData(w, request_id, api::ValueWriter([&data](api::JsonWriter& j) { api::WriteJson(j, data); }));
}

// Answers failure with the code's error object and status.
void sendError(ResponseWriter& w, std::string_view request_id, std::string_view code);

}  // namespace lexora::http

#endif  // LEXORA_HTTP_ENVELOPE_H_
