// The bytes on their way into libvterm 0.1.4, mended where it falls short of xterm: CSI s and CSI u
// become ESC 7 and ESC 8 (DECSC, DECRC); a CSI's parameters past the 16th are left out, because that
// version writes past its table of 16 and crashes; and text goes in as whole, valid UTF-8 characters
// (anything else as U+FFFD), a character a block ends inside waiting for the rest, because that
// version decodes a character split across two writes as two U+FFFD, and an invalid one differently
// by where a write ends; and a REP (CSI b) with no character of one cell before it is cancelled,
// because that version then never returns, or after a wide one writes past the line; and a DECRQSS
// (DCS $ q) asking for a setting that version does not answer asks for none, because its answer to
// such a one hands printf an int for a string (the answer, DCS 0 $ r ST, stays the same); and a DCS's
// text goes in with its ST in one write, because that version takes the text from that write alone,
// and reads past it when the ST itself is split between two; and the private mode 47 (the alternate
// screen, as old terminfo entries switch it) becomes 1047, which that version knows and which xterm
// also switches without moving the cursor. To find its CSIs and strings it follows the stream as that
// version's parser does.
// Owned by the --vt module; screen writer only.
#pragma once

#include <cstddef>
#include <vector>

class VtGuard {
 public:
  // The bytes of pch as they are to go in, at out (room for 3 * cch + 4); returns how many. Any split
  // of a stream between calls gives the same bytes in all.
  std::size_t pass(const char* pch, std::size_t cch, char* out);
  void reset() { *this = VtGuard(); }
  // A character of text in the last pass's bytes that libvterm 0.1.4 may give no width (a combining
  // mark, a zero-width character; any character outside the blocks known to take one cell): where its
  // cch bytes of UTF-8 begin, and its code point.
  struct MaybeMark {
    std::size_t at;
    std::size_t cch;
    char32_t cp;
  };
  const std::vector<MaybeMark>& maybeMarks() const { return maybeMarks_; }
  // Whether the stream has named the DEC line-drawing set for G0 to G3 (ESC ( 0 and the like).
  bool lineDrawing() const { return fLineDrawing_; }

 private:
  enum class State { Normal, String, CsiLeader, CsiArgs, CsiIntermed };
  // One byte (not NUL, DEL, CAN, SUB or ESC) in the state of a CSI; TRUE when it is to go in.
  bool csiByte(unsigned char b);
  // The same byte as it is to go in, at out (room for 5); returns how many.
  std::size_t csiOut(unsigned char b, char* out);
  State state_ = State::Normal;
  bool fEsc_ = false;        // an ESC waits for what follows it
  bool fIntermed_ = false;   // ... and an intermediate byte came after it
  unsigned char chIntermed_ = 0;  // the last of them
  bool fLineDrawing_ = false;
  bool fHeld_ = false;       // the '[' of an ESC [ is held back to see whether s or u follows
  bool fEscHeld_ = false;    // an ESC in a string is held back to go in with the byte after it and
                             // with the string's text
  bool fDropping_ = false;   // parameters past the 16th are being left out
  bool fLeader_ = false;     // the CSI began with a private leader (< = > ?)
  bool fDecMode_ = false;    // ... and it was ?, which names private modes
  bool fParamFresh_ = true;  // no digit of the current parameter has gone in yet
  int cHeld47_ = 0;          // its digits held back, as far as they are those of 47
  // The last character that went in as text is one libvterm 0.1.4 can repeat: its REP (CSI b) loops
  // forever after none (at the start, after a reset) or after one it gives no width (a lone combining
  // mark, a zero-width space), and after a wide one writes its right half past the line's end when
  // the cursor stands an odd number of cells before it.
  bool fRepeatable_ = false;
  int cSeparators_ = 0;
  // The string's kind, and for a DCS how far its text is a DECRQSS ("$q" and the setting asked for).
  // That version takes a DCS's text from the write its ST is in, so the text is held back until the
  // string ends and then goes in whole: a DECRQSS as it is if that version answers the setting, as
  // one for none if it does not; any other DCS, which that version ignores, as nothing.
  enum class Str { Osc, DcsStart, DcsDollar, DcsRequest, DcsOther };
  Str str_ = Str::Osc;
  char achSetting_[2] = {};
  int cchSetting_ = 0;       // past 2: longer than any setting that version answers
  // A byte of a string's text; returns the bytes written at out.
  std::size_t stringByte(unsigned char b, char* out);
  // The string ends or is given up: the text held back, as it goes in; returns the bytes written.
  std::size_t endString(char* out);
  // Text: b goes on as part of a UTF-8 character, or as U+FFFD; returns the bytes written at out.
  std::size_t textByte(unsigned char b, char* out);
  // The character begun is cut short: U+FFFD in its place.
  std::size_t dropCharacter(char* out);
  std::vector<MaybeMark> maybeMarks_;
  const char* pOutBase_ = nullptr;  // the pass's out, from which maybeMarks_ counts
  char achChar_[4] = {};     // the UTF-8 character begun, not complete yet
  int cchChar_ = 0;
  int cNeed_ = 0;            // its bytes still to come
};
