#ifndef LEXORA_TEXT_HTML_ENTITIES_H_
#define LEXORA_TEXT_HTML_ENTITIES_H_

#include <cstddef>
#include <span>
#include <string_view>

namespace lexora::text {

// One named character reference: its name without the leading "&" (with the
// final ";" where the name has one) and the UTF-8 text it stands for.
struct NamedReference {
  std::string_view name;
  std::string_view value;
};

// The longest name in the table ("CounterClockwiseContourIntegral;").
inline constexpr std::size_t kMaxNamedReferenceLength = 32;

// Every named character reference of HTML, sorted by name in byte order.
// Static storage, read-only, safe to share between threads.
std::span<const NamedReference> NamedReferences();

}  // namespace lexora::text

#endif  // LEXORA_TEXT_HTML_ENTITIES_H_
