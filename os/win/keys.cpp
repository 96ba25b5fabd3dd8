// Qt key events as the WM_CHAR words the program reads: flags, repeat and scan code, character, virtual key.
#include <QKeyEvent>

#include "os/vio/cp850.h"
#include "os/win/winint.h"

namespace os::win {
namespace {

struct VirtualKey {
  int qtKey;
  USHORT vkey;
  USHORT ch;  // the character the key also gives, 0 for none
};

constexpr VirtualKey kVirtualKeys[] = {
    {Qt::Key_Return, VK_NEWLINE, 0x0D},  {Qt::Key_Enter, VK_ENTER, 0x0D},
    {Qt::Key_Backspace, VK_BACKSPACE, 0x08}, {Qt::Key_Tab, VK_TAB, 0x09},
    {Qt::Key_Backtab, VK_BACKTAB, 0},    {Qt::Key_Escape, VK_ESC, 0x1B},
    {Qt::Key_Space, VK_SPACE, 0x20},     {Qt::Key_PageUp, VK_PAGEUP, 0},
    {Qt::Key_PageDown, VK_PAGEDOWN, 0},  {Qt::Key_End, VK_END, 0},
    {Qt::Key_Home, VK_HOME, 0},          {Qt::Key_Left, VK_LEFT, 0},
    {Qt::Key_Up, VK_UP, 0},              {Qt::Key_Right, VK_RIGHT, 0},
    {Qt::Key_Down, VK_DOWN, 0},          {Qt::Key_Insert, VK_INSERT, 0},
    {Qt::Key_Delete, VK_DELETE, 0},      {Qt::Key_Shift, VK_SHIFT, 0},
    {Qt::Key_Control, VK_CTRL, 0},       {Qt::Key_Alt, VK_ALT, 0},
    {Qt::Key_F1, VK_F1, 0},   {Qt::Key_F2, VK_F2, 0},   {Qt::Key_F3, VK_F3, 0},   {Qt::Key_F4, VK_F4, 0},
    {Qt::Key_F5, VK_F5, 0},   {Qt::Key_F6, VK_F6, 0},   {Qt::Key_F7, VK_F7, 0},   {Qt::Key_F8, VK_F8, 0},
    {Qt::Key_F9, VK_F9, 0},   {Qt::Key_F10, VK_F10, 0}, {Qt::Key_F11, VK_F11, 0}, {Qt::Key_F12, VK_F12, 0},
};

// With Ctrl held Qt gives the control code as text; the program wants the key's own character.
USHORT characterOf(const QKeyEvent& event) {
  const int key = event.key();
  if (event.modifiers() & Qt::ControlModifier) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
      return static_cast<USHORT>((event.modifiers() & Qt::ShiftModifier) ? key : key - Qt::Key_A + 'a');
    if (key >= 0x20 && key < 0x7F) return static_cast<USHORT>(key);
  }
  const QString text = event.text();
  if (text.isEmpty()) return 0;
  return cp850::fromUnicode(text.toUcs4().value(0));
}

}  // namespace

bool keyWords(const QKeyEvent& event, bool fKeyUp, KeyWords* pkw) {
  USHORT fs = 0;
  const Qt::KeyboardModifiers mods = event.modifiers();
  if (mods & Qt::ShiftModifier) fs |= KC_SHIFT;
  if (mods & Qt::ControlModifier) fs |= KC_CTRL;
  if (mods & Qt::AltModifier) fs |= KC_ALT;
  if (fKeyUp) fs |= KC_KEYUP;
  USHORT vkey = 0;
  USHORT ch = 0;
  bool fVirtual = false;
  for (const VirtualKey& vk : kVirtualKeys) {
    if (vk.qtKey != event.key()) continue;
    vkey = vk.vkey;
    ch = vk.ch;
    fVirtual = true;
    break;
  }
  if (!fVirtual) ch = characterOf(event);
  if (fVirtual) fs |= KC_VIRTUALKEY;
  if (ch != 0) fs |= KC_CHAR;
  if (!fVirtual && ch == 0) return false;  // a key with nothing code page 850 can carry
  const USHORT scan = static_cast<USHORT>(event.nativeScanCode() & 0xFF);
  *pkw = KeyWords{fs, static_cast<USHORT>(1 | scan << 8), ch, vkey};
  return true;
}

}  // namespace os::win
