// Keyboard translation: one WM_CHAR key into the bytes queued for the port.
#include "os/win/pmwin.h"
#include "screen/avio.h"
#include "shell/linkora.h"
#include "threads/threads.h"

static const CHAR achUp[] = {0x1B, '[', 'A'};          // CUU – cursor up (ECMA-48)
static const CHAR achDown[] = {0x1B, '[', 'B'};        // CUD – cursor down
static const CHAR achRight[] = {0x1B, '[', 'C'};       // CUF – cursor forward
static const CHAR achLeft[] = {0x1B, '[', 'D'};        // CUB – cursor backward
static const CHAR achHome[] = {0x1B, '[', 'H'};        // CUP – cursor position, home
static const CHAR achClear[] = {0x1B, '[', '2', 'J'};  // ED 2 – erase the entire display

USHORT Ctrl(UCHAR ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<USHORT>(ch - 0x60);
  if (ch >= 'A' && ch <= 'Z') return static_cast<USHORT>(ch - 0x40);
  return ch;
}

USHORT Filter(USHORT fs, UCHAR ch, USHORT vkey) {
  if (fs & KC_VIRTUALKEY) {
    switch (vkey) {
      case VK_HOME:
        // a failed erase must not be followed by a home that would land on the old screen
        if ((fs & KC_CTRL) && ThdPutString(achClear, sizeof(achClear)) != 0) return 1;
        return ThdPutString(achHome, sizeof(achHome)) != 0;
      case VK_UP: return static_cast<USHORT>(ThdPutString(achUp, sizeof(achUp)));
      case VK_DOWN: return static_cast<USHORT>(ThdPutString(achDown, sizeof(achDown)));
      case VK_RIGHT: return static_cast<USHORT>(ThdPutString(achRight, sizeof(achRight)));
      case VK_LEFT: return static_cast<USHORT>(ThdPutString(achLeft, sizeof(achLeft)));
      default: break;  // any other virtual key goes by its character
    }
  }
  if (fs & KC_CTRL) {
    if (ch == 0) return 0;
    if (ch == 'L' || ch == 'l') {
      AvioRedraw();
      return 0;
    }
    ch = static_cast<UCHAR>(Ctrl(ch));
  }
  if (ch == 0) return 0;
  return ThdPutChar(static_cast<CHAR>(ch)) != 0;
}
