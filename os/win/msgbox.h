// Message boxes answered for the user: an addition closes a box whose news no longer holds (an open
// that failed, once the port has opened after all). Owned by os/win (msgbox.cpp, which shows every
// box); window thread only.
#pragma once

namespace os::win {
// Answers, as its OK does, every box shown now whose text is pszFirstLine or begins with that line.
void answerBoxes(const char* pszFirstLine);
}  // namespace os::win
