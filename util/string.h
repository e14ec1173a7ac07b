#ifndef LEXORA_UTIL_STRING_H_
#define LEXORA_UTIL_STRING_H_

#include <string>
#include <string_view>

namespace lexora::util {

// Replaces every occurrence of `from` in *s, left to right, by `to`; the
// text put in is not searched again.
inline void ReplaceAll(std::string* s, std::string_view from, std::string_view to) {
  for (std::size_t pos = s->find(from); pos != std::string::npos;
       pos = s->find(from, pos + to.size())) {
    s->replace(pos, from.size(), to);
  }
}

}  // namespace lexora::util

#endif  // LEXORA_UTIL_STRING_H_
