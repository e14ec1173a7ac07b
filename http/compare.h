#ifndef LEXORA_HTTP_COMPARE_H_
#define LEXORA_HTTP_COMPARE_H_

#include <string>
#include <string_view>

#include "api/status.h"

namespace lexora::http {

// The text of one HTML string (block ends as line breaks, markup and skipped
// elements dropped). Fails with "parse data error" when the extraction does
// not give exactly one result.
api::Status parseHTML(std::string_view html, std::string* text);

}  // namespace lexora::http

#endif  // LEXORA_HTTP_COMPARE_H_
