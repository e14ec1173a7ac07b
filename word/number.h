#ifndef LEXORA_WORD_NUMBER_H_
#define LEXORA_WORD_NUMBER_H_

#include <optional>
#include <string_view>

namespace lexora::word {

// Reads a whole string as a 64-bit floating-point literal. Accepted:
//  - an optional "+" or "-";
//  - decimal digits with an optional "." fraction (".5" and "5." too) and an
//    optional exponent "e"/"E" with optional sign;
//  - or "0x"/"0X", hexadecimal digits with an optional "." fraction, and a
//    required binary exponent "p"/"P" with optional sign;
//  - single "_" only between digits (or after the "0x" prefix), never at an
//    end, beside a "." or beside the exponent letter;
//  - "inf", "infinity" (with optional sign) and "nan" (no sign), any case.
// A literal whose value overflows a double gives nothing; one that underflows
// reads as zero or a subnormal. Nothing else (no spaces) is accepted.
std::optional<double> ParseFloatLiteral(std::string_view s);

}  // namespace lexora::word

#endif  // LEXORA_WORD_NUMBER_H_
