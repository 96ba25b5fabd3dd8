// The emulator's cells kept behind libvterm's state layer. They look as libvterm 0.1.4's own screen
// layer kept them (an erase takes the whole pen, a wide character's right half keeps its own pen, a
// scroll of more rows than its region only erases), but a scroll moves no cells: it reorders the
// rows, where that layer moved its whole buffer of 40-byte cells for every line and then read the
// line it pushed cell by cell.
#include "extras/vtgrid.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

#include "os/vio/combined.h"

namespace {

constexpr std::uint32_t rowSpan(int first, int end) {
  first = std::clamp(first, 0, VT_ROWS);
  end = std::clamp(end, first, VT_ROWS);
  return ((1u << end) - 1) & ~((1u << first) - 1);
}

// the rect's part on the screen
VTermRect clipped(VTermRect rect) {
  rect.start_row = std::clamp(rect.start_row, 0, VT_ROWS);
  rect.end_row = std::clamp(rect.end_row, rect.start_row, VT_ROWS);
  rect.start_col = std::clamp(rect.start_col, 0, VT_COLS);
  rect.end_col = std::clamp(rect.end_col, rect.start_col, VT_COLS);
  return rect;
}

// A glyph's characters as a cell keeps them: the base (past Unicode's end as 0x110000, which shows
// blank), or the base and its marks composed or coded (os/vio/combined.h), as many of them as
// libvterm's screen layer kept.
std::uint32_t combined(const std::uint32_t* chars) {
  if (chars[0] == 0 || chars[1] == 0) return std::min<std::uint32_t>(chars[0], 0x110000);
  char32_t kept[VTERM_MAX_CHARS_PER_CELL];
  std::size_t n = 0;
  while (n < VTERM_MAX_CHARS_PER_CELL && chars[n] != 0) {
    kept[n] = chars[n];
    ++n;
  }
  return os::vio::combinedCode(std::u32string_view(kept, n));
}

}  // namespace

const VTermStateCallbacks VtGrid::kCallbacks = {
    putGlyph, moveCursor, scrollRect, nullptr /* moverect: only our scrolls move cells */, erase,
    nullptr /* initpen */, setPenAttr, setTermProp, ringBell, nullptr /* resize */, setLineInfo,
};

void VtGrid::attach(VTerm* vt, const Hooks& hooks) {
  hooks_ = hooks;
  // the alternate screen as libvterm's screen layer made it, before any pen: black on black, until
  // switching to it erases it
  std::memset(cells_, 0, sizeof cells_);
  for (auto& order : order_) std::iota(std::begin(order), std::end(order), 0);
  iBuf_ = 0;
  fReverse_ = false;
  fCursorShown_ = true;
  cursor_ = VTermPos{0, 0};
  fOnLast_ = false;
  undrawn = kAllRows;
  state_ = vterm_obtain_state(vt);
  vterm_state_set_callbacks(state_, &kCallbacks, this);
  vterm_state_set_unrecognised_fallbacks(state_, hooks.fallbacks, nullptr);
  vterm_state_reset(state_, 1);  // sets the pen and erases the main screen with it
}

void VtGrid::packRow(int r, VtPacked* out) const {
  const Cell* cells = row(r);
  VtPacked prev = 0;
  for (int col = 0; col < VT_COLS; ++col) {
    const Cell cell = cells[col];
    std::uint32_t cp = cell & kCodePoint;
    std::uint32_t half = 0;
    if (cp == kRightHalf) {
      cp = prev & kCodePoint;
      half = 2;
    } else {
      if (cp == 0 || (cp > 0x10FFFF && !os::vio::isCombinedCode(cp))) cp = ' ';
      if (col + 1 < VT_COLS && (cells[col + 1] & kCodePoint) == kRightHalf) half = 1;
    }
    std::uint32_t attr = cell >> 24;
    if (fReverse_) attr = (attr << 4 | attr >> 4) & 0xFF;
    out[col] = prev = attr << 24 | (cell & VtUnderlineBit) | half << 21 | cp;
  }
}

void VtGrid::penChanged() {
  pen_ = VtPenBits(fg_, bg_, fBold_, fUnderline_, fReverseVideo_, state_);
}

void VtGrid::pushRow(int r) {
  VtPacked packed[VT_COLS];
  packRow(r, packed);
  hooks_.pushLine(packed, !(undrawn & 1));
  // every row now shows the line one number up: row r + 1's drawn state is row r's, the last row's
  // line is new
  undrawn = (undrawn >> 1) | 1u << (VT_ROWS - 1);
}

int VtGrid::putGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
  auto* self = static_cast<VtGrid*>(user);
  if (pos.row < 0 || pos.row >= VT_ROWS || pos.col < 0 || pos.col >= VT_COLS) return 0;
  // a mark or a zero-width character with no character before it to join (first on a line, after a
  // cursor move): libvterm 0.1.4 gives it a glyph of no width at the cursor, and its screen layer put
  // it over what that cell held; here it takes no cell
  if (info->width == 0 && info->chars[0] != 0) return 1;
  Cell* cells = self->row(pos.row);
  const Cell fProtected = info->protected_cell ? kProtected : 0;
  const std::uint32_t cp = combined(info->chars);
  // a glyph of no character blanks the cell and keeps its pen, as libvterm's screen did
  cells[pos.col] = cp == 0 ? (cells[pos.col] & ~(kCodePoint | kProtected)) | fProtected
                           : self->pen_ | fProtected | cp;
  for (int col = pos.col + 1; col < std::min(pos.col + info->width, VT_COLS); ++col)
    cells[col] = (cells[col] & ~kCodePoint) | kRightHalf;
  self->undrawn |= 1u << pos.row;
  self->fOnLast_ = cp != 0;
  self->lastPos_ = pos;
  return 1;
}

int VtGrid::moveCursor(VTermPos pos, VTermPos, int, void* user) {
  auto* self = static_cast<VtGrid*>(user);
  self->cursor_ = pos;
  if (pos.row != self->lastPos_.row || pos.col != self->lastPos_.col) self->fOnLast_ = false;
  return 1;
}

bool VtGrid::hasNoWidth(char32_t cp) {
  if (cp < 0x300 || cp > 0x10FFFF) return false;  // none below the first combining marks
  if (const auto it = noWidth_.find(cp); it != noWidth_.end()) return it->second;
  // asked of a terminal of its own, whose cursor a character of any width moves
  VTerm* vt = vterm_new(1, 4);
  vterm_set_utf8(vt, 1);
  VTermState* state = vterm_obtain_state(vt);
  vterm_state_reset(state, 1);
  char ach[4];
  vterm_input_write(vt, ach, static_cast<std::size_t>(VtUtf8(cp, ach)));
  VTermPos pos;
  vterm_state_get_cursorpos(state, &pos);
  vterm_free(vt);
  if (noWidth_.size() < 4096) noWidth_.emplace(cp, pos.col == 0);
  return pos.col == 0;
}

void VtGrid::feed(const char* pch, std::size_t cch, const std::vector<VtGuard::MaybeMark>& maybeMarks, Write write,
                  void* user) {
  std::size_t from = 0;
  for (const auto& [at, cchMark, cp] : maybeMarks) {
    if (at < from || at >= cch) continue;
    write(pch + from, at - from, user);
    from = at;
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    // the cursor stays on a character it was put on only at the line's end
    if (!fOnLast_ || pos.row != lastPos_.row || pos.col != lastPos_.col) continue;
    if (at + cchMark > cch || !hasNoWidth(cp)) continue;
    // BS and CUF: back onto the character, where libvterm puts it again, as the cell keeps it, and
    // the mark with it
    const std::u32string text = os::vio::combinedText(row(pos.row)[pos.col] & kCodePoint);
    char ach[4 + 4 * VTERM_MAX_CHARS_PER_CELL + 4] = "\b\x1b[C";
    std::size_t n = 4;
    for (std::size_t k = 0; k < text.size() && k < VTERM_MAX_CHARS_PER_CELL; ++k)
      n += static_cast<std::size_t>(VtUtf8(text[k], ach + n));
    for (std::size_t k = 0; k < cchMark; ++k) ach[n++] = pch[at + k];
    write(ach, n, user);
    from = at + cchMark;
  }
  write(pch + from, cch - from, user);
}

int VtGrid::scrollRect(VTermRect rect, int downward, int rightward, void* user) {
  static_cast<VtGrid*>(user)->fOnLast_ = false;  // the character may have moved
  // libvterm's own split into a move and an erase, a scroll past the region's size an erase alone
  vterm_scroll_rect(rect, downward, rightward, moveRect, erase, user);
  return 1;
}

// Only inside scrollRect: the rows it leaves behind are erased right after, so a full-width move may
// rotate them in from the other end.
int VtGrid::moveRect(VTermRect dest, VTermRect src, void* user) {
  auto* self = static_cast<VtGrid*>(user);
  dest = clipped(dest);
  src = clipped(src);
  const int downward = src.start_row - dest.start_row;
  const bool fFullWidth = dest.start_col == 0 && dest.end_col == VT_COLS;
  if (fFullWidth && dest.start_row == 0 && self->iBuf_ == 0) {
    // a scroll from the main screen's top: its lines go to the scroll-back first; each row that moves
    // keeps its line's number, so only the rows below the region now show other numbers
    for (int r = 0; r < src.start_row; ++r) self->pushRow(r);
    self->undrawn |= rowSpan(dest.end_row, VT_ROWS);
  } else {
    self->undrawn |= rowSpan(dest.start_row, dest.end_row);
  }
  std::uint8_t* order = self->order_[self->iBuf_];
  if (fFullWidth && src.end_col == VT_COLS) {
    const int first = std::min(dest.start_row, src.start_row);
    const int end = std::max(dest.end_row, src.end_row);
    if (downward > 0) std::rotate(order + first, order + first + downward, order + end);
    if (downward < 0) std::rotate(order + first, order + end + downward, order + end);
    return 1;
  }
  const int cols = std::min(src.end_col - src.start_col, dest.end_col - dest.start_col);
  const auto moveRow = [&](int r) {
    std::memmove(self->row(r) + dest.start_col, self->row(r + downward) + src.start_col, cols * sizeof(Cell));
  };
  if (downward < 0)
    for (int r = dest.end_row - 1; r >= dest.start_row; --r) moveRow(r);
  else
    for (int r = dest.start_row; r < dest.end_row; ++r) moveRow(r);
  return 1;
}

int VtGrid::erase(VTermRect rect, int selective, void* user) {
  auto* self = static_cast<VtGrid*>(user);
  self->fOnLast_ = false;
  rect = clipped(rect);
  for (int r = rect.start_row; r < rect.end_row; ++r) {
    Cell* cells = self->row(r);
    for (int col = rect.start_col; col < rect.end_col; ++col)
      if (!selective || !(cells[col] & kProtected)) cells[col] = self->pen_;
  }
  self->undrawn |= rowSpan(rect.start_row, rect.end_row);
  return 1;
}

int VtGrid::setPenAttr(VTermAttr attr, VTermValue* val, void* user) {
  auto* self = static_cast<VtGrid*>(user);
  switch (attr) {
    case VTERM_ATTR_BOLD: self->fBold_ = val->boolean; break;
    case VTERM_ATTR_UNDERLINE: self->fUnderline_ = val->number != 0; break;
    case VTERM_ATTR_REVERSE: self->fReverseVideo_ = val->boolean; break;
    case VTERM_ATTR_FOREGROUND: self->fg_ = val->color; break;
    case VTERM_ATTR_BACKGROUND: self->bg_ = val->color; break;
    default: return 1;  // what the cells cannot show
  }
  self->penChanged();
  return 1;
}

int VtGrid::setTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<VtGrid*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: self->fCursorShown_ = val->boolean; break;
    case VTERM_PROP_ALTSCREEN:
      // switching to it erases it anyway
      self->iBuf_ = val->boolean ? 1 : 0;
      self->fOnLast_ = false;
      if (!val->boolean) self->undrawn = kAllRows;
      break;
    case VTERM_PROP_REVERSE:
      self->fReverse_ = val->boolean;
      self->undrawn = kAllRows;
      break;
    default: break;
  }
  return 1;
}

int VtGrid::ringBell(void* user) {
  static_cast<VtGrid*>(user)->hooks_.bell();
  return 1;
}

int VtGrid::setLineInfo(int row, const VTermLineInfo* newinfo, const VTermLineInfo* oldinfo, void* user) {
  auto* self = static_cast<VtGrid*>(user);
  if (newinfo->doublewidth == oldinfo->doublewidth && newinfo->doubleheight == oldinfo->doubleheight) return 1;
  self->undrawn |= rowSpan(row, row + 1);
  self->fOnLast_ = false;
  // a double-width line shows only its left half: the rest is erased
  if (newinfo->doublewidth) erase(VTermRect{row, row + 1, VT_COLS / 2, VT_COLS}, 0, user);
  return 1;
}
