// Quoting what is not printable.
#include "extras/printable.h"

#include <cstdio>

namespace {

void Hex(std::string* pOut, unsigned char b) {
  char sz[5];
  std::snprintf(sz, sizeof sz, "\\x%02X", b);
  *pOut += sz;
}

// The length of the well-formed UTF-8 sequence at s[i] and its code point; 0 when there is none.
std::size_t Utf8At(std::string_view s, std::size_t i, char32_t* pcp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t cb;
  char32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) cb = 2, cp = b0 & 0x1F;
  else if (b0 >= 0xE0 && b0 <= 0xEF) cb = 3, cp = b0 & 0x0F;
  else if (b0 >= 0xF0 && b0 <= 0xF4) cb = 4, cp = b0 & 0x07;
  else return 0;
  if (i + cb > s.size()) return 0;
  for (std::size_t k = 1; k < cb; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // overlong forms, surrogates and what lies past Unicode are no characters
  static const char32_t acpLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < acpLeast[cb] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  *pcp = cp;
  return cb;
}

// Characters that show nothing yet move, join or reorder what is around them: C1 controls, the
// zero-width ones (ZWSP, ZWNJ, ZWJ, WJ, the invisible operators, BOM) and the bidirectional marks,
// embeddings, overrides and isolates.
bool Invisible(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) || cp == 0x2028 ||
         cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) ||
         (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      char32_t cp = 0;
      const std::size_t cb = Utf8At(text, i, &cp);
      if (cb == 0) {
        Hex(&out, b);
        ++i;
      } else if (Invisible(cp)) {
        char sz[12];
        std::snprintf(sz, sizeof sz, "\\u%04X", static_cast<unsigned>(cp));
        out += sz;
        i += cb;
      } else {
        out.append(text, i, cb);
        i += cb;
      }
      continue;
    }
    switch (b) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case 0x1B: out += "\\e"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (b < 0x20 || b == 0x7F) Hex(&out, b);
        else out += static_cast<char>(b);
    }
    ++i;
  }
  return out;
}

bool HasControl(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}
