#ifndef LEXORA_NER_NAMES_H_
#define LEXORA_NER_NAMES_H_

// From tagged spans to the names a reader writes, and their merge into the
// four name lists of the keyword schema.
//
// A name is written in lower case, in the nominative: a person as first name
// and surname (patronymic and initials dropped; an unknown surname by its
// paradigm: "Андрея Пургина" -> "андрей пургин", "Анны Скалацкой" -> "анна
// скалацкая"), a place as the gazetteer or the schema names it, an
// organisation with its first word in the nominative.
//
// The merge adds a tagged name unless the schema already gives it (in any
// list); drops a schema person with a word the text writes only in lower
// case (or a common word it never writes); and keeps one entry per person: a lone surname or first name goes
// to the full name with it in the same text; a person the schema found from a
// bare surname is dropped when the text names another bearer of that surname
// (or the schema found two people from it), and the tagged surname stands
// instead.
//
// Thread safety: a Namer only reads its stores; any number of threads may
// use one at once.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geo/gazetteer.h"
#include "ner/model.h"
#include "ner/words.h"
#include "word/forms.h"
#include "word/schema.h"

namespace lexora::ner {

// The four lists of the answer.
struct NameLists {
  std::vector<std::string> people;
  std::vector<std::string> org;
  std::vector<std::string> countries;
  std::vector<std::string> geo;
};

enum class List : std::uint8_t { kPeople, kOrg, kCountries, kGeo };

// A name the merge added, with the bytes of the text it was read from.
struct Mention {
  List list = List::kPeople;
  std::string name;
  std::size_t begin = 0, end = 0;
};

// Whether two lower-case words are the same word in other cases: equal, or
// sharing all but at most two trailing letters of the longer (at least three).
bool SameWord(std::string_view a, std::string_view b);

class Namer {
 public:
  // The stores must outlive the namer.
  Namer(const Model& model, const word::forms::Index& forms, word::Schema schema,
        const geo::Store& gazetteer)
      : model_(model), forms_(forms), schema_(schema), gazetteer_(gazetteer) {}

  // The name of a span as a reader writes it (empty: nothing to report) and
  // the list it belongs to.
  std::string Normalise(std::span<const Word> words, const Span& span, List* list) const;

  // The schema's name for the words (lower case), each word as written or
  // as one of its lemmas, when some combination is a key whose entry carries
  // one of the labels (its keyword form, "_" as " "); `label` gets the label.
  // Empty when none is.
  std::string SchemaName(const std::vector<std::string>& parts,
                         std::initializer_list<std::string_view> labels,
                         std::string_view* label) const;

  // A span's name as Normalise writes it, and its list.
  struct Named {
    std::string name;
    List list = List::kPeople;
  };
  // Normalise of each span, in the spans' order.
  std::vector<Named> Names(std::span<const Word> words, std::span<const Span> spans) const;

  // Adds the tagged names to the schema's lists (each list sorted, without
  // repeats) and appends what it added to `added` when not null.
  void Merge(std::span<const Word> words, std::span<const Span> spans, NameLists& lists,
             std::vector<Mention>* added) const {
    Merge(words, spans, Names(words, spans), lists, added);
  }
  // The same with the spans' names (Names) worked out already.
  void Merge(std::span<const Word> words, std::span<const Span> spans, std::span<const Named> names,
             NameLists& lists, std::vector<Mention>* added) const;

 private:
  std::string Person(std::span<const Word> words, const Span& span) const;
  std::string Place(std::span<const Word> words, const Span& span, List* list) const;
  std::string Organisation(std::span<const Word> words, const Span& span) const;
  std::string FirstName(std::string_view lower, bool* female) const;
  std::string Surname(std::string_view lower, int gender, bool declined) const;

  const Model& model_;
  const word::forms::Index& forms_;
  word::Schema schema_;
  const geo::Store& gazetteer_;
};

// The tagger and the merge over the same stores: what the analysis calls.
class Finder {
 public:
  // The stores must outlive the finder.
  Finder(const Model& model, const word::forms::Index& forms, word::Schema schema,
         const geo::Store& gazetteer)
      : tagger_(model, forms), namer_(model, forms, schema, gazetteer) {}

  // Tags the text and merges its names into `lists` (see Namer::Merge).
  void Find(std::string_view text, NameLists& lists, std::vector<Mention>* added) const {
    std::vector<Word> words;
    std::vector<Span> spans;
    tagger_.Tag(text, words, spans);
    namer_.Merge(words, spans, lists, added);
  }

  const Tagger& tagger() const { return tagger_; }
  const Namer& namer() const { return namer_; }

 private:
  Tagger tagger_;
  Namer namer_;
};

}  // namespace lexora::ner

#endif  // LEXORA_NER_NAMES_H_
