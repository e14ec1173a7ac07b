#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::forms {

std::error_code Init() { return Init(internal::ModuleForms()); }

std::error_code Init(Index& out) {
  static res::Texts texts(res::data::Forms());
  if (std::error_code ec = Load(texts.Get("/formsdb"), out)) return ec;
  texts.Release();
  return {};
}

}  // namespace lexora::word::forms
