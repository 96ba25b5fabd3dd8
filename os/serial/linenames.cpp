// Lookups in the line's name tables.
#include "os/serial/linenames.h"

namespace os::serial {

// Turns letters and words into codes by their position in the header's tables, so reordering a
// table changes what its codes mean.
static_assert(kParityLetters.size() == kParityCount, "a letter and a word for each parity code");

int parityOfLetter(char c) {
  const char cUpper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  // The index is the code: 'e' becomes 'E', found at 2, even.
  const std::size_t i = kParityLetters.find(cUpper);
  return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

int stopBitsOf(std::string_view text) {
  for (int i = 0; i < kStopBitsCount; ++i)
    if (text == kStopBitsNames[i]) return i;
  return -1;
}

static_assert(kFlowNames[0].flow == Flow::None && kFlowNames[1].flow == Flow::RtsCts &&
                  kFlowNames[2].flow == Flow::XonXoff,
              "the flow names stand in Flow's order");

// Indexes by the enum's value without a search, relying on the order asserted above.
const FlowName& flowName(Flow flow) { return kFlowNames[static_cast<int>(flow)]; }

// The result points into the constant table, so callers never free it.
const FlowName* flowOfOption(std::string_view text) {
  for (const FlowName& name : kFlowNames)
    if (text == name.pszOption) return &name;
  return nullptr;
}

}  // namespace os::serial
