// Pasted text into the bytes typing it would send.
#include "extras/pastebytes.h"

#include "extras/vt.h"
#include "os/vio/cp850.h"

// Line ends and TAB as typed, each other printing character through pfnPut; control characters and
// what is no character (a surrogate, whose UTF-8 form is invalid, or a value past Unicode) left out.
static std::string Typed(std::u32string_view text, void (*pfnPut)(char32_t cp, std::string* pBytes)) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t cp = text[i];
    if (cp == U'\r' || cp == U'\n') {
      bytes += '\r';
      if (cp == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;  // CR LF is one line end
    } else if (cp == U'\t') {
      bytes += '\t';
    } else if (cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F) && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF) {
      pfnPut(cp, &bytes);
    }
  }
  return bytes;
}

static void PutCodePage(char32_t cp, std::string* pBytes) {
  // the filter is on the byte that goes: a symbol shown by a control's byte (\u2190 is ESC) is a control
  const unsigned char b = os::cp850::glyphByte(cp);
  if (b >= 0x20 && b != 0x7F) *pBytes += static_cast<char>(b);
}

static void PutUtf8(char32_t cp, std::string* pBytes) {
  char ach[4];
  pBytes->append(ach, static_cast<std::size_t>(VtUtf8(cp, ach)));
}

std::string PasteBytes(std::u32string_view text) { return Typed(text, PutCodePage); }

std::string PasteUtf8(std::u32string_view text) { return Typed(text, PutUtf8); }
