// The byte maps: the words, and one byte through a set of them.
#include "extras/bytemap.h"

#include <algorithm>

namespace {

// Turns a comma-separated list of words into a set of bits, then maps single bytes under that set.
// MapParse looks words up in aWord and ORs their bits together; MapByte tests those bits in a
// fixed order and keeps no state between calls.
struct MapWord {
  const char* pszWord;
  unsigned fl;
};
const MapWord aWord[] = {
    {"crlf", MAP_CRLF},   {"crcrlf", MAP_CRCRLF}, {"igncr", MAP_IGNCR}, {"lfcr", MAP_LFCR},
    {"lfcrlf", MAP_LFCRLF}, {"ignlf", MAP_IGNLF}, {"bsdel", MAP_BSDEL}, {"delbs", MAP_DELBS},
};

}  // namespace

bool MapParse(std::string_view list, unsigned* pfl, std::string* pstrBad) {
  unsigned fl = 0;
  // The <= lets a trailing comma yield an empty word, which matches nothing: "crlf," is refused at
  // i = 5.
  for (std::size_t i = 0; !list.empty() && i <= list.size();) {
    const std::size_t comma = std::min(list.find(',', i), list.size());
    const std::string_view word = list.substr(i, comma - i);
    const MapWord* pFound = nullptr;
    for (const MapWord& w : aWord)
      if (word == w.pszWord) pFound = &w;
    if (pFound == nullptr) {
      *pstrBad = word;
      return false;
    }
    fl |= pFound->fl;
    i = comma + 1;
  }
  *pfl = fl;
  return true;
}

int MapByte(unsigned fl, char ch, char* pb) {
  switch (ch) {
    case '\r':
      // The comma operator stores the byte, then returns the count; with igncr set as well, CR
      // still goes out as LF.
      if (fl & MAP_CRLF) return pb[0] = '\n', 1;
      if (fl & MAP_CRCRLF) return pb[0] = '\r', pb[1] = '\n', 2;
      if (fl & MAP_IGNCR) return 0;
      break;
    case '\n':
      if (fl & MAP_LFCR) return pb[0] = '\r', 1;
      if (fl & MAP_LFCRLF) return pb[0] = '\r', pb[1] = '\n', 2;
      if (fl & MAP_IGNLF) return 0;
      break;
    case '\b':
      if (fl & MAP_BSDEL) return pb[0] = '\x7f', 1;
      break;
    case '\x7f':
      if (fl & MAP_DELBS) return pb[0] = '\b', 1;
      break;
    default:
      break;
  }
  pb[0] = ch;
  return 1;
}
