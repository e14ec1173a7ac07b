#include "res/data.h"
#include "res/release.h"
#include "word/internal.h"

namespace lexora::word::forms {

std::error_code Init() {
  static res::Texts texts(res::data::Forms());
  if (std::error_code ec = Load(texts.Get("/formsdb"), internal::ModuleForms())) return ec;
  texts.Release();
  return {};
}

}  // namespace lexora::word::forms
