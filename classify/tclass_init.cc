/*
 * Fills the tclass model at start-up from its own four embedded streams, through the same
 * LoadModel.
 */
#include "classify/internal.h"
#include "classify/tclass.h"
#include "res/data.h"
#include "res/release.h"

namespace lexora::classify::tclass {

std::error_code Init() {
  static res::Texts texts(res::data::Tclass());
  if (std::error_code ec = LoadModel({.categories = texts.Get("/tclass/categories"),
                                      .documents = texts.Get("/tclass/documents"),
                                      .phrases = texts.Get("/tclass/phrases"),
                                      .meta = texts.Get("/tclass/meta")},
                                     internal::ModuleTclass())) {
    // LoadModel assigns the model as its last step, so here it is unchanged and the texts are
    // still held.
    return ec;
  }
  texts.Release();
  return {};
}

}  // namespace lexora::classify::tclass
