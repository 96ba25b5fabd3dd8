// Pasting into a client window, as the window layer offers it: Shift+Insert hands the sink the
// clipboard's text, the middle button the primary selection's, a file dropped on the client its path,
// and while the sink has bytes left the layer calls its pump again a few milliseconds later, so that a
// paste never holds the window. Another X program's selection is read beside the window thread
// (os/win/selread.h), and handed over when its owner answers; one that does not answer within
// kPasteAnswerMs is a failed paste.
// Owned by os/win; the program sets the sink once. Window thread only, like both of the sink's calls.
#pragma once

#include <cstddef>

#include "os/os2def.h"

namespace os::win {

constexpr int kPasteAnswerMs = 2000;  // how long a selection's owner has to answer, and to send each piece

struct PasteSink {
  void (*start)(HWND hwndClient, const char32_t* text, std::size_t cch);  // a paste into the client
  bool (*pump)();  // sends what fits now; true while some of the paste is left
  void (*failed)(HWND hwndClient);  // another program's selection was asked for and never came (may be null)
  // a local file dropped on the client (one call each, in order), then pumped as a paste is;
  // null: the client takes no drop
  void (*drop)(HWND hwndClient, const char* pszPath) = nullptr;
  // while some is left: how soon to call the pump again, in milliseconds (a paced paste's next byte's
  // time), at least 1; null: the layer's own 5 ms
  int (*msUntilNext)() = nullptr;
};

// The sink for every client window from now on; a sink of null calls pastes nothing.
void setPasteSink(const PasteSink& sink);
// The program gave the sink bytes of its own (a file it sends): pumps it now and, while it has some
// left, every few milliseconds as for a paste.
void pumpPaste();

}  // namespace os::win
