// The loaders of the two classifiers: one loader over each instance's own
// embedded texts ("/nclass/..." or "/tclass/...") and module-level model.
#include <string>
#include <string_view>

#include "classify/internal.h"
#include "classify/nclass.h"
#include "classify/tclass.h"
#include "res/data.h"
#include "res/release.h"

namespace lexora::classify {
namespace {

// Loads the texts "/<name>/categories", "/<name>/documents",
// "/<name>/phrases" and "/<name>/meta" into out and releases them; on a
// broken text returns its error and leaves out and the texts as they were.
std::error_code LoadEmbedded(res::Texts& texts, std::string_view name, Model& out) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
  // "/" + std::string(name).
  std::string prefix = "/";
  prefix.append(name).append("/");
  if (std::error_code ec = LoadModel({.categories = texts.Get(prefix + "categories"),
                                      .documents = texts.Get(prefix + "documents"),
                                      .phrases = texts.Get(prefix + "phrases"),
                                      .meta = texts.Get(prefix + "meta")},
                                     out)) {
    return ec;
  }
  texts.Release();
  return {};
}

}  // namespace

std::error_code nclass::Init(Model& out) {
  static res::Texts texts(res::data::Nclass());
  return LoadEmbedded(texts, "nclass", out);
}

std::error_code tclass::Init(Model& out) {
  static res::Texts texts(res::data::Tclass());
  return LoadEmbedded(texts, "tclass", out);
}

std::error_code nclass::Init() { return Init(internal::ModuleNclass()); }
std::error_code tclass::Init() { return Init(internal::ModuleTclass()); }

}  // namespace lexora::classify
