#ifndef LEXORA_MINER_MINER_H_
#define LEXORA_MINER_MINER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "log/logger.h"
#include "miner/resources.h"
#include "miner/state.h"
#include "ner/names.h"
#include "util/status.h"
#include "word/forms.h"
#include "word/schema.h"

namespace boost::asio {
class thread_pool;
}

namespace lexora::miner {

// Analyses that run at once unless set: one per core the process may run on
// (util::Cores), at least two.
unsigned DefaultWorkers();

// The document handed to Process.
struct Input {
  std::string ID;    // copied to the output unchanged
  std::string Name;  // the title
  std::string URL;   // copied to the output unchanged
  std::string Content;
  bool Mentions = false;  // also tell where each listed name stands (Output::Mentions)
};

// A listed name where it stands in the title or the content as Process read
// them: bytes [begin, end) of Input::Name (field 0) or Input::Content (field 1).
struct Mention {
  NameKind kind;
  std::string name;  // as in the list of its kind
  int field = 0;
  std::size_t begin = 0, end = 0;
};

struct CatRecord {
  std::string Name;
  double Value = 0;
};

// The result of one analysis. Every list is present (empty when nothing was
// found).
struct Output {
  std::string ID;
  std::string URL;
  std::string Name;
  std::string Lang;
  std::vector<std::string> Tags;
  std::vector<CatRecord> Cats;  // largest weight first, ties by name
  std::vector<std::string> People;
  std::vector<std::string> Countries;
  std::vector<std::string> Org;
  std::vector<std::string> Geo;
  double Sign = 0;              // weight of the sentiment category "positive"
  std::int64_t Tokens = 0;      // tokens of the combined text minus its 3 separators
  std::int64_t ReadingTime = 1; // minutes, at least 1
  bool Slang = false;
  // When asked for: every match of every listed name (at most
  // State::kMaxSpansPerName per name), by field, then start, then kind and
  // name. The tokens a name matched (state.h) cut from the text, so each
  // listed name has at least one; one stretch of text may be two names.
  std::vector<Mention> Mentions;
};

// The three analyses besides keyword mining, each run on the combined text.
// A classifier returns the weight of every category it found, or an error.
struct Analysers {
  using Classify = std::function<util::Status(std::string_view text, std::vector<CatRecord>* out)>;
  Classify categories;
  Classify sentiment;
  std::function<std::string(std::string_view text)> language;
};

// The analysis engine: one per process, shared by every request.
//
// Process joins the document into one text and runs four workers on it:
// keyword mining with the token count and reading time, then the name tagger
// (WithNames), on the calling thread; the document categories, the sentiment
// and the language on the miner's pool, three threads for each analysis that
// may run at once (WithWorkers), started with the first analysis. When more
// than half as many analyses as WithWorkers allows are running, the four run
// one after another on the calling thread instead. It returns when all four
// have ended. The Russian analysis of a text in another
// language is dropped (see ReadsAsRussian).
//
// Thread safety: Process may run on any number of threads at once.
//
// Its settings are chained setters (WithLogger, WithWorkers, WithNames), as
// the server's are, not an option struct: the entry sets each one by its
// name as it builds the service, and each has a default until set.
class Miner {
 public:
  // The miner over the loaded resources, which it keeps.
  static std::shared_ptr<Miner> New(std::shared_ptr<const Resources> resources);
  // A miner over the given stores and analysers (tests, benchmarks). The
  // stores must outlive the miner.
  static std::shared_ptr<Miner> New(const word::forms::Index& forms, word::Schema schema,
                                    Analysers analysers);

  // Sets the logger; the no-op logger until then. Process writes no log lines.
  Miner& WithLogger(std::shared_ptr<log::Logger> logger);
  // Sets how many analyses run at once (DefaultWorkers until then), which
  // sizes the pool; before the first Process.
  Miner& WithWorkers(unsigned analyses);

  // Sets the name tagger that adds to the schema's name lists; null: the
  // schema's lists alone. New() over the resources sets their tagger when
  // its model is loaded. Call before the first Process.
  Miner& WithNames(std::shared_ptr<const ner::Finder> names);

  // Analyses one document. On failure `out` is left alone and the status is
  // the first error a worker reported. An analysis that has started always
  // runs to completion.
  util::Status Process(const Input& input, Output* out) const;

  // The text the workers read: title, " . ", content, " . ", " . ".
  static std::string CombinedText(const Input& input);

 private:
  Miner(const word::forms::Index& forms, word::Schema schema, Analysers analysers);
  // Runs `task` on the pool, or here when no thread can be had.
  void Run(const std::function<void()>& task) const;

  const word::forms::Index& lemmatizer_;
  word::Schema schema_;
  Analysers analysers_;
  std::shared_ptr<log::Logger> log_ = log::NewNop();
  std::shared_ptr<const Resources> resources_;  // what the references above point into
  unsigned workers_;
  mutable std::atomic<unsigned> running_{0};  // analyses in Process
  mutable std::once_flag pool_once_;
  mutable std::shared_ptr<boost::asio::thread_pool> pool_;  // null: no threads
  std::shared_ptr<const ner::Finder> names_;
};

// Whether a text of the detected language `lang` gets the Russian analysis:
// Russian, and "??" (no language told: a text without letters, or in a script
// no profile knows). A text in any other known language keeps its language,
// token count and reading time; its keywords, categories, names, sentiment
// and slang flag are left empty.
bool ReadsAsRussian(std::string_view lang);

// Reading time in minutes at 120 words a minute, rounded up, at least 1.
std::int64_t calcReadingTime(std::int64_t words);

// Whether the token is one of the 17 ASCII punctuation marks that are not
// counted as words: ! " % & ( ) * + , - . : ; ? ` ' /
bool IsPunctuation(std::string_view token);

}  // namespace lexora::miner

#endif  // LEXORA_MINER_MINER_H_
