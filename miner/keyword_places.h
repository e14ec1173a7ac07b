#ifndef LEXORA_MINER_KEYWORD_PLACES_H_
#define LEXORA_MINER_KEYWORD_PLACES_H_

// What the words around a keyword's place say of it, read with the name
// tagger's words and names: whether the keyword stands there as a subject or
// as something else.
//
//  - A common noun right before a person's name, in the same case, is the
//    person's title ("мэр", "дирижер", "вратарь"), before a body's or a
//    place's name that a person's name follows too ("мэра Москвы Сергея
//    Собянина"); in another case it is not ("травма Романа Зобнина").
//  - A body right after a verb or phrase that quotes a source (сообщает,
//    передает, пишет, по данным, со ссылкой на), descriptors and quotes
//    between, is the source of the news ("пишет газета Financial Times").
//  - A common word right after the head of a body's name, adjectives, "и"
//    and "по" between, is a word of that name, which the tagger misses when
//    it is written in lower case ("министр финансов", "Фонд национального
//    благосостояния").
//  - A country alone in quotation marks names something else (батальон
//    «Сомали», телеканал «Россия»).
//  - A person of the schema is not the person of the text when the text
//    gives the surname to someone else in full and never to the person
//    ("Глеб Фетисов" for "вячеслав фетисов"; "Михаил Толстых" for "михаил
//    толстой": a surname written in "-ых" or "-их" is that surname in any
//    case, never a form of another).
//
// Thread safety: a reader belongs to one analysis.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "miner/state.h"
#include "ner/names.h"
#include "ner/words.h"
#include "word/forms.h"

namespace lexora::miner {

class KeywordPlaces {
 public:
  // `names` are the spans' (ner::Namer::NormaliseAll); `forms` tells a
  // first name that may be another's in another case ("Александра",
  // "Романа"). All four must outlive the reader.
  KeywordPlaces(std::span<const ner::Word> words, std::span<const ner::Span> spans,
                std::span<const ner::Named> names, const word::forms::Index& forms);

  // Whether `keyword`, whose schema entries give it `kinds` (bit 1 <<
  // NameKind; 0: a common word), standing at bytes [begin, end), is there
  // a title, a source or a word of a name rather than a subject.
  bool Aside(std::string_view keyword, unsigned kinds, std::size_t begin, std::size_t end) const;

  // Whether the text names another bearer of the person's surname in full
  // and never the person.
  bool OtherPerson(std::string_view person) const;

 private:
  std::size_t WordFrom(std::size_t at) const;  // the first word at or after byte `at`
  bool BeforePerson(std::string_view keyword, std::size_t end) const;
  bool AfterSourceCue(std::size_t begin) const;
  bool InBodyName(std::size_t begin) const;
  bool QuotedAlone(std::size_t begin, std::size_t end) const;

  // A name the tagger found, by the word it starts at.
  struct Start {
    static constexpr unsigned char kNone = 0xff;
    unsigned char type = kNone;  // ner::Type, kNone where no name starts
    bool nominative = false;     // a person's name written as it is named, in no other case
    std::size_t last = 0;        // the word after the name
  };
  // A person named in full: the words as written and as named.
  struct FullName {
    std::vector<std::string_view> written, named;
  };

  std::span<const ner::Word> words_;
  std::vector<Start> starts_;  // per word
  std::vector<FullName> full_people_;
};

}  // namespace lexora::miner

#endif  // LEXORA_MINER_KEYWORD_PLACES_H_
