// The emulator's own cells (extras/vtgrid.cpp) against libvterm 0.1.4's screen layer, which they
// replace: the same bytes into both give the same packed cells on every row, the same lines pushed
// to the scroll-back, the same cursor. Each kind of sequence that moves or erases cells has a row,
// then pseudo-random streams of them all, split into writes anywhere.
#include <gtest/gtest.h>

#include <vterm.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "extras/vtcells.h"
#include "extras/vtgrid.h"
#include "extras/vtguard.h"

namespace {

using Row = std::array<VtPacked, VT_COLS>;

// libvterm's cell as the old code packed it from the screen layer
VtPacked PackScreenCell(const VTermScreenCell& cell, const VTermState* state, VtPacked prev) {
  VtPacked bits = VtPenBits(cell.fg, cell.bg, cell.attrs.bold, cell.attrs.underline != 0, cell.attrs.reverse, state);
  std::uint32_t cp = cell.chars[0];
  std::uint32_t half = 0;
  if (cp == 0xFFFFFFFFu) {
    cp = prev & 0x1FFFFF;
    half = 2;
  } else {
    if (cp == 0 || cp > 0x10FFFF) cp = ' ';
    if (cell.width == 2) half = 1;
  }
  return bits | half << 21 | cp;
}

// libvterm's own screen layer, as the emulator used it
class ScreenLayer {
 public:
  ScreenLayer() : vt_(vterm_new(VT_ROWS, VT_COLS)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~ScreenLayer() { vterm_free(vt_); }
  void write(const std::string& s) { vterm_input_write(vt_, s.data(), s.size()); }
  Row row(int r) const {
    Row out;
    VtPacked prev = 0;
    for (int col = 0; col < VT_COLS; ++col) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{r, col}, &cell);
      out[col] = prev = PackScreenCell(cell, vterm_obtain_state(vt_), prev);
    }
    return out;
  }
  VTermPos cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool fCursorShown = true;
  std::vector<Row> pushed;

 private:
  static int pushLine(int cols, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<ScreenLayer*>(user);
    Row out;
    VtPacked prev = 0;
    for (int col = 0; col < cols && col < VT_COLS; ++col)
      out[col] = prev = PackScreenCell(cells[col], vterm_obtain_state(self->vt_), prev);
    self->pushed.push_back(out);
    return 1;
  }
  static int termProp(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<ScreenLayer*>(user)->fCursorShown = val->boolean;
    return 1;
  }
  static constexpr VTermScreenCallbacks kCallbacks = {nullptr, nullptr, nullptr, termProp, nullptr, nullptr, pushLine, nullptr};
  VTerm* vt_;
  VTermScreen* screen_;
};

std::vector<Row>* gPushed = nullptr;  // where the grid's pushed lines go

class Grid {
 public:
  Grid() : vt_(vterm_new(VT_ROWS, VT_COLS)) {
    vterm_set_utf8(vt_, 1);
    gPushed = &pushed;
    grid.attach(vt_, VtGrid::Hooks{pushLine, [] {}, nullptr});
  }
  ~Grid() {
    vterm_free(vt_);
    gPushed = nullptr;
  }
  void write(const std::string& s) { vterm_input_write(vt_, s.data(), s.size()); }
  Row row(int r) const {
    Row out;
    grid.packRow(r, out.data());
    return out;
  }
  VtGrid grid;
  std::vector<Row> pushed;

 private:
  static void pushLine(const VtPacked* cells, bool) {
    Row out;
    std::copy(cells, cells + VT_COLS, out.begin());
    gPushed->push_back(out);
  }
  VTerm* vt_;
};

std::string Shown(const Row& row) {
  std::string s;
  for (VtPacked p : row) {
    const std::uint32_t cp = p & 0x1FFFFF;
    s += cp >= 0x20 && cp < 0x7F ? static_cast<char>(cp) : '#';
  }
  return s;
}

// Both fed the same writes, compared after each.
void ExpectSame(const std::vector<std::string>& writes) {
  ScreenLayer layer;
  Grid grid;
  VtGuard guard;  // the byte guard keeps libvterm's parser out of its faults, as the emulator does
  std::string mended;
  for (std::size_t w = 0; w < writes.size(); ++w) {
    mended.resize(3 * writes[w].size() + 4);
    mended.resize(guard.pass(writes[w].data(), writes[w].size(), mended.data()));
    layer.write(mended);
    grid.write(mended);
    for (int r = 0; r < VT_ROWS; ++r) {
      const Row want = layer.row(r);
      const Row got = grid.row(r);
      if (want == got) continue;
      int col = 0;
      while (want[col] == got[col]) ++col;
      FAIL() << "after write " << w << ", row " << r << " col " << col << ": 0x" << std::hex << got[col]
             << " for 0x" << want[col] << "\n got  \"" << Shown(got) << "\"\n want \"" << Shown(want) << '"';
    }
    ASSERT_EQ(layer.pushed.size(), grid.pushed.size()) << "after write " << w;
    ASSERT_TRUE(layer.pushed == grid.pushed) << "after write " << w;
    ASSERT_EQ(layer.cursor().row, grid.grid.cursor().row) << "after write " << w;
    ASSERT_EQ(layer.cursor().col, grid.grid.cursor().col) << "after write " << w;
    ASSERT_EQ(layer.fCursorShown, grid.grid.cursorShown()) << "after write " << w;
  }
}

std::string Lines(int n, const char* prefix) {
  std::string s;
  for (int k = 0; k < n; ++k) s += prefix + std::to_string(k) + "\r\n";
  return s;
}

struct GridCase {
  const char* name;
  std::vector<std::string> writes;
};

const GridCase kCases[] = {
    {"FullScreenScrollPushesEachLine", {"\x1b[32mINFO\x1b[0m first\r\n", Lines(60, "line ")}},
    {"ScrollRegionFromTheTopPushes", {Lines(5, "a"), "\x1b[1;10r\x1b[10;1H", Lines(14, "r"), "\x1b[r\x1b[25;1H", Lines(3, "b")}},
    {"ScrollRegionInTheMiddleKeepsTheRest", {Lines(25, "a"), "\x1b[5;15r\x1b[15;1H", Lines(12, "m"), "\x1b[5;1H\x1bM\x1bM"}},
    {"LeftAndRightMargins", {Lines(25, "0123456789abcdefghijklmnopqrstuvwxyz"), "\x1b[?69h\x1b[5;30s\x1b[3;20r\x1b[20;10H\n\n\n\x1b[4;6H\x1b[2L\x1b[3M\x1b[2@\x1b[3P\x1b[2S\x1b[3T\x1b[?69l"}},
    {"InsertAndDeleteLinesAndCharacters", {Lines(25, "abcdefgh"), "\x1b[4;3H\x1b[3L\x1b[10;1H\x1b[5M\x1b[2;2H\x1b[3@\x1b[5;5H\x1b[4P\x1b[6;6H\x1b[4X"}},
    {"ScrollingPastTheRegionOnlyErases", {Lines(25, "a"), "\x1b[30S", Lines(3, "b"), "\x1b[3;6r\x1b[9T\x1b[r"}},
    {"EraseTakesThePen", {"abcdef\x1b[7;4;1;31;42m\x1b[3G\x1b[K", "\r\n\x1b[0;44mxyz\x1b[1K", "\x1b[4m\x1b[2J",
                          "\x1b[38;5;200;48;2;10;200;30m\x1b[5;5H\x1b[J\r\n"}},
    {"WideCharactersAndTheirHalves", {"\x1b[44ma\xe4\xb8\xad" "b\xe4\xb8\xad", "\x1b[0;31m\x1b[1;3Hx", "\x1b[1;5H\xe4\xb8\xad\xe4\xb8\xad",
                                      "\x1b[1;7Hy", "\x1b[2;79H\xe4\xb8\xad\xe4\xb8\xad"}},
    {"CombiningMarks", {"e\xcc\x81 a\xcc\x88\xcc\x81 \xe4\xb8\xad\xcc\x81"}},
    {"AlternateScreenKeepsNoScrollBack", {Lines(10, "main"), "\x1b[?1049h\x1b[31m", Lines(40, "alt"), "\x1b[?1049l", Lines(20, "back"), "\x1b[?1047h\x1b[?1047l"}},
    {"ReverseScreen", {"\x1b[7mrev\x1b[0m norm\x1b[?5h", "more\x1b[?5l"}},
    {"ScreenAlignmentPattern", {"\x1b[31m\x1b#8"}},
    {"DoubleWidthAndHeightLines", {Lines(5, "0123456789012345678901234567890123456789012345678901234567890123456789"), "\x1b[2;1H\x1b#6\x1b[3;1H\x1b#3\x1b[4;1H\x1b#4\x1b[2;1H\x1b#5"}},
    {"SelectiveEraseSparesProtectedCells", {"ab\x1b[1\"qcd\x1b[0\"qef\r\ngh\x1b[1\"qij\x1b[0\"q\x1b[1;1H\x1b[?K\x1b[?2J"}},
    {"CursorHiddenAndShown", {"\x1b[?25lx", "\x1b[?25hy"}},
    {"WrapAndNoWrap", {std::string(170, 'w'), "\x1b[?7l" + std::string(100, 'n') + "\x1b[?7h\r\n"}},
    {"ResetAfterAll", {Lines(30, "x"), "\x1b[?1049h\x1b[7m\x1b" "c", "after"}},
};

class VtGridTest : public testing::TestWithParam<GridCase> {};

TEST_P(VtGridTest, CellsAsLibvtermsScreen) { ExpectSame(GetParam().writes); }

INSTANTIATE_TEST_SUITE_P(Sequences, VtGridTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// Streams of every kind of sequence in any order, cut into writes at any byte.
TEST(VtGridRandomTest, CellsAsLibvtermsScreen) {
  static const char* const kPieces[] = {
      "abc", "The quick brown fox ", "\xe4\xb8\xad", "\xcc\x81", "\xc3\xa9", "\r\n", "\n", "\r", "\b", "\t",
      "\x1b[2;10r", "\x1b[r", "\x1b[12;20r", "\x1b[?69h\x1b[5;40s", "\x1b[?69l", "\x1b[3L", "\x1b[2M", "\x1b[4@",
      "\x1b[3P", "\x1b[2S", "\x1b[3T", "\x1b[30S", "\x1b[K", "\x1b[1K", "\x1b[2K", "\x1b[J", "\x1b[1J", "\x1b[2J",
      "\x1b[7;31;42m", "\x1b[0m", "\x1b[1;4m", "\x1b[38;5;200m", "\x1b[48;2;10;200;30m", "\x1b[97;104m", "\x1b[27;24m",
      "\x1b[?1049h", "\x1b[?1049l", "\x1b[?1047h", "\x1b[?1047l", "\x1b[?5h", "\x1b[?5l", "\x1b#8", "\x1b#6",
      "\x1b#5", "\x1b[1\"q", "\x1b[0\"q", "\x1b[?2J", "\x1b[?K", "\x1bM", "\x1b" "D", "\x1b" "E", "\x1b[10;70H",
      "\x1b[H", "\x1b[25;1H", "\x1b[1;80H", "\x1b[5X", "\x1b[?7l", "\x1b[?7h", "\x1b[4h", "\x1b[4l", "\x1b[3g",
      "\x1b[?25l", "\x1b[?25h", "\x1b[3'}", "\x1b[2'~", "\x1b[5b", "\x1b" "7", "\x1b" "8", "\x1b(0lqk\x1b(B",
      "\x1b[20C", "\x1b[5A", "\x1b[5B", "\x1b" "c",
  };
  std::uint32_t seed = 1;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int stream = 0; stream < 40; ++stream) {
    std::string bytes;
    for (int k = 0; k < 300; ++k) bytes += kPieces[next(std::size(kPieces))];
    std::vector<std::string> writes;
    for (std::size_t i = 0; i < bytes.size();) {
      const std::size_t n = 1 + next(120);
      writes.push_back(bytes.substr(i, n));
      i += n;
    }
    SCOPED_TRACE("stream " + std::to_string(stream));
    ExpectSame(writes);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
