#ifndef LEXORA_RES_DATA_H_
#define LEXORA_RES_DATA_H_

// The program's resource texts, one embedded table per loader (the texts of
// one table are only ever read by that loader). Each table lists (key, gzip
// bytes) in the order the loader reads them; keys repeat where a loader owns
// several texts of one name. Defined by the lexora_data_* targets of
// res/CMakeLists.txt, built from data/*.gz; link lexora::data_<name>.

#include <span>

#include "res/blob.h"

namespace lexora::res::data {

std::span<const Blob> Forms();           // /formsdb
std::span<const Blob> Stem();            // /stem/fixed, /stem/suffix
std::span<const Blob> Schema();          // /schemadb
std::span<const Blob> WordStop();        // /words/stop twice (general list)
std::span<const Blob> WordSequence();    // /words/sequence (general list)
std::span<const Blob> TclassStop();      // /words/stop twice (sentiment list)
std::span<const Blob> TclassSequence();  // /words/sequence (sentiment list)
std::span<const Blob> Geo();             // /geo
std::span<const Blob> KeywordDf();       // /keywords/df
std::span<const Blob> ClassifyTokens();  // /classify/tokens
std::span<const Blob> Ner();             // /ner (the name tagger's model)
std::span<const Blob> Nclass();  // /nclass/categories, documents, phrases, meta
std::span<const Blob> Tclass();  // /tclass/categories, documents, phrases, meta
// Not compressed: /index.html, /world.svg (the page), /openapi.yaml.
std::span<const Blob> Web();

}  // namespace lexora::res::data

#endif  // LEXORA_RES_DATA_H_
