// Labels lines of text with the service's language detection.
//
//   lang_detect_tool [--scores] < lines > labels
//
// Reads standard input line by line and prints, for each line, the language
// code Detect gives it; with --scores also the ranking it is picked from
// ("code:score" fields after a tab). Used by the accuracy tool (accuracy.mjs).
#include <iostream>
#include <string>
#include <string_view>

#include "lang/detect.h"

int main(int argc, char** argv) {
  const bool scores = argc > 1 && std::string_view(argv[1]) == "--scores";
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << lexora::lang::Detect(line);
    if (scores) {
      char sep = '\t';
      for (const auto& [code, score] : lexora::lang::Scores(line, lexora::lang::BuiltInProfiles())) {
        std::cout << sep << code << ':' << score;
        sep = ' ';
      }
    }
    std::cout << '\n';
  }
  return 0;
}
