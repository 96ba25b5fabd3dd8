// Word of each key press as soon as the window system hands it to the window thread, before it is
// translated into a key (which takes a good part of a key's way to the line): a hook may get a worker
// ready for the character that may follow. Only on X; elsewhere the hook is never called.
// Owned by os/win; the program sets the hook once. Window thread only, like the hook's calls.
#pragma once

namespace os::win {

// Calls hook at each key press from now on (null: no more calls). The key goes on as ever, whatever
// the hook does, and may bring no character at all (a modifier, an accelerator, a key for a dialog).
void setKeyPressHook(void (*hook)());

}  // namespace os::win
