// The names of a line's parity, stop bits and flow control, for every text that shows or reads them
// (the title's "8N1", --format and --flow, the open failure's cause, what an RFC 2217 server kept).
// Owned by os/serial; constant tables and lookups, called from any thread.
#pragma once

#include <string_view>

namespace os::serial {

// Parity by its code (0 none, 1 odd, 2 even, 3 mark, 4 space): the letter "8N1" writes, and the word
// a sentence puts before "parity".
inline constexpr std::string_view kParityLetters = "NOEMS";
inline constexpr const char* kParityWords[] = {"no", "odd", "even", "mark", "space"};
inline constexpr int kParityCount = sizeof kParityWords / sizeof kParityWords[0];
// The parity code of a letter of kParityLetters, either case; -1 for any other character.
int parityOfLetter(char c);

// Stop bits by their code (0 one, 1 one and a half, 2 two), as "8N1" and "1.5 stop bits" write them.
inline constexpr const char* kStopBitsNames[] = {"1", "1.5", "2"};
inline constexpr int kStopBitsCount = sizeof kStopBitsNames / sizeof kStopBitsNames[0];
// The stop code kStopBitsNames gives text, exactly; -1 for any other text.
int stopBitsOf(std::string_view text);

// Flow control, and its names: the word --flow takes, and the words a sentence names it by.
enum class Flow { None, RtsCts, XonXoff };
struct FlowName {
  Flow flow;
  const char* pszOption;
  const char* pszWords;
};
inline constexpr FlowName kFlowNames[] = {{Flow::None, "none", "no flow control"},
                                          {Flow::RtsCts, "rtscts", "RTS/CTS"},
                                          {Flow::XonXoff, "xonxoff", "XON/XOFF"}};
// The names of flow.
const FlowName& flowName(Flow flow);
// The flow control whose --flow word text is, exactly; nullptr for any other text.
const FlowName* flowOfOption(std::string_view text);

}  // namespace os::serial
