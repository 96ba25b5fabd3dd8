// Reading an X selection's text without holding the window thread: a thread of its own, on a
// connection of its own to the display, asks the selection's owner for UTF-8 text (taken in pieces
// when the owner sends it incrementally) and hands the outcome to the window thread.
// Owned by os/win; the window thread starts a read and gets its outcome; one read at a time.
#pragma once

#include <functional>
#include <string>

namespace os::win {

enum class SelectionRead {
  Text,      // the owner answered with text (which may be empty)
  None,      // nobody owns the selection, or the owner has no text for it
  NoAnswer,  // the owner did not answer within the time given, or the display went away
};

using SelectionDone = std::function<void(SelectionRead outcome, const std::u32string& text)>;

// Window thread: reads CLIPBOARD (fClipboard) or PRIMARY from the X display named display, waiting
// for the owner at most msAnswer for its answer and for each piece after it; done runs afterwards on
// the window thread. False, and done never runs, while an earlier read is under way or when no
// thread could start. A read still under way when the application ends is given up and joined; one
// that the X server holds (hung, or grabbed by another client) is waited for half a second at most.
bool readSelection(const std::string& display, bool fClipboard, int msAnswer, SelectionDone done);

}  // namespace os::win
