#ifndef LEXORA_CLASSIFY_COUNTER_H_
#define LEXORA_CLASSIFY_COUNTER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "classify/fields.h"

namespace lexora::classify {

// Parses a signed 64-bit decimal integer with an optional "+" or "-" sign.
// Text that is not such a number gives 0; a number beyond the 64-bit range
// gives the nearest limit. Never fails.
std::int64_t ParseCount(std::string_view text);

// The per-category counts of one classifier token: fields separated by white
// space, each of the form name ":" count, for example "политика:12 спорт:3".
// A plain value that owns its text; reading never fails (malformed fields are
// skipped or count 0).
class Counter {
 public:
  Counter() = default;
  explicit Counter(std::string text) : text_(std::move(text)) {}

  const std::string& Text() const { return text_; }

  // Calls fn(name, count) once per field that holds a ":", in field order.
  // The name is the part before the first ":" (a view into this counter,
  // valid while it lives); the count is the rest read with ParseCount, so
  // "a:x" and "a:1:2" both pass ("a", 0).
  template <typename Fn>
  void Each(Fn&& fn) const {
    EachField(text_, [&fn](std::string_view field) {
      const std::size_t colon = field.find(':');
      if (colon == std::string_view::npos) return;
      fn(field.substr(0, colon), ParseCount(field.substr(colon + 1)));
    });
  }

  // The total of the counts Each passes, wrapping around on 64-bit overflow.
  std::int64_t Sum() const;

 private:
  std::string text_;
};

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_COUNTER_H_
