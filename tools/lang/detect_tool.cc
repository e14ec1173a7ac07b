// Labels lines of text with the service's language detection.
//
//   lang_detect_tool < lines > labels
//
// Reads standard input line by line and prints, for each line, the language
// code Detect gives it. Used by the accuracy tool (accuracy.mjs).
#include <iostream>
#include <string>

#include "lang/detect.h"

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) std::cout << lexora::lang::Detect(line) << '\n';
  return 0;
}
