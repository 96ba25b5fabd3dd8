// The bytes into the emulator, mended: libvterm 0.1.4's parser, as far as it decides where a CSI
// begins and ends.
#include "extras/vtguard.h"

#include <string_view>

namespace {

constexpr int kMaxSeparators = 15;  // 16 parameters

bool isIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

std::size_t putReplacement(char* out) {
  out[0] = kReplacement[0];
  out[1] = kReplacement[1];
  out[2] = kReplacement[2];
  return 3;
}

bool isContinuation(unsigned char b) { return b >= 0x80 && b < 0xC0; }

// Blocks of characters that libvterm 0.1.4 gives all one cell, with no combining, zero-width or wide
// one among them: a REP after one of them is safe. Anything else is taken for one it cannot repeat.
bool isOneCell(char32_t cp) {
  static constexpr struct {
    char32_t first, last;
  } kBlocks[] = {
      {0x0020, 0x007E}, {0x00A0, 0x02FF},  // ASCII; Latin-1 to the spacing modifiers
      {0x0370, 0x0482}, {0x048A, 0x052F},  // Greek and Cyrillic, without Cyrillic's combining marks
      {0x2010, 0x2027}, {0x2030, 0x205E},  // general punctuation
      {0x2070, 0x20CF}, {0x2100, 0x22FF},  // super- and subscripts, currency; letterlike to maths
      {0x2400, 0x25FC}, {0x27C0, 0x2AFF},  // control pictures to shapes (box drawing, blocks); maths
      {0xFFFD, 0xFFFD},
  };
  for (const auto& block : kBlocks)
    if (cp >= block.first && cp <= block.last) return true;
  return false;
}

}  // namespace

bool VtGuard::csiByte(unsigned char b) {
  if (state_ == State::CsiLeader) {
    if (b >= 0x3C && b <= 0x3F) {
      fLeader_ = true;
      return true;
    }
    state_ = State::CsiArgs;
  }
  if (state_ == State::CsiArgs) {
    if ((b >= '0' && b <= '9') || b == ':' || b == ';') {
      if ((b == ':' || b == ';') && ++cSeparators_ > kMaxSeparators) fDropping_ = true;
      return !fDropping_;
    }
    state_ = State::CsiIntermed;
  }
  // an intermediate goes on; a final byte ends the sequence, and so does any other (it is dropped)
  if (!isIntermediate(b)) state_ = State::Normal;
  return true;
}

std::size_t VtGuard::csiOut(unsigned char b, char* out) {
  const bool fWasLeader = state_ == State::CsiLeader;
  const bool fGoes = csiByte(b);
  if (fWasLeader && state_ == State::CsiLeader) fDecMode_ = b == '?';
  if (!fDecMode_ || state_ == State::CsiLeader) {
    if (fGoes) out[0] = static_cast<char>(b);
    return fGoes ? 1 : 0;
  }
  // a private mode's parameter that is 47 so far is held: whole, it goes in as 1047
  constexpr char kAltScreen[] = "47";
  const bool fDigit = state_ == State::CsiArgs && b >= '0' && b <= '9';
  if (fDigit && fParamFresh_ && cHeld47_ < 2 && b == kAltScreen[cHeld47_]) {
    ++cHeld47_;
    return 0;
  }
  std::size_t n = 0;
  if (cHeld47_ == 2 && !fDigit) out[n++] = '1', out[n++] = '0';
  for (int k = 0; k < cHeld47_; ++k) out[n++] = kAltScreen[k];
  cHeld47_ = 0;
  fParamFresh_ = !fDigit;
  if (fGoes) out[n++] = static_cast<char>(b);
  return n;
}

std::size_t VtGuard::stringByte(unsigned char b, char* out) {
  switch (str_) {
    case Str::Osc: out[0] = static_cast<char>(b); return 1;
    case Str::DcsStart: str_ = b == '$' ? Str::DcsDollar : Str::DcsOther; break;
    case Str::DcsDollar: str_ = b == 'q' ? Str::DcsRequest : Str::DcsOther; break;
    case Str::DcsRequest:
      if (cchSetting_ < 2) achSetting_[cchSetting_] = static_cast<char>(b);
      if (cchSetting_ <= 2) ++cchSetting_;
      break;
    case Str::DcsOther: break;
  }
  return 0;
}

std::size_t VtGuard::endString(char* out) {
  // the settings that version answers: SGR, DECSTBM, DECSLRM, DECSCUSR and DECSCA
  const std::string_view setting(achSetting_, cchSetting_ <= 2 ? cchSetting_ : 0);
  const bool fAnswered = setting == "m" || setting == "r" || setting == "s" || setting == " q" || setting == "\"q";
  const bool fRequest = str_ == Str::DcsRequest;
  str_ = Str::Osc;
  cchSetting_ = 0;
  if (!fRequest) return 0;
  std::size_t n = 0;
  out[n++] = '$';
  out[n++] = 'q';
  if (fAnswered)
    for (const char ch : setting) out[n++] = ch;
  return n;
}

std::size_t VtGuard::dropCharacter(char* out) {
  cchChar_ = cNeed_ = 0;
  fRepeatable_ = true;
  return putReplacement(out);
}

std::size_t VtGuard::textByte(unsigned char b, char* out) {
  if (cNeed_ > 0) {
    achChar_[cchChar_++] = static_cast<char>(b);
    if (--cNeed_ > 0) return 0;
    // whole: the shortest form of a code point that is no surrogate
    char32_t cp = static_cast<unsigned char>(achChar_[0]) & (cchChar_ == 2 ? 0x1F : cchChar_ == 3 ? 0x0F : 0x07);
    for (int k = 1; k < cchChar_; ++k) cp = cp << 6 | (static_cast<unsigned char>(achChar_[k]) & 0x3F);
    const char32_t cpLeast = cchChar_ == 2 ? 0x80 : cchChar_ == 3 ? 0x800 : 0x10000;
    if (cp < cpLeast || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return dropCharacter(out);
    // a C1 control as text: that version gives it a width of -1, which moves the cursor left of the
    // line, where an erase then writes through a cell that is not there
    if (cp >= 0x80 && cp < 0xA0) return dropCharacter(out);
    fRepeatable_ = isOneCell(cp);
    const std::size_t n = static_cast<std::size_t>(cchChar_);
    if (!fRepeatable_) maybeMarks_.push_back(MaybeMark{static_cast<std::size_t>(out - pOutBase_), n, cp});
    for (int k = 0; k < cchChar_; ++k) out[k] = achChar_[k];
    cchChar_ = 0;
    return n;
  }
  if (b < 0x80) {
    fRepeatable_ = isOneCell(b);
    out[0] = static_cast<char>(b);
    return 1;
  }
  cNeed_ = b >= 0xC2 && b < 0xE0 ? 1 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xF0 && b < 0xF5 ? 3 : 0;
  if (cNeed_ == 0) {  // a continuation on its own, or a byte UTF-8 never has
    fRepeatable_ = true;
    return putReplacement(out);
  }
  achChar_[0] = static_cast<char>(b);
  cchChar_ = 1;
  return 0;
}

std::size_t VtGuard::pass(const char* pch, std::size_t cch, char* out) {
  std::size_t n = 0;
  maybeMarks_.clear();
  pOutBase_ = out;
  for (std::size_t i = 0; i < cch; ++i) {
    const unsigned char b = static_cast<unsigned char>(pch[i]);
    if (fEscHeld_) {
      // NUL and DEL, which go nowhere, and the other C0 controls, carried out, do not come between
      // the ESC and what follows it: that version would take the string's length for -1
      if (b == 0x00 || b == 0x7F) continue;
      if (b < 0x20 && b != 0x18 && b != 0x1A && b != 0x1B) {
        out[n++] = static_cast<char>(b);
        continue;
      }
      fEscHeld_ = false;
      n += endString(out + n);
      out[n++] = 0x1B;
    }
    if (cNeed_ > 0) {
      // a character begun takes its continuation bytes; anything else cuts it short
      if (isContinuation(b)) {
        n += textByte(b, out + n);
        continue;
      }
      n += dropCharacter(out + n);
    }
    // RIS (ESC c) and DECSTR (CSI ! p) reset the emulator, and with it the character a REP repeats
    if ((fEsc_ && !fIntermed_ && b == 'c') || (state_ == State::CsiIntermed && b == 'p')) fRepeatable_ = false;
    if (fHeld_) {
      fHeld_ = false;
      // CSI s and CSI u: the ESC went in already, and ESC 7 or 8 is what xterm makes of them
      if (b == 's' || b == 'u') {
        out[n++] = b == 's' ? '7' : '8';  // libvterm still waits on that ESC, and 7 or 8 ends it
        state_ = State::Normal;
        continue;
      }
      out[n++] = '[';
    }
    if (b == 0x00 || b == 0x7F) {  // left out of every state, which goes on
      out[n++] = static_cast<char>(b);
      continue;
    }
    if (b == 0x18 || b == 0x1A) {  // CAN, SUB: whatever was going on ends
      n += endString(out + n);
      fEsc_ = false;
      state_ = State::Normal;
      out[n++] = static_cast<char>(b);
      continue;
    }
    if (b == 0x1B) {  // ends a string too: ESC \ is ST, and ESC [ a CSI even inside a string
      // in a string it goes in with the string's text and the byte after it: that version reads past
      // a write when an ST (ESC \) is split between two, and takes a string's text from the last write
      if (state_ == State::String)
        fEscHeld_ = true;
      else
        out[n++] = static_cast<char>(b);
      fEsc_ = true;
      fIntermed_ = false;
      state_ = State::Normal;
      continue;
    }
    if (b == 0x07 && state_ == State::String) {  // BEL ends a string
      n += endString(out + n);
      state_ = State::Normal;
      out[n++] = static_cast<char>(b);
      continue;
    }
    if (b < 0x20) {  // a control is carried out and the state goes on
      out[n++] = static_cast<char>(b);
      continue;
    }
    bool fC1 = false;
    // ESC and a byte from @ to _: a C1 control; after intermediates that version still takes [, ]
    // and P for CSI, OSC and DCS (ESC ( [ begins a CSI), and the other bytes end the escape
    if (fEsc_ && b >= 0x40 && b < 0x60 && (!fIntermed_ || b == '[' || b == ']' || b == 'P')) {
      fC1 = true;
      fEsc_ = false;
    }
    if (state_ == State::CsiLeader || state_ == State::CsiArgs || state_ == State::CsiIntermed) {
      if (b == 'b' && state_ != State::CsiIntermed && !fLeader_ && !fRepeatable_) {
        state_ = State::Normal;
        out[n++] = 0x18;  // CAN: the REP ends unperformed, as xterm leaves one with nothing to repeat
        continue;
      }
      n += csiOut(b, out + n);
      continue;
    }
    if (state_ == State::String) {
      n += stringByte(b, out + n);
      continue;
    }
    if (fC1) {
      if (b == '[') {
        state_ = State::CsiLeader;
        cSeparators_ = 0;
        fDropping_ = false;
        fLeader_ = false;
        fDecMode_ = false;
        fParamFresh_ = true;
        cHeld47_ = 0;
        fHeld_ = true;
        continue;
      }
      // DCS and OSC take a string up to ST or BEL (SOS, PM and APC are single controls to libvterm 0.1.4)
      if (b == 'P' || b == ']') {
        state_ = State::String;
        str_ = b == 'P' ? Str::DcsStart : Str::Osc;
      }
    } else if (fEsc_) {
      // an intermediate waits for more; a final byte ends the escape; anything else leaves it waiting
      if (isIntermediate(b)) {
        fIntermed_ = true;
        chIntermed_ = b;
      } else if (b >= 0x30 && b < 0x7F) {
        fEsc_ = false;
        if (fIntermed_ && b == '0' && chIntermed_ >= '(' && chIntermed_ <= '+') fLineDrawing_ = true;
      }
      out[n++] = static_cast<char>(b);
      continue;
    }
    if (fC1) {
      out[n++] = static_cast<char>(b);
      continue;
    }
    n += textByte(b, out + n);  // only text is decoded as UTF-8
  }
  return n;
}
