// lexora-batch with the real embedded data, checked line by line against
// the answers of the real service to the same request bodies.

#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/code_points.h"
#include "tests/http/service.h"
#include "tests/shared_text.h"

namespace lexora::testing {
namespace {

const std::string kNews =
    "Президент России Владимир Путин провёл в Москве переговоры с канцлером Германии. "
    "Стороны обсудили поставки газа, курс рубля и работу Газпрома в Европе.";

// The request id of an answer and the answer with it replaced by "ID".
std::string IdOf(const std::string& answer) {
  static const std::regex re("\"requestId\":\"([^\"]*)\"");
  std::smatch m;
  return std::regex_search(answer, m, re) ? m[1].str() : "";
}
std::string WithoutId(const std::string& answer) {
  static const std::regex re("\"requestId\":\"[^\"]*\"");
  return std::regex_replace(answer, re, "\"requestId\":\"ID\"");
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (std::size_t nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1) {
    out.push_back(text.substr(pos, nl - pos));
  }
  if (pos < text.size()) out.push_back(text.substr(pos));
  return out;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(BatchToolTest, AnswersEachLineAsTheServiceDoes) {
  struct Row {
    std::string line;
    bool fixed_id;         // the request names its id: the answers are identical
    std::string problem;   // expected on standard error for a refused line
  };
  const std::vector<Row> rows = {
      {R"({"requestId":"b-1","title":"Новости","content":")" + kNews + R"("})", true, ""},
      {R"({"title":5})", false, "line 2: bad_request: invalid type for field title"},
      {"not json", false, "line 3: bad_request: invalid json"},
      {R"({"requestId":"b-4","title":"<b>Газпром</b> &amp; Москва","content":"<p>)" + kNews +
           R"(</p><script>var x;</script>","isHTML":true})",
       true, ""},
      {R"({"content":"Москва и Санкт-Петербург."})", false, ""},
      {"", false, "line 6: bad_request: invalid json"},
      // Read, not refused: a lone surrogate escape, an ignored number out of range.
      {R"({"requestId":"b-7","x":-1e999999,"content":"Москва \ud83d"})", true, ""},
      // The last line has no "\n" and ends in "\r".
      {R"({"requestId":"b-8","content":"Мама мыла раму."})", true, ""},
  };
  TempDir dir;
  std::string input;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    input += rows[i].line + (i + 1 < rows.size() ? "\n" : "\r");
  }
  WriteFile(dir.File("in.jsonl"), input);

  // Standard input, as in a pipeline.
  Process batch({"/bin/sh", "-c", "exec \"$0\" < \"$1\"", LEXORA_BATCH_BINARY, dir.File("in.jsonl")},
                dir.path());
  Service service(LEXORA_BINARY);
  ASSERT_TRUE(service.ready()) << service.Stderr();
  const std::optional<int> status = batch.Wait(In(kStartLimit));
  ASSERT_EQ(status, 0) << batch.Stderr();

  const std::vector<std::string> got = SplitLines(batch.Stdout());
  ASSERT_EQ(got.size(), rows.size()) << batch.Stdout();
  const std::string err = batch.Stderr();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const Response r = service.Post(kAnalyse, row.line);
    ASSERT_TRUE(r.ok) << row.line;
    ASSERT_FALSE(r.body.empty());
    const std::string want = r.body.substr(0, r.body.size() - 1);  // without "\n"
    if (row.fixed_id) {
      EXPECT_EQ(got[i], want) << "line " << i + 1;
    } else {
      EXPECT_EQ(WithoutId(got[i]), WithoutId(want)) << "line " << i + 1;
      EXPECT_TRUE(IsV4Id(IdOf(got[i]))) << got[i];
    }
    if (!row.problem.empty()) {
      EXPECT_NE(r.status, 200) << "line " << i + 1;
      EXPECT_NE(err.find("lexora-batch: " + row.problem + "\n"), std::string::npos)
          << row.problem << "\n" << err;
    }
  }
  // No progress bar: standard error is not a terminal.
  EXPECT_EQ(err.find('\r'), std::string::npos) << err;
  EXPECT_NE(err.find("8 lines, 3 refused"), std::string::npos) << err;
}

TEST(BatchToolTest, InputAndOutputFailuresEndWithStatusOne) {
  TempDir dir;
  WriteFile(dir.File("in.jsonl"), R"({"content":"Текст."})" "\n");
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  const Row rows[] = {
      {{"/nonexistent/in.jsonl"}, "lexora-batch: cannot open /nonexistent/in.jsonl: "},
      {{"-o", "/dev/full", dir.File("in.jsonl")}, "lexora-batch: write error on /dev/full: "},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv = {LEXORA_BATCH_BINARY};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const RunResult r = RunToEnd(argv, dir.path(), kStartLimit);
    EXPECT_EQ(r.status, 1) << row.message << "\n" << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
  }
}

// An output that is the input file under any name is refused before the
// input is touched; a different file with the same content is not.
TEST(BatchToolTest, RefusesAnOutputThatIsTheInput) {
  TempDir dir;
  const std::string line = R"({"content":"Текст."})" "\n";
  const std::string in = dir.File("in.jsonl");
  WriteFile(in, line);
  ASSERT_EQ(::symlink(in.c_str(), dir.File("sym.jsonl").c_str()), 0);
  ASSERT_EQ(::link(in.c_str(), dir.File("hard.jsonl").c_str()), 0);
  WriteFile(dir.File("copy.jsonl"), line);
  struct Row {
    std::string command;  // run by /bin/sh in the folder; $0 is the tool
    int status;
  };
  const Row rows[] = {
      {"exec \"$0\" -o in.jsonl in.jsonl", 2},
      {"exec \"$0\" -o ./in.jsonl \"$PWD/in.jsonl\"", 2},
      {"exec \"$0\" -o sym.jsonl in.jsonl", 2},
      {"exec \"$0\" -o in.jsonl sym.jsonl", 2},
      {"exec \"$0\" -o hard.jsonl in.jsonl", 2},
      {"exec \"$0\" -o in.jsonl < in.jsonl", 2},
      {"exec \"$0\" in.jsonl >> hard.jsonl", 2},
      {"exec \"$0\" -o copy.jsonl in.jsonl", 0},
  };
  for (const Row& row : rows) {
    const RunResult r = RunToEnd({"/bin/sh", "-c", "cd \"$1\" && " + row.command,
                                  LEXORA_BATCH_BINARY, dir.path()},
                                 dir.path(), kStartLimit);
    EXPECT_EQ(r.status, row.status) << row.command << "\n" << r.err;
    EXPECT_EQ(ReadFile(in), line) << row.command;
    if (row.status == 2) {
      EXPECT_NE(r.err.find("is the input file"), std::string::npos) << row.command << "\n" << r.err;
    }
  }
  EXPECT_NE(ReadFile(dir.File("copy.jsonl")).find("\"success\":true"), std::string::npos);
}

// Code points [start, end) of UTF-8 text, as a JavaScript or Python caller
// would cut them.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// The text as HTML: markup escaped, every "о" a numeric reference, every
// third word bold, sentences on lines of their own, and names in parts the
// analysis does not read.
std::string AsHtml(const std::string& text) {
  std::string body = ReplaceAll(ReplaceAll(ReplaceAll(text, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
  body = ReplaceAll(ReplaceAll(body, "о", "&#1086;"), ". ", ".\r\n");
  std::string out = "<title>Путин в Москве</title><p>";
  std::size_t word = 0;
  for (std::size_t at = 0; at < body.size();) {
    std::size_t space = body.find(' ', at);
    if (space == std::string::npos) space = body.size();
    const std::string w = body.substr(at, space - at);
    out += ++word % 3 == 0 ? "<b>" + w + "</b>" : w;
    if (space < body.size()) out += ' ';
    at = space + 1;
  }
  return out + "</p><script>var s = 'Россия, Газпром';</script><!-- Газпром -->";
}

// The text a reader of the HTML source of a mention sees.
std::string Readable(const std::string& html) {
  static const std::regex tag("<[^>]*>");
  std::string s = std::regex_replace(html, tag, "");
  s = ReplaceAll(ReplaceAll(ReplaceAll(s, "&#1086;", "о"), "&lt;", "<"), "&gt;", ">");
  return ReplaceAll(ReplaceAll(s, "&amp;", "&"), "\r\n", " ");
}

// Over real news, as plain text and as HTML, with and without the tagger:
// every listed name has a mention of its type, and every mention is the cut
// of its field at its offsets. With the schema's lists alone, the HTML form
// mentions the same names with the same words (the tagger reads the title
// and the paragraph breaks, which the two forms do not share).
TEST(BatchToolTest, EveryListedNameHasAMentionCutFromTheField) {
  const std::string news = shared_data::Fixture(shared_data::kNewsFixture);
  std::vector<std::string> texts = SplitLines(news);
  texts.push_back(news);
  std::string input;
  for (const std::string& t : texts) {
    input += nlohmann::json(
                 {{"content", t}, {"title", t.substr(0, t.find(' ', 40))}, {"mentions", true}})
                 .dump() +
             "\n";
    input += nlohmann::json({{"content", AsHtml(t)},
                             {"title", "<b>Путин</b> в Москве"},
                             {"isHTML", true},
                             {"mentions", true}})
                 .dump() +
             "\n";
  }
  TempDir dir;
  WriteFile(dir.File("in.jsonl"), input);
  for (const std::string names : {"all", "schema"}) {
    SCOPED_TRACE("-names " + names);
    const RunResult r = RunToEnd({LEXORA_BATCH_BINARY, "-names", names, dir.File("in.jsonl")},
                                 dir.path(), kStartLimit);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> inputs = SplitLines(input), answers = SplitLines(r.out);
    ASSERT_EQ(answers.size(), inputs.size());
    std::size_t listed = 0, mentions = 0;
    std::vector<std::string> plain_words;  // of the plain form before each HTML form
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const auto request = nlohmann::json::parse(inputs[i]);
      const auto data = nlohmann::json::parse(answers[i])["data"];
      const bool html = request.contains("isHTML");
      std::vector<std::string> words;
      for (const auto& m : data["mentions"]) {
        const std::string field = request[m["field"].get<std::string>()];
        EXPECT_EQ(CutCodePoints(field, m["start"], m["end"]), m["text"]) << m.dump();
        if (m["field"] == "content") {
          words.push_back(m["type"].get<std::string>() + " " + m["name"].get<std::string>() +
                          " = " + (html ? Readable(m["text"]) : m["text"].get<std::string>()));
        }
        ++mentions;
      }
      for (const auto& [list, type] : {std::pair{"people", "person"},
                                       {"brand", "org"},
                                       {"countries", "country"},
                                       {"geo", "place"}}) {
        for (const auto& item : data[list]) {
          const std::string name =
              item.is_string() ? item.get<std::string>() : item["name"].get<std::string>();
          ++listed;
          bool found = false;
          for (const auto& m : data["mentions"]) found |= m["name"] == name && m["type"] == type;
          EXPECT_TRUE(found) << name << " has no mention in line " << i + 1 << ": " << answers[i];
        }
      }
      if (!html) {
        plain_words = std::move(words);
      } else if (names == "schema") {
        EXPECT_EQ(words, plain_words) << "line " << i + 1;
      }
    }
    EXPECT_GT(listed, 100u);
    EXPECT_GE(mentions, listed);
  }
}

}  // namespace
}  // namespace lexora::testing
