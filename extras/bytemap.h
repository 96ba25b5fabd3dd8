// The byte maps of --imap and --omap, in picocom's words: line ends (crlf, crcrlf, igncr, lfcr, lfcrlf,
// ignlf) and the erase keys (bsdel, delbs). Owned by extras; the command line parses a list, the
// screen writer's stage maps received bytes and the port writer's hook sent ones. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

// One bit per word; a set of them is one map.
enum : unsigned {
  MAP_CRLF = 1u << 0,    // CR goes as LF
  MAP_CRCRLF = 1u << 1,  // CR goes as CR LF
  MAP_IGNCR = 1u << 2,   // CR is dropped
  MAP_LFCR = 1u << 3,    // LF goes as CR
  MAP_LFCRLF = 1u << 4,  // LF goes as CR LF
  MAP_IGNLF = 1u << 5,   // LF is dropped
  MAP_BSDEL = 1u << 6,   // BS goes as DEL
  MAP_DELBS = 1u << 7,   // DEL goes as BS
};

// The most bytes one byte maps to.
constexpr int MAP_GROWTH = 2;

// A comma-separated list of words ("crcrlf,bsdel"; "" is no map) into *pfl. FALSE when a word is none
// of them; *pstrBad then holds it.
bool MapParse(std::string_view list, unsigned* pfl, std::string* pstrBad);

// What ch goes as under the map fl: 0 to MAP_GROWTH bytes into pb, and their count. Each byte is mapped
// once (the LF of a CR's CR LF is not mapped again); of the words on one byte, the first in the list
// above wins.
int MapByte(unsigned fl, char ch, char* pb);
