#ifndef LEXORA_MINER_RESOURCES_H_
#define LEXORA_MINER_RESOURCES_H_

// Every store an analysis reads, in one value: built once at start-up by the
// loaders (app/loaders.h), then handed to the miner and the server and only
// read, by any number of threads at once without locks.

#include <string>

#include "classify/model.h"
#include "geo/gazetteer.h"
#include "ner/model.h"
#include "word/forms.h"
#include "word/keyword_df.h"
#include "word/schema.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::miner {

struct Resources {
  classify::Model tclass;  // the sentiment classifier's model
  classify::Model nclass;  // the document-category classifier's model
  word::WordSet stop;      // general stop words
  word::WordSet tclass_stop;
  word::WordSet sequence;  // general word sequences
  word::WordSet tclass_sequence;
  word::forms::Index forms;
  word::stem::Store fixed_stems;
  word::stem::Store suffixes;
  geo::Store gazetteer;
  word::SchemaIndex schema;
  word::keyword_df::Table keyword_df;  // ranks what the schema finds
  std::string classify_tokens;  // frequent tokens, one a line: the classifiers' lexicons
  ner::Model names;  // the name tagger's; empty: the schema's name lists alone
};

}  // namespace lexora::miner

#endif  // LEXORA_MINER_RESOURCES_H_
