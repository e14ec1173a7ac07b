// Throughput of the HTML text extraction against three peers, on the same
// documents: the HTML manuals Debian packages ship under /usr/share/doc
// (sorted by path, the first ones up to about 4 MB, each parsed on its own).
//   gumbo:        parse to a tree, then a walk collecting the text
//   libxml2 tree: htmlReadMemory, then a walk collecting the text
//   libxml2 SAX:  the push parser, collecting text from its callbacks
// Run: build/bench/text/html_parser_bench (figures in bytes_per_second).

#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "text/html_parser.h"
#include "text/html_tokenizer.h"

namespace {

// Measures how fast several HTML parsers turn the same documents into text. The corpus is read
// once into memory and shared, and Run feeds every document of it to a parser callback in each
// iteration, so disk access stays out of the timed loop. Each callback returns a size or count,
// which Run sums to keep the work from being optimized away. The tree parsers need a recursive
// walk to gather text, while the push parser appends it as its callback fires.
constexpr std::size_t kCorpusBytes = 4 << 20;

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> docs = [] {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    std::error_code ec;
    // The error-code overloads do not throw: if the directory cannot be opened the loop never
    // starts, the corpus stays empty and Run skips the benchmark.
    for (auto it = fs::recursive_directory_iterator("/usr/share/doc", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == ".html") paths.push_back(it->path());
    }
    // Directory order is unspecified, so without sorting the size limit could select different
    // files on different machines.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> out;
    std::size_t total = 0;
    for (const fs::path& p : paths) {
      // Tested before a file is read, so the last document is kept whole and may take the total
      // past the limit.
      if (total >= kCorpusBytes) break;
      std::ifstream in(p, std::ios::binary);
      std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      total += doc.size();
      out.push_back(std::move(doc));
    }
    return out;
  }();
  return docs;
}

std::int64_t CorpusSize() {
  std::int64_t n = 0;
  for (const std::string& d : Corpus()) n += static_cast<std::int64_t>(d.size());
  return n;
}

template <typename F>
void Run(benchmark::State& state, F&& parse) {
  if (Corpus().empty()) {
    state.SkipWithError("no HTML under /usr/share/doc");
    return;
  }
  std::size_t text = 0;
  for (auto _ : state) {
    for (const std::string& doc : Corpus()) text += parse(doc);
  }
  // Counts source HTML, not extracted text: 10 iterations over a 4,000,000-byte corpus report
  // 40,000,000 bytes.
  state.SetBytesProcessed(state.iterations() * CorpusSize());
  state.counters["docs"] = static_cast<double>(Corpus().size());
  state.counters["corpus_MB"] = static_cast<double>(CorpusSize()) / 1e6;
  benchmark::DoNotOptimize(text);
}

// A new parser is made for each document, so its setup is part of the time. Taking front()
// requires Parse to return at least one element.
void BM_LexoraParser(benchmark::State& state) {
  Run(state, [](const std::string& doc) {
    lexora::text::Parser parser;
    return parser.Parse(doc).front().text.size();
  });
}

// Returns the number of tokens before kEnd rather than a text length, and gathers no text, so it
// shows the cost of tokenizing alone.
void BM_LexoraTokenizer(benchmark::State& state) {
  Run(state, [](const std::string& doc) {
    lexora::text::HtmlTokenizer t(std::string_view{doc});
    std::size_t n = 0;
    while (t.Next() != lexora::text::HtmlTokenKind::kEnd) ++n;
    return n;
  });
}

// Appends text in document order by visiting children depth first; node types other than text,
// white space, element and document, such as comments, add nothing.
void GumboText(const GumboNode* node, std::string& out) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
    out.append(node->v.text.text);
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
  // The node's payload is a union, so the type decides which member may be read.
  const GumboVector& children =
      node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    GumboText(static_cast<const GumboNode*>(children.data[i]), out);
  }
}

void BM_Gumbo(benchmark::State& state) {
  Run(state, [](const std::string& doc) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, doc.data(), doc.size());
    std::string text;
    GumboText(output->document, text);
    // The tree owns the strings the walk reads, so it is released only after they are copied, with
    // the same options that allocated it.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return text.size();
  });
}

// Siblings are followed by the loop and children by recursion, so stack depth grows with nesting,
// not with the number of siblings. A null node adds nothing.
void XmlText(const xmlNode* node, std::string& out) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_TEXT_NODE && node->content != nullptr) {
      out.append(reinterpret_cast<const char*>(node->content));
    }
    XmlText(node->children, out);
  }
}

// Shared by both libxml2 runs so that they parse alike; silencing errors and warnings also keeps
// message printing out of the timing.
constexpr int kXmlOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

void BM_Libxml2Tree(benchmark::State& state) {
  Run(state, [](const std::string& doc) {
    htmlDocPtr d =
        htmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, "UTF-8", kXmlOptions);
    std::string text;
    // A failed parse leaves the text empty and counts as zero; xmlFreeDoc accepts null.
    if (d != nullptr) XmlText(xmlDocGetRootElement(d), text);
    xmlFreeDoc(d);
    return text.size();
  });
}

void BM_Libxml2Sax(benchmark::State& state) {
  Run(state, [](const std::string& doc) {
    // The zeroed handler leaves the other callbacks null, so only text delivered through
    // characters is collected.
    htmlSAXHandler sax{};
    sax.characters = [](void* ctx, const xmlChar* ch, int len) {
      // No user data is given at creation, so libxml2 passes the parser context itself, and the
      // output string is reached through its _private field.
      auto* parser = static_cast<htmlParserCtxtPtr>(ctx);
      static_cast<std::string*>(parser->_private)
          ->append(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
    };
    std::string text;
    htmlParserCtxtPtr ctx =
        htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    // Must be set before the first chunk is parsed, since the callback dereferences it.
    ctx->_private = &text;
    htmlCtxtUseOptions(ctx, kXmlOptions);
    constexpr std::size_t kChunk = 64 * 1024;
    for (std::size_t at = 0; at < doc.size(); at += kChunk) {
      // The last chunk is shorter: 150,000 bytes go in as 65,536, 65,536 and 18,928.
      const std::size_t n = std::min(kChunk, doc.size() - at);
      htmlParseChunk(ctx, doc.data() + at, static_cast<int>(n), 0);
    }
    // The final call with terminate set makes the parser process what it still buffers; an empty
    // document gets this call alone.
    htmlParseChunk(ctx, nullptr, 0, 1);
    // Freeing the context does not free its document, so that goes first, while the pointer can
    // still be read.
    if (ctx->myDoc != nullptr) xmlFreeDoc(ctx->myDoc);
    htmlFreeParserCtxt(ctx);
    return text.size();
  });
}

// One iteration covers the whole corpus, hence milliseconds.
BENCHMARK(BM_LexoraParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexoraTokenizer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gumbo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2Sax)->Unit(benchmark::kMillisecond);

}  // namespace
