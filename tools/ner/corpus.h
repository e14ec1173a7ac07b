#ifndef LEXORA_TOOLS_NER_CORPUS_H_
#define LEXORA_TOOLS_NER_CORPUS_H_

// The hand-labelled and silver name corpora under ../shared/data/ner, read
// into documents with byte offsets, and the fixed rule that keeps a part of
// the hand-labelled ones out of every training step.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ner/model.h"

namespace lexora::tools::ner {

struct Entity {
  std::size_t begin = 0, end = 0;  // bytes in the text
  lexora::ner::Type type = lexora::ner::Type::kPerson;
};

struct Document {
  std::string id;      // the held-out rule reads it
  std::string source;  // "factrueval", "uner", "wikiner"
  std::string text;
  std::vector<Entity> entities;  // outermost mentions only, text order
  std::vector<Entity> nested;    // mentions inside another one ("Москвы" in "мэрии Москвы")
  std::vector<Entity> misc;      // WikiNER's other names (works, events, languages)
};

// Whether a document of a hand-labelled corpus is held out: a third of them,
// by a hash of the document id (for UNER the id of the news item the
// sentence belongs to, so that its sentences stay together).
bool HeldOut(std::string_view id);

// Whether a document of the training part (not held out) is kept from the
// trial model that the score thresholds and merge rules are chosen with: a
// quarter, by a hash of its id. The quarters are folds 0 to 3; fold 0 is the
// validation quarter of the shipped model's thresholds, the others let a
// choice be measured on every training document in turn.
bool Validation(std::string_view id, int fold = 0);

// Reads the three corpora. hand: factRuEval and UNER (UNER sentences joined
// into their news items); silver: the WikiNER sample. Throws on a missing
// or broken file.
void ReadCorpora(const std::string& shared, std::vector<Document>* hand,
                 std::vector<Document>* silver);

// Reads a whole file; gzip files are decompressed. Throws when it cannot.
std::string ReadFile(const std::string& path);

// The value of the command-line flag argv[i], which is argv[i + 1]; moves i
// onto it. Throws when the flag is last.
std::string FlagValue(int argc, char** argv, int& i);

}  // namespace lexora::tools::ner

#endif  // LEXORA_TOOLS_NER_CORPUS_H_
