// The loaders of the two classifiers: one loader over each instance's own
// embedded texts ("/nclass/..." or "/tclass/...") and module-level model, and
// the loader of the frequent tokens the classifiers' lexicons hold.
#include <string>
#include <string_view>

#include "classify/internal.h"
#include "classify/lexicon.h"
#include "classify/nclass.h"
#include "classify/tclass.h"
#include "res/data.h"
#include "res/gzip.h"
#include "res/release.h"

namespace lexora::classify {
namespace {

// Loads the texts "/<name>/categories", "/<name>/documents",
// "/<name>/phrases" and "/<name>/meta" into out and releases them; on a
// broken text returns its error and leaves out and the texts as they were.
util::Status LoadEmbedded(res::Texts& texts, std::string_view name, Model& out) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
  // "/" + std::string(name).
  std::string prefix = "/";
  prefix.append(name).append("/");
  if (util::Status st = LoadModel({.categories = texts.Get(prefix + "categories"),
                                      .documents = texts.Get(prefix + "documents"),
                                      .phrases = texts.Get(prefix + "phrases"),
                                      .meta = texts.Get(prefix + "meta")},
                                     out); !st.ok()) {
    return st;
  }
  texts.Release();
  return {};
}

}  // namespace

util::Status nclass::Init(Model& out) {
  static res::Texts texts(res::data::Nclass());
  return LoadEmbedded(texts, "nclass", out);
}

util::Status tclass::Init(Model& out) {
  static res::Texts texts(res::data::Tclass());
  return LoadEmbedded(texts, "tclass", out);
}

util::Status LoadTokens(std::string& out) {
  static res::Texts texts(res::data::ClassifyTokens());
  res::Prepared prepared = res::PrepareData(texts.Get("/classify/tokens"));
  if (prepared.status.ok()) {
    out = std::move(prepared.text);
    texts.Release();
  }
  return std::move(prepared.status);
}

util::Status nclass::Init() { return Init(internal::ModuleNclass()); }
util::Status tclass::Init() { return Init(internal::ModuleTclass()); }

}  // namespace lexora::classify
