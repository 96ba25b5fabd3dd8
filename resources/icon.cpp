// The program's icon: a display terminal, a screen in a rounded bezel standing on a base.
#include "os/win/pmres.h"
#include "resources/tables.h"

// One character per pel, top row first: '.' transparent, '#' black, 'o' white.
static constexpr const char* aszArt[32] = {
    "................................",
    "................................",
    ".....######################.....",
    "....#oooooooooooooooooooooo#....",
    "...#oooooooooooooooooooooooo#...",
    "...#oo####################oo#...",
    "...#o######################o#...",
    "...#o##oo#ooo#oo###########o#...",
    "...#o######################o#...",
    "...#o##ooo#oo#oooo#########o#...",
    "...#o######################o#...",
    "...#o##oo#oooo#############o#...",
    "...#o######################o#...",
    "...#o##ooooo#o#oo##########o#...",
    "...#o######################o#...",
    "...#o##o###################o#...",
    "...#o######################o#...",
    "...#oo####################oo#...",
    "...#oooooooooooooooooooo#o#o#...",
    "...#oooooooooooooooooooooooo#...",
    "....#oooooooooooooooooooooo#....",
    ".....######################.....",
    "...........#oooooooo#...........",
    "...........#oooooooo#...........",
    ".......##################.......",
    "......#oooooooooooooooooo#......",
    ".....#oooooooooooooooooooo#.....",
    ".....#oooooooooooooo##o#oo#.....",
    ".....#oooooooooooooooooooo#.....",
    ".....######################.....",
    "................................",
    "................................",
};

// AND 1 keeps the screen behind the pel; XOR 1 then inverts it, so AND 0 / XOR 1 is white.
static constexpr POINTERTEMPLATE MakeIcon() {
  POINTERTEMPLATE pt{};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const char c = aszArt[y][x];
      const BYTE bBit = (BYTE)(0x80 >> (x % 8));
      if (c == '.') pt.abAnd[y * 4 + x / 8] |= bBit;
      if (c == 'o') pt.abXor[y * 4 + x / 8] |= bBit;
    }
  }
  pt.xHotspot = 16;
  pt.yHotspot = 16;
  return pt;
}

constexpr POINTERTEMPLATE ptIcon = MakeIcon();
