// The emulator's screen on libvterm's state layer: the cells of the main and the alternate screen, in
// rows a scroll moves by their order alone, each line that scrolls off the main screen handed on once,
// packed, and the rows changed since they were drawn. Owned by the --vt module (vtscreen.cpp), which
// calls it under its lock: inside vterm_input_write on the screen writer, and on the window thread.
#pragma once

#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "extras/vt.h"
#include "extras/vtcells.h"
#include "extras/vtguard.h"

class VtGrid {
 public:
  struct Hooks {
    // A line leaves the main screen's top, its number one past the last; fDrawn: the window drew its
    // row as it now stands. The rows below it move up a number.
    void (*pushLine)(const VtPacked* cells, bool fDrawn);
    void (*bell)();
    const VTermParserCallbacks* fallbacks;  // what the state layer does not know (CSI 18 t)
  };
  // Takes vt's state layer (libvterm's screen layer must never be obtained for it) and resets it hard:
  // a blank screen, the main one shown.
  void attach(VTerm* vt, const Hooks& hooks);
  // The shown screen's row as the space draws it: blanks as spaces, wide characters' halves marked.
  void packRow(int row, VtPacked* out) const;
  // Bytes as VtGuard passed them (maybeMarks: its maybeMarks()) on into libvterm, by write, in
  // pieces: a mark that comes while the cursor stands on the last character put, after the last
  // column, goes in with that character put again before it, which libvterm 0.1.4 then joins; it had
  // taken the mark for one with no character before it and moved the cursor to the next line for it.
  using Write = void (*)(const char* pch, std::size_t cch, void* user);
  void feed(const char* pch, std::size_t cch, const std::vector<VtGuard::MaybeMark>& maybeMarks, Write write,
            void* user);
  // Whether libvterm 0.1.4 gives cp no width: a combining mark or a zero-width character.
  bool hasNoWidth(char32_t cp);
  VTermPos cursor() const { return cursor_; }
  bool cursorShown() const { return fCursorShown_; }

  static constexpr std::uint32_t kAllRows = (1u << VT_ROWS) - 1;
  std::uint32_t undrawn = kAllRows;  // bit r: row r changed since the window last drew it

 private:
  // A cell as kept: the code point, or a character with marks as os/vio/combined.h codes it (bits
  // 0-20; 0 erased, kRightHalf the right half of a wide character), protected by DECSCA (21), then
  // underline and attribute byte as in VtPacked.
  using Cell = std::uint32_t;
  static constexpr Cell kCodePoint = 0x1FFFFF;
  static constexpr Cell kRightHalf = 0x1FFFFF;
  static constexpr Cell kProtected = 1u << 21;

  Cell* row(int r) { return cells_[iBuf_][order_[iBuf_][r]]; }
  const Cell* row(int r) const { return cells_[iBuf_][order_[iBuf_][r]]; }
  void penChanged();
  void pushRow(int r);

  // libvterm's state callbacks; user is the grid
  static int putGlyph(VTermGlyphInfo* info, VTermPos pos, void* user);
  static int moveCursor(VTermPos pos, VTermPos oldpos, int visible, void* user);
  static int scrollRect(VTermRect rect, int downward, int rightward, void* user);
  static int moveRect(VTermRect dest, VTermRect src, void* user);
  static int erase(VTermRect rect, int selective, void* user);
  static int setPenAttr(VTermAttr attr, VTermValue* val, void* user);
  static int setTermProp(VTermProp prop, VTermValue* val, void* user);
  static int ringBell(void* user);
  static int setLineInfo(int row, const VTermLineInfo* newinfo, const VTermLineInfo* oldinfo, void* user);
  static const VTermStateCallbacks kCallbacks;

  Hooks hooks_{};
  VTermState* state_ = nullptr;
  Cell cells_[2][VT_ROWS][VT_COLS] = {};  // the main screen [0] and the alternate [1]
  std::uint8_t order_[2][VT_ROWS] = {};   // which of a screen's rows shows as its row r
  int iBuf_ = 0;                          // the screen shown
  bool fReverse_ = false;                 // DECSCNM: every cell shown reversed
  bool fCursorShown_ = true;              // ?25
  VTermPos cursor_{0, 0};
  // the pen, as libvterm's state sets it, and packed as a cell drawn with it
  VTermColor fg_{}, bg_{};
  bool fBold_ = false, fUnderline_ = false, fReverseVideo_ = false;
  Cell pen_ = 0;
  bool fOnLast_ = false;   // the cursor has not left the last glyph put, at lastPos_
  VTermPos lastPos_{0, 0};
  std::unordered_map<char32_t, bool> noWidth_;  // what hasNoWidth found, for a bounded number of them
};
