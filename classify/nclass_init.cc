/*
 * Fills the nclass model at start-up by passing its four embedded gzip streams to LoadModel.
 */
#include "classify/internal.h"
#include "classify/nclass.h"
#include "res/data.h"
#include "res/release.h"

namespace lexora::classify::nclass {

std::error_code Init() {
  static res::Texts texts(res::data::Nclass());
  if (std::error_code ec = LoadModel({.categories = texts.Get("/nclass/categories"),
                                      .documents = texts.Get("/nclass/documents"),
                                      .phrases = texts.Get("/nclass/phrases"),
                                      .meta = texts.Get("/nclass/meta")},
                                     internal::ModuleNclass())) {
    return ec;
  }
  // The bytes may go only after LoadModel has read the streams; the error return above skips this.
  texts.Release();
  return {};
}

}  // namespace lexora::classify::nclass
