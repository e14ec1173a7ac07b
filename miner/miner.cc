#include "miner/miner.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <exception>
#include <iterator>
#include <latch>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include "miner/state.h"
#include "text/token_locator.h"
#include "text/tokenizer.h"

namespace lexora::miner {

namespace {

constexpr std::string_view kSeparator = " . ";
constexpr std::int64_t kWordsPerMinute = 120;
constexpr std::int64_t kSeparatorTokens = 3;

// The channel from the workers to Process: room for two errors. Putting never
// blocks; an error that finds the queue full is dropped. Only the first
// matters.
class ErrorQueue {
 public:
  void Put(std::string error) {
    std::lock_guard lock(mu_);
    if (count_ < 2) errors_[count_++] = std::move(error);
  }
  // The first error queued, if any. Called once all workers have ended.
  bool Take(std::string* error) {
    std::lock_guard lock(mu_);
    if (count_ == 0) return false;
    *error = std::move(errors_[0]);
    return true;
  }

 private:
  std::mutex mu_;
  std::string errors_[2];
  int count_ = 0;
};

// Workers of one analysis on the pool; the fourth runs on the calling thread.
constexpr unsigned kPooledWorkers = 3;

// Adds the mention of bytes [begin, end) of the combined text to `out`, as
// offsets into its field; a match that runs over a separator is cut at its
// field's end, and one outside both fields is dropped.
void AddMention(const Input& input, NameKind kind, std::string name, std::size_t begin,
                std::size_t end, std::vector<Mention>& out) {
  const std::size_t title_end = input.Name.size();
  const std::size_t content_begin = title_end + kSeparator.size();
  const std::size_t content_end = content_begin + input.Content.size();
  if (begin < title_end) {
    out.push_back({kind, std::move(name), 0, begin, std::min(end, title_end)});
  } else if (begin >= content_begin && begin < content_end) {
    out.push_back({kind, std::move(name), 1, begin - content_begin,
                   std::min(end, content_end) - content_begin});
  }
}

NameKind KindOf(ner::List list) {
  switch (list) {
    case ner::List::kPeople:
      return NameKind::kPerson;
    case ner::List::kOrg:
      return NameKind::kOrg;
    case ner::List::kCountries:
      return NameKind::kCountry;
    case ner::List::kGeo:
      return NameKind::kPlace;
  }
  return NameKind::kPerson;
}

// The mentions of the search's spans (tokens standing at `ranges`) and of the
// names the tagger added (bytes of the combined text), of the names `found`
// lists, in text order.
std::vector<Mention> ToMentions(const Input& input, std::vector<NameSpan>& spans,
                                const std::vector<text::TokenLocator::Range>& ranges,
                                std::vector<ner::Mention>& added, const StateResult& found) {
  std::vector<Mention> out;
  out.reserve(spans.size() + added.size());
  for (NameSpan& span : spans) {
    if (span.first >= span.end || span.end > ranges.size()) continue;
    const std::size_t begin = ranges[span.first].begin, end = ranges[span.end - 1].end;
    if (begin == text::TokenLocator::kNowhere || end == text::TokenLocator::kNowhere) continue;
    AddMention(input, span.kind, std::move(span.name), begin, end, out);
  }
  for (ner::Mention& m : added)
    AddMention(input, KindOf(m.list), std::move(m.name), m.begin, m.end, out);
  // The tagger's merge may drop a name the search found.
  const auto listed = [&found](const Mention& m) {
    const std::vector<std::string>* list = &found.People;
    if (m.kind == NameKind::kOrg) list = &found.Org;
    if (m.kind == NameKind::kCountry) list = &found.Countries;
    if (m.kind == NameKind::kPlace) list = &found.Geo;
    return std::find(list->begin(), list->end(), m.name) != list->end();
  };
  std::erase_if(out, [&listed](const Mention& m) { return !listed(m); });
  std::sort(out.begin(), out.end(), [](const Mention& a, const Mention& b) {
    if (a.field != b.field) return a.field < b.field;
    if (a.begin != b.begin) return a.begin < b.begin;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.name < b.name;
  });
  return out;
}

constexpr unsigned Bit(NameKind kind) { return 1u << static_cast<unsigned>(kind); }

// The words of a name or keyword, split at spaces.
std::vector<std::string_view> WordsOf(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t space = text.find(' ', at);
    if (space == std::string_view::npos) space = text.size();
    if (space > at) out.push_back(text.substr(at, space - at));
    at = space + 1;
  }
  return out;
}

// Whether every word of the shorter list is a word of the longer (in some case).
bool SamePerson(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  const auto& shorter = a.size() <= b.size() ? a : b;
  const auto& longer = a.size() <= b.size() ? b : a;
  return std::all_of(shorter.begin(), shorter.end(), [&longer](std::string_view w) {
    return std::any_of(longer.begin(), longer.end(),
                       [w](std::string_view v) { return ner::SameWord(w, v); });
  });
}

// Whether keyword `tag` (its kinds as in TagPlaces), standing at bytes
// [begin, end) inside the tagged name `span`, names it. In a person's name
// only the person's own words do ("полина гагарина", "кант"; not "юрий
// гагарин" nor "орел" in "Орлов"). In the name of a body or a place, a name
// of any kind does ("мвд" and "россия" in "МВД России"), and so does a word
// that starts a longer name ("конституция" in "Конституция РФ"); any other
// common word is a word of the name, not a subject ("промышленность" in
// "Министерство промышленности и торговли", "мужество" in "Площадь
// Мужества", "свобода" for the body "Свобода").
bool NamesSpan(std::string_view tag, unsigned kinds, std::size_t begin, std::size_t end,
               const ner::Span& span, std::string_view name) {
  if (span.type != ner::Type::kPerson) {
    return kinds != 0 || (begin <= span.begin && end < span.end);
  }
  return name.empty() || SamePerson(WordsOf(tag), WordsOf(name));
}

// Drops each keyword that `df` marks as a news source's own name, and each
// that stands only where it is a word of a name: inside names of the
// tagger's `spans` (text order, `names` theirs) that it does not name
// (NamesSpan), or, for a common word, written with a capital inside a
// sentence ("Свобода", "Голос Америки": a name the tagger missed). `words`
// are the tagger's, `ranges` the bytes of each token; a keyword with a place
// that cannot be located stays.
void DropNameWords(const std::vector<text::TokenLocator::Range>& ranges,
                   std::span<const ner::Word> words, std::span<const ner::Span> spans,
                   std::span<const ner::Namer::Named> names,
                   const word::keyword_df::Table& df, StateResult& found) {
  if (found.Places.size() != found.Tags.size()) return;
  const auto in_name = [&](const std::string& tag, unsigned kinds, const TokenRange& place) {
    if (place.first >= place.end || place.end > ranges.size()) return false;
    const std::size_t begin = ranges[place.first].begin, end = ranges[place.end - 1].end;
    if (begin == text::TokenLocator::kNowhere || end == text::TokenLocator::kNowhere) return false;
    // The last name that starts at or before the keyword.
    const auto it = std::upper_bound(spans.begin(), spans.end(), begin,
                                     [](std::size_t at, const ner::Span& s) { return at < s.begin; });
    if (it != spans.begin() && end <= std::prev(it)->end) {
      const auto at = static_cast<std::size_t>(std::prev(it) - spans.begin());
      return !NamesSpan(tag, kinds, begin, end, spans[at], names[at].name);
    }
    if (kinds != 0) return false;
    const auto word = std::lower_bound(words.begin(), words.end(), begin,
                                       [](const ner::Word& w, std::size_t at) { return w.begin < at; });
    return word != words.end() && word->begin == begin && (word->flags & ner::kTitle) != 0 &&
           (word->flags & ner::kSentence) == 0;
  };
  std::size_t kept = 0;
  std::string key;
  for (std::size_t i = 0; i < found.Tags.size(); ++i) {
    const TagPlaces& places = found.Places[i];
    key = found.Tags[i];
    std::replace(key.begin(), key.end(), ' ', '_');
    const bool drop = df.Find(key).source ||
                      (!places.ranges.empty() &&
                       std::all_of(places.ranges.begin(), places.ranges.end(),
                                   [&](const TokenRange& r) {
                                     return in_name(found.Tags[i], places.kinds, r);
                                   }));
    if (drop) continue;
    if (kept != i) found.Tags[kept] = std::move(found.Tags[i]);
    ++kept;
  }
  found.Tags.resize(kept);
  found.Places.clear();
}

}  // namespace

unsigned DefaultWorkers() { return std::max(2u, std::thread::hardware_concurrency()); }

bool ReadsAsRussian(std::string_view lang) { return lang == "ru" || lang == "??"; }

bool IsPunctuation(std::string_view token) {
  if (token.size() != 1) return false;
  switch (token[0]) {
    case '!':
    case '"':
    case '%':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case ':':
    case ';':
    case '?':
    case '`':
    case '\'':
    case '/':
      return true;
    default:
      return false;
  }
}

std::int64_t calcReadingTime(std::int64_t words) {
  std::int64_t minutes = words / kWordsPerMinute;
  if (words % kWordsPerMinute > 0) ++minutes;
  return minutes == 0 ? 1 : minutes;
}

Miner::Miner(const word::forms::Index& forms, word::Schema schema, Analysers analysers)
    : lemmatizer_(forms),
      schema_(schema),
      analysers_(std::move(analysers)),
      workers_(DefaultWorkers()) {}

std::shared_ptr<Miner> Miner::New(const word::forms::Index& forms, word::Schema schema,
                                  Analysers analysers) {
  return std::shared_ptr<Miner>(new Miner(forms, schema, std::move(analysers)));
}

Miner& Miner::WithLogger(std::shared_ptr<log::Logger> logger) {
  log_ = std::move(logger);
  return *this;
}

Miner& Miner::WithWorkers(unsigned analyses) {
  workers_ = std::max(1u, analyses);
  return *this;
}

Miner& Miner::WithNames(std::shared_ptr<const ner::Finder> names) {
  names_ = std::move(names);
  return *this;
}

std::string Miner::CombinedText(const Input& input) {
  std::string text;
  text.reserve(input.Name.size() + input.Content.size() + 3 * kSeparator.size());
  text.append(input.Name).append(kSeparator).append(input.Content);
  text.append(kSeparator).append(kSeparator);
  return text;
}

void Miner::Run(const std::function<void()>& task) const {
  std::call_once(pool_once_, [this] {
    try {
      pool_ = std::make_shared<boost::asio::thread_pool>(kPooledWorkers * workers_);
    } catch (const std::exception&) {
      // no threads to be had: every worker runs on the calling thread
    }
  });
  try {
    if (pool_) {
      boost::asio::post(*pool_, task);
      return;
    }
  } catch (const std::exception&) {
    // no memory for the task
  }
  task();  // run it here rather than not at all
}

util::Status Miner::Process(const Input& input, Output* out) const {
  const std::string text = CombinedText(input);

  StateResult found;
  std::vector<CatRecord> cats;
  double sign = 0;
  std::string lang = "??";
  std::int64_t tokens = 0;
  std::int64_t words = 0;
  std::int64_t reading_time = 1;
  std::vector<text::TokenLocator::Range> ranges;  // of each token, when mentions are asked for
  std::vector<Mention> mentions;
  ErrorQueue errors;

  auto keywords = [&] {
    auto made = text::Tokenizer::New(std::string_view(text));
    if (!made.tokenizer) {
      errors.Put("internal error: " + made.status.message());
      return;
    }
    // With the tagger, keywords are read against its names by their places.
    State state(lemmatizer_, schema_, input.Mentions, names_ != nullptr);
    std::optional<text::TokenLocator> locator;
    if (input.Mentions || names_) locator.emplace(text);
    while (auto token = made.tokenizer->Token()) {
      ++tokens;
      if (locator) {
        const auto range = locator->Next(*token);
        ranges.push_back(range ? *range
                               : text::TokenLocator::Range{text::TokenLocator::kNowhere,
                                                           text::TokenLocator::kNowhere});
      }
      const bool punctuation = IsPunctuation(*token);
      state.OnToken(*token);
      if (!punctuation) ++words;
    }
    found = state.Finish();
    reading_time = calcReadingTime(words);
    std::vector<ner::Mention> added;  // the tagger's names, when mentions are asked for
    if (names_) {
      ner::NameLists lists{std::move(found.People), std::move(found.Org),
                           std::move(found.Countries), std::move(found.Geo)};
      std::vector<ner::Word> tagged;
      std::vector<ner::Span> spans;
      names_->tagger().Tag(text, tagged, spans);
      const auto named = names_->namer().Names(tagged, spans);
      DropNameWords(ranges, tagged, spans, named, schema_.Frequencies(), found);
      names_->namer().Merge(tagged, spans, named, lists, input.Mentions ? &added : nullptr);
      found.People = std::move(lists.people);
      found.Org = std::move(lists.org);
      found.Countries = std::move(lists.countries);
      found.Geo = std::move(lists.geo);
    }
    if (input.Mentions) mentions = ToMentions(input, found.Spans, ranges, added, found);
  };
  auto categories = [&] {
    util::Status status = analysers_.categories(text, &cats);
    if (!status.ok()) {
      errors.Put(status.message());
      cats.clear();
      return;
    }
    std::sort(cats.begin(), cats.end(), [](const CatRecord& a, const CatRecord& b) {
      if (a.Value != b.Value) return a.Value > b.Value;
      return a.Name < b.Name;
    });
  };
  auto sentiment = [&] {
    std::vector<CatRecord> weights;
    util::Status status = analysers_.sentiment(text, &weights);
    if (!status.ok()) {
      errors.Put(status.message());
      return;
    }
    for (const auto& w : weights) {
      if (w.Name == "positive") sign += w.Value;
    }
  };
  auto language = [&] { lang = analysers_.language(text); };

  // No exception leaves a worker: a failure inside one is its error.
  auto guarded = [&errors](auto& work) {
    return [&errors, &work] {
      try {
        work();
      } catch (const std::exception& e) {
        errors.Put(std::string("internal error: ") + e.what());
      } catch (...) {
        errors.Put("internal error: unknown failure");
      }
    };
  };
  // Three workers on pool threads, the keyword worker, the longest, here.
  std::latch pending(kPooledWorkers);
  auto start = [&](auto&& work) {
    Run([&pending, work] {
      work();
      pending.count_down();  // nothing of the analysis is touched after this
    });
  };
  start(guarded(categories));
  start(guarded(sentiment));
  start(guarded(language));
  guarded(keywords)();
  pending.wait();

  std::string error;
  if (errors.Take(&error)) return util::Status::Error(std::move(error));

  out->ID = input.ID;
  out->URL = input.URL;
  out->Name = input.Name;
  out->Lang = std::move(lang);
  out->Tags = std::move(found.Tags);
  out->Cats = std::move(cats);
  out->People = std::move(found.People);
  out->Countries = std::move(found.Countries);
  out->Org = std::move(found.Org);
  out->Geo = std::move(found.Geo);
  out->Sign = sign;
  out->Tokens = tokens - kSeparatorTokens;
  out->ReadingTime = reading_time;
  out->Slang = found.Slang;
  out->Mentions = std::move(mentions);
  if (!ReadsAsRussian(out->Lang)) {
    // The word data and the models are Russian ones: on a text in another
    // language they find nonsense, so only what holds for any text is kept.
    out->Tags.clear();
    out->Cats.clear();
    out->People.clear();
    out->Countries.clear();
    out->Org.clear();
    out->Geo.clear();
    out->Sign = 0;
    out->Slang = false;
    out->Mentions.clear();
  }
  return util::Status::Ok();
}

}  // namespace lexora::miner
