#include "text/char_class.h"

#include <unicode/uchar.h>

#include <memory>

#include "text/utf8.h"

namespace lexora::text::internal {
namespace {

// Applied after lower-casing; the capital keys matter only when case is kept.
char32_t Rewrite(char32_t cp) {
  switch (cp) {
    case 0x0060:  // grave accent
    case 0x2019:  // right single quotation mark
      return 0x0027;
    case 0x0451:  // ё
    case 0x0401:  // Ё
      return 0x0435;
    case 0x201C:  // left double quotation mark
    case 0x201D:  // right double quotation mark
    case 0x2033:  // double prime
      return 0x0022;
    case 0x2026:  // horizontal ellipsis
      return 0x002E;
    case 0x2014:  // em dash
    case 0x2013:  // en dash
      return 0x002D;
    case 0x00EA:  // ê
    case 0x00CA:  // Ê
      return 0x0065;
    case 0x00E0:  // à
    case 0x00C0:  // À
      return 0x0061;
    default:
      return cp;
  }
}

CharClass Classify(char32_t cp) {
  UChar32 c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) || cp == 0x200B || cp == 0x200C || cp == 0x200D ||
      cp == 0xFEFF) {
    return kSpace;
  }
  std::uint32_t mask = U_GET_GC_MASK(c);
  if ((mask & (U_GC_L_MASK | U_GC_ND_MASK)) != 0 || cp == 0x5F) return kAlNum;
  if ((mask & U_GC_P_MASK) != 0 || cp == 0x2B || cp == 0x2116) return kPunct;
  return kOther;
}

std::unique_ptr<CharTable> Build(bool caseSensitive) {
  auto table = std::make_unique<CharTable>();
  table->caseSensitive = caseSensitive;
  for (char32_t cp = 0; cp < kTableSize; ++cp) table->low[cp] = Describe(cp, caseSensitive);
  return table;
}

}  // namespace

char32_t SimpleLower(char32_t cp) {
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
}

CharInfo Describe(char32_t cp, bool caseSensitive) {
  if (!caseSensitive) cp = SimpleLower(cp);
  CharInfo info{};
  info.dash = (cp == 0x2014 || cp == 0x2013) ? 1 : 0;
  cp = Rewrite(cp);
  info.len = static_cast<std::uint8_t>(EncodeUtf8(cp, info.utf8));
  info.cls = Classify(cp);
  return info;
}

const CharTable& LowerCaseTable() {
  static const std::unique_ptr<CharTable> table = Build(false);
  return *table;
}

const CharTable& KeepCaseTable() {
  static const std::unique_ptr<CharTable> table = Build(true);
  return *table;
}

// Both tables are built while the program initialises, before any request.
[[maybe_unused]] const bool kTablesBuilt = (LowerCaseTable(), KeepCaseTable(), true);

}  // namespace lexora::text::internal
