// The bytes on their way into libvterm 0.1.4, mended where it falls short of xterm: CSI s and CSI u
// become ESC 7 and ESC 8 (DECSC, DECRC), and a CSI's parameters past the 16th are left out, because
// that version writes past its table of 16 and crashes. Owned by the --vt module; screen writer only.
#pragma once

#include <cstddef>

class VtGuard {
 public:
  // The bytes of pch as they are to go in, at out (room for cch + 1); returns how many. Any split of
  // a stream between calls gives the same bytes in all.
  std::size_t pass(const char* pch, std::size_t cch, char* out);
  void reset() { state_ = State::Normal; }

 private:
  enum class State { Normal, Esc, C2, CsiStart, CsiParams, CsiDrop };
  State state_ = State::Normal;
  int cSeparators_ = 0;
};
