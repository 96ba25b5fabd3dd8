// Text from outside (a command line, a device's strings, a file) made safe to print: what a terminal,
// a title bar or a message box would act on or not show comes out as a visible escape.
// Owned by extras; the command line, the port list, the title and the messages call it. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

// text with every byte that is not printable quoted: TAB as \t, LF \n, CR \r, ESC \e, other control
// bytes, DEL and bytes that are no UTF-8 as \xNN, C1 controls, line and paragraph separators,
// zero-width characters and bidirectional marks as \uNNNN, and the backslash itself as \\ (so that a
// quoted text never reads as another). Printable ASCII and other well-formed UTF-8 stay as they are.
std::string Printable(std::string_view text);

// TRUE when text holds a control byte (below 0x20, or DEL): a port name must not.
bool HasControl(std::string_view text);
