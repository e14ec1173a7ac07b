#ifndef LEXORA_TEXT_TOKEN_LOCATOR_H_
#define LEXORA_TEXT_TOKEN_LOCATOR_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace lexora::text {

// Where the tokens of a Tokenizer (lower-case options) stand in the text it
// read: fed the tokens in the order the tokenizer gave them, it answers the
// byte range of each in the text.
//
// Every token is the normalised form of a run of characters of the text
// (each character normalises to one, char_class.h), and what lies between
// two tokens normalises to nothing a token starts with, so the first run
// after the previous token that normalises to the token is the token's own.
// Text given to the tokenizer compressed is not located (Next fails).
//
// Cost: one decode of each character of the text, and of the few characters
// where a token is tried and fails. Not thread-safe; one per text.
class TokenLocator {
 public:
  // A range no token has (for callers that keep one per token).
  static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

  struct Range {
    std::size_t begin = 0, end = 0;  // bytes of the text, end exclusive
  };

  // `text` must outlive the locator.
  explicit TokenLocator(std::string_view text) : text_(text) {}

  // The range of `token`, the next token of the text; nullopt when it is not
  // found, and from then on.
  std::optional<Range> Next(std::string_view token);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool lost_ = false;
};

}  // namespace lexora::text

#endif  // LEXORA_TEXT_TOKEN_LOCATOR_H_
