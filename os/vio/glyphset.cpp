// The glyph indices beyond code page 850, given in the order code points first show.
#include "os/vio/glyphset.h"

#include <unordered_map>
#include <vector>

#include "os/vio/cp850.h"

namespace os::vio {
namespace {

constexpr std::uint16_t kFirst = 256;
constexpr std::uint16_t kEnd = 256 * kGlyphPages;

// window thread only: the code point of each index given (from kFirst), and the way back
std::vector<GlyphSource> gGiven;
std::unordered_map<char32_t, std::uint16_t> gWhole;
std::unordered_map<char32_t, std::uint16_t> gWide;

std::uint16_t next() { return static_cast<std::uint16_t>(kFirst + gGiven.size()); }

}  // namespace

std::uint16_t glyphOf(char32_t cp) {
  if (const unsigned char b = cp850::glyphByte(cp); b != 0) return b;
  if (cp == 0) return ' ';
  if (auto it = gWhole.find(cp); it != gWhole.end()) return it->second;
  if (next() >= kEnd) return '?';
  const std::uint16_t ch = next();
  gGiven.push_back({cp, 0});
  gWhole.emplace(cp, ch);
  return ch;
}

std::uint16_t wideGlyphOf(char32_t cp) {
  if (auto it = gWide.find(cp); it != gWide.end()) return it->second;
  // both halves in one page, so that the atlas draws them together
  if (next() % 256 == 255) gGiven.push_back({kGlyphNone, 0});
  if (next() + 1 >= kEnd) return '?';
  const std::uint16_t ch = next();
  gGiven.push_back({cp, 1});
  gGiven.push_back({cp, 2});
  gWide.emplace(cp, ch);
  return ch;
}

std::uint16_t rightHalfOf(std::uint16_t left) { return left < kFirst ? std::uint16_t{' '} : left + 1; }

GlyphSource glyphSource(std::uint16_t ch) {
  if (ch < kFirst) return {cp850::toUnicode(static_cast<unsigned char>(ch)), 0};
  const std::size_t i = ch - kFirst;
  return i < gGiven.size() ? gGiven[i] : GlyphSource{};
}

int glyphsGiven(int page) {
  const int given = static_cast<int>(gGiven.size()) + kFirst - page * 256;
  return given < 0 ? 0 : given > 256 ? 256 : given;
}

}  // namespace os::vio
