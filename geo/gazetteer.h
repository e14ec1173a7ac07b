#ifndef LEXORA_GEO_GAZETTEER_H_
#define LEXORA_GEO_GAZETTEER_H_

// The gazetteer: coordinates of place names.
//
// Text format (each line lower-cased, then split into fields): exactly three
// fields, name, latitude, longitude, make one place; any other line is
// skipped, as is a line whose latitude or longitude is not a floating-point
// literal (word/number.h) or not finite (out of range, inf, nan). In the name
// every "_" becomes a space. A later line for a name replaces the earlier one.
//
// Thread safety: a Store is only read after it is built; Get may run on any
// number of threads at once without locks.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "api/records.h"
#include "util/status.h"
#include "word/string_table.h"

namespace lexora::geo {

// A place's coordinates in degrees: the wire record, so that the analysis
// answer copies them as they are.
using Coords = api::Coords;

class Store {
 public:
  Store() = default;

  // Builds a store from the decompressed text. Never fails.
  static Store Build(std::string_view text);

  // The coordinates of a place, or nullptr. The name must equal a stored name
  // exactly: lower case, spaces where the text had "_". The record is shared
  // and never changes; it lives as long as the store.
  const Coords* Get(std::string_view name) const;

  std::size_t size() const { return names_.size(); }

 private:
  word::StringTable names_;
  std::vector<Coords> coords_;  // by name id
};

// Builds a store from one gzip stream; on a bad gzip header returns the error
// and leaves out unchanged.
util::Status Load(std::span<const unsigned char> gz, Store& out);

// Loads the embedded "/geo" text into `out` and releases the embedded bytes.
// On error `out` is left as it was. Start-up only.
util::Status Init(Store& out);

}  // namespace lexora::geo

#endif  // LEXORA_GEO_GAZETTEER_H_
