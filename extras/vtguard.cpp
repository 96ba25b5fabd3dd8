// The bytes into the emulator, mended: a small recogniser of ESC [ and C1 CSI (UTF-8 C2 9B).
#include "extras/vtguard.h"

namespace {

constexpr int kMaxSeparators = 15;  // 16 parameters

bool isParam(unsigned char b) { return b >= 0x30 && b <= 0x3F; }

}  // namespace

std::size_t VtGuard::pass(const char* pch, std::size_t cch, char* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < cch; ++i) {
    const unsigned char b = static_cast<unsigned char>(pch[i]);
    switch (state_) {
      case State::CsiStart:
        // the '[' was held back: with s or u right after it, ESC (already passed) then 7 or 8
        if (b == 's' || b == 'u') {
          out[n++] = b == 's' ? '7' : '8';
          state_ = State::Normal;
          continue;
        }
        out[n++] = '[';
        state_ = State::CsiParams;
        cSeparators_ = 0;
        break;
      case State::C2:
        state_ = State::Normal;
        if (b == 0x9B) {
          out[n++] = static_cast<char>(b);
          state_ = State::CsiParams;
          cSeparators_ = 0;
          continue;
        }
        break;
      case State::Esc:
        state_ = State::Normal;
        if (b == '[') {
          state_ = State::CsiStart;
          continue;
        }
        break;
      default:
        break;
    }
    if (state_ == State::CsiParams || state_ == State::CsiDrop) {
      if (isParam(b)) {
        if (b == ';' || b == ':') {
          if (++cSeparators_ > kMaxSeparators) state_ = State::CsiDrop;
        }
        if (state_ == State::CsiDrop) continue;
        out[n++] = static_cast<char>(b);
        continue;
      }
      // an intermediate, or a control executed inside the sequence, keeps it going; a final byte,
      // CAN, SUB, ESC or anything else ends it
      if ((b >= 0x20 && b <= 0x2F) || (b < 0x20 && b != 0x18 && b != 0x1A && b != 0x1B)) {
        out[n++] = static_cast<char>(b);
        continue;
      }
      state_ = State::Normal;
      if (b != 0x1B && b != 0xC2) {
        out[n++] = static_cast<char>(b);
        continue;
      }
    }
    out[n++] = static_cast<char>(b);
    if (b == 0x1B) state_ = State::Esc;
    else if (b == 0xC2) state_ = State::C2;
  }
  return n;
}
