// The two screens side by side.
#include "vttwin.h"

#include <algorithm>
#include <sstream>

#include "os/vio/combined.h"

namespace {

VtTwin* gTwin = nullptr;  // whose grid pushes now: VtGrid's hook carries no user data

// A cell of the screen layer's that the grid does not keep as it does: any cell of the grid's matches it.
constexpr VtPacked kAnyCell = 0xFFFFFFFFu;

// A cell before one of those: whole or a wide character's left half, as the grid kept the cell after it.
constexpr VtPacked kEitherHalf = 3u << 21;
constexpr VtPacked kHalves = 3u << 21;

bool same(VtPacked want, VtPacked got) {
  if ((want & kHalves) == kEitherHalf && want != kAnyCell)
    return (want & ~kHalves) == (got & ~kHalves) && (got & kHalves) != (2u << 21);
  return want == kAnyCell || want == got;
}

// Each cell before an unknown one, whole in the screen layer, is whole or a left half.
void unknownHalves(std::array<VtPacked, VT_COLS>& row) {
  for (int col = 0; col + 1 < VT_COLS; ++col)
    if (row[col + 1] == kAnyCell && row[col] != kAnyCell && (row[col] & kHalves) == 0) row[col] |= kEitherHalf;
}

bool sameRow(const std::array<VtPacked, VT_COLS>& want, const std::array<VtPacked, VT_COLS>& got) {
  return std::equal(want.begin(), want.end(), got.begin(), same);
}

// libvterm's cell as the emulator packed it when it read the screen layer, and a character's marks as
// the grid composes them; a mark with no character before it is any cell, since the screen layer put
// it over what the cell held and the grid leaves that
VtPacked packScreenCell(const VTermScreenCell& cell, const VTermState* state, VtPacked prev, VtGrid& grid) {
  const VtPacked bits =
      VtPenBits(cell.fg, cell.bg, cell.attrs.bold, cell.attrs.underline != 0, cell.attrs.reverse, state);
  std::uint32_t cp = cell.chars[0];
  std::uint32_t half = 0;
  if (cp == 0xFFFFFFFFu) {  // the right half of the wide character before it
    if (prev == kAnyCell) return kAnyCell;
    cp = prev & 0x1FFFFF;
    half = 2;
  } else if (grid.hasNoWidth(cp)) {
    return kAnyCell;
  } else {
    if (cp != 0 && cp <= 0x10FFFF && cell.chars[1] != 0) {
      std::u32string chars;
      for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k] != 0; ++k) chars += cell.chars[k];
      cp = os::vio::combinedCode(chars);
    }
    if (cp == 0 || (cp > 0x10FFFF && !os::vio::isCombinedCode(cp))) cp = ' ';
    if (cell.width == 2) half = 1;
  }
  return bits | half << 21 | cp;
}

std::string shown(const std::array<VtPacked, VT_COLS>& row) {
  std::string s;
  for (const VtPacked p : row) {
    const std::uint32_t cp = p & 0x1FFFFF;
    s += cp >= 0x20 && cp < 0x7F ? static_cast<char>(cp) : '#';
  }
  return s;
}

}  // namespace

VtTwin::VtTwin()
    : vtScreen_(vterm_new(VT_ROWS, VT_COLS)), vtGrid_(vterm_new(VT_ROWS, VT_COLS)), grid_(std::make_unique<VtGrid>()) {
  static const VTermScreenCallbacks kCallbacks = {nullptr, nullptr,        nullptr, screenTermProp,
                                                  nullptr, nullptr,        pushScreenLine, nullptr};
  vterm_set_utf8(vtScreen_, 1);
  screen_ = vterm_obtain_screen(vtScreen_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
  vterm_set_utf8(vtGrid_, 1);
  gTwin = this;
  grid_->attach(vtGrid_, VtGrid::Hooks{pushGridLine, [] {}, nullptr});
}

VtTwin::~VtTwin() {
  vterm_free(vtScreen_);
  vterm_free(vtGrid_);
  gTwin = nullptr;
}

void VtTwin::write(const std::string& bytes) {
  std::string mended(3 * bytes.size() + 4, '\0');
  mended.resize(guard_.pass(bytes.data(), bytes.size(), mended.data()));
  // the pieces the grid makes of them, each into both
  gTwin = this;
  grid_->feed(mended.data(), mended.size(), guard_.maybeMarks(),
              [](const char* pch, std::size_t cch, void* user) {
                auto* self = static_cast<VtTwin*>(user);
                vterm_input_write(self->vtScreen_, pch, cch);
                vterm_input_write(self->vtGrid_, pch, cch);
              },
              this);
}

std::string VtTwin::difference() const {
  std::ostringstream out;
  for (int r = 0; r < VT_ROWS; ++r) {
    const Row want = screenRow(r);
    Row got;
    grid_->packRow(r, got.data());
    if (sameRow(want, got)) continue;
    int col = 0;
    while (same(want[col], got[col])) ++col;
    out << "row " << r << " col " << col << ": 0x" << std::hex << got[col] << " for 0x" << want[col] << "\n got  \""
        << shown(got) << "\"\n want \"" << shown(want) << '"';
    return out.str();
  }
  if (screenPushed_.size() != gridPushed_.size())
    return "lines pushed: " + std::to_string(gridPushed_.size()) + " for " + std::to_string(screenPushed_.size());
  for (std::size_t n = 0; n < screenPushed_.size(); ++n)
    if (!sameRow(screenPushed_[n], gridPushed_[n]))
      return "line pushed " + std::to_string(n) + ":\n got  \"" + shown(gridPushed_[n]) + "\"\n want \"" +
             shown(screenPushed_[n]) + '"';
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(vtScreen_), &cursor);
  if (cursor.row != grid_->cursor().row || cursor.col != grid_->cursor().col) return "the cursor";
  if (fScreenCursorShown_ != grid_->cursorShown()) return "the cursor's visibility";
  return "";
}

VtTwin::Row VtTwin::screenRow(int r) const {
  Row out;
  VtPacked prev = 0;
  for (int col = 0; col < VT_COLS; ++col) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{r, col}, &cell);
    out[col] = prev = packScreenCell(cell, vterm_obtain_state(vtScreen_), prev, *grid_);
  }
  unknownHalves(out);
  return out;
}

int VtTwin::pushScreenLine(int cols, const VTermScreenCell* cells, void* user) {
  auto* self = static_cast<VtTwin*>(user);
  Row out;
  out.fill(' ');
  VtPacked prev = 0;
  for (int col = 0; col < cols && col < VT_COLS; ++col)
    out[col] = prev = packScreenCell(cells[col], vterm_obtain_state(self->vtScreen_), prev, *self->grid_);
  unknownHalves(out);
  self->screenPushed_.push_back(out);
  return 1;
}

int VtTwin::screenTermProp(VTermProp prop, VTermValue* val, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VtTwin*>(user)->fScreenCursorShown_ = val->boolean;
  return 1;
}

void VtTwin::pushGridLine(const VtPacked* cells, bool) {
  Row out;
  std::copy(cells, cells + VT_COLS, out.begin());
  gTwin->gridPushed_.push_back(out);
}
