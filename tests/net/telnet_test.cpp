// The telnet state machine on its own: each stream is fed whole and split at every boundary, and
// must give the same data, answers and subnegotiations either way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/serial/telnet.h"

namespace {

using os::serial::Telnet;
using namespace os::serial::telnet;

// Takes ints so that command codes, option numbers, characters and zero can share one list; a zero
// is kept as a byte, where a string literal turned into a std::string would end at it.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

struct Fed {
  std::string data;
  std::string replies;
  std::vector<std::string> subs;  // option byte, then payload
};

// The context is the Fed whose address feed() gave the constructor. The payload is copied by
// length, so zeros and a 255 inside it survive, and the option byte goes in front so that one
// string comparison checks both.
void onSub(void* pContext, std::uint8_t bOption, const std::uint8_t* pb, std::size_t cb) {
  static_cast<Fed*>(pContext)->subs.push_back(static_cast<char>(bOption) + std::string(reinterpret_cast<const char*>(pb), cb));
}

// Feeds stream in pieces cut at the offsets given, after the client's opening.
Fed feed(const std::string& stream, const std::vector<std::size_t>& cuts) {
  // Declared before the Telnet that holds its address, so it is destroyed after it.
  Fed fed;
  Telnet telnet(onSub, &fed);
  // The opening's own bytes are dropped here. The expected replies hold only what is sent later,
  // and the cases with DO or WILL for COM_PORT, BINARY or SGA count on these offers having been
  // made.
  telnet.start();
  std::size_t iFrom = 0;
  // Cuts must ascend and lie within the stream. The stream's end is added as the last one, so no
  // cuts means one piece, and "hello\r\n" cut at 3 gives "hel" and "lo\r\n".
  std::vector<std::size_t> ends = cuts;
  ends.push_back(stream.size());
  for (std::size_t iTo : ends) {
    std::string piece = stream.substr(iFrom, iTo - iFrom);
    // The filter works in place: it moves the data bytes to the front of the piece and returns
    // their count, so what lies behind cb is leftover and must not be compared.
    const std::size_t cb = telnet.filter(reinterpret_cast<std::uint8_t*>(piece.data()), piece.size());
    fed.data += piece.substr(0, cb);
    iFrom = iTo;
  }
  // Fetched once after the last piece, so it has to cover the answers to all of them.
  fed.replies = telnet.replies();
  return fed;
}

struct Case {
  const char* name;
  std::string stream;
  std::string data;
  std::string replies;
  std::vector<std::string> subs;
};

// In the case without SE, the WILL that follows the payload 106, 4 ends the subnegotiation:
// nothing is delivered, and WILL 1 is still declined with DONT 1. In the withdrawal case, DO only
// accepts our offer, the first DONT draws WONT, and the second changes nothing.
const Case aCases[] = {
    {"PlainData", "hello\r\n", "hello\r\n", "", {}},
    {"DoubledIacIsOneDataByte", B({'a', IAC, IAC, 'b'}), B({'a', IAC, 'b'}), "", {}},
    {"AgreementsToOurOffersAreNotAnswered", B({IAC, DO, COM_PORT, IAC, DO, BINARY, IAC, WILL, BINARY, IAC, WILL, SGA, 'x'}),
     "x", "", {}},
    {"UnknownOptionsAreDeclinedOnce",
     B({IAC, WILL, 1, IAC, DO, 24, IAC, WILL, 1, IAC, DO, 24, 'y'}), "y", B({IAC, DONT, 1, IAC, WONT, 24}), {}},
    {"ComPortSubnegotiationWithDoubledIac", B({IAC, SB, COM_PORT, 101, 0, 0, IAC, IAC, 0, IAC, SE, 'z'}), "z", "",
     {B({COM_PORT, 101, 0, 0, IAC, 0})}},
    {"SubnegotiationWithoutSeEndsAtTheNextCommand", B({IAC, SB, COM_PORT, 106, 4, IAC, WILL, 1, 'o', 'k'}), "ok",
     B({IAC, DONT, 1}), {}},
    {"OneByteCommandsVanish", B({'a', IAC, 241, 'b', IAC, 249, IAC, SE, 'c'}), "abc", "", {}},
    {"LoneIacBeforeDataIsDroppedAndTheDataKept", B({'a', IAC, 'b'}), "ab", "", {}},
    {"WithdrawnOptionIsAnsweredOnce", B({IAC, DO, BINARY, IAC, DONT, BINARY, IAC, DONT, BINARY}), "", B({IAC, WONT, BINARY}), {}},
};

class TelnetStream : public ::testing::TestWithParam<Case> {};

TEST_P(TelnetStream, AnySplitGivesTheSameResult) {
  const Case& c = GetParam();
  const Fed whole = feed(c.stream, {});
  EXPECT_EQ(whole.data, c.data);
  EXPECT_EQ(whole.replies, c.replies);
  EXPECT_EQ(whole.subs, c.subs);
  // Both pieces are non-empty. For the doubled IAC, a cut at 2 parts the pair, so the first IAC
  // must be remembered between calls.
  for (std::size_t iCut = 1; iCut < c.stream.size(); ++iCut) {
    const Fed split = feed(c.stream, {iCut});
    EXPECT_EQ(split.data, c.data) << "cut at " << iCut;
    EXPECT_EQ(split.replies, c.replies) << "cut at " << iCut;
    EXPECT_EQ(split.subs, c.subs) << "cut at " << iCut;
  }
  std::vector<std::size_t> everyByte;
  for (std::size_t i = 1; i < c.stream.size(); ++i) everyByte.push_back(i);
  EXPECT_EQ(feed(c.stream, everyByte).data, c.data) << "a byte at a time";
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Streams, TelnetStream, ::testing::ValuesIn(aCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetOpening, OffersComPortBinaryAndSgaBothWays) {
  Telnet telnet;
  EXPECT_EQ(telnet.start(), B({IAC, WILL, COM_PORT, IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SGA, IAC, DO, SGA}));
}

TEST(TelnetOpening, RefusalOfComPortIsKept) {
  Telnet telnet;
  telnet.start();
  std::string s = B({IAC, DONT, COM_PORT});
  telnet.filter(reinterpret_cast<std::uint8_t*>(s.data()), s.size());
  EXPECT_TRUE(telnet.refused(COM_PORT));
  EXPECT_FALSE(telnet.agreed(COM_PORT));
  EXPECT_EQ(telnet.replies(), "") << "a refusal is not answered";
}

// Every byte value goes out as itself once the far end has undone the escaping; before BINARY is
// agreed a CR carries the NUL that telnet's NVT asks for.
TEST(TelnetEscape, EveryByteRoundTrips) {
  Telnet sender;
  sender.start();
  std::string agree = B({IAC, DO, BINARY});
  // Without this agreement the CR among the 256 values would gain a NUL and the wire would be 258
  // bytes.
  sender.filter(reinterpret_cast<std::uint8_t*>(agree.data()), agree.size());
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  std::string wire;
  sender.escape(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &wire);
  // 256 values plus one more for the doubled 255.
  EXPECT_EQ(wire.size(), 257u);
  Telnet receiver;
  const std::size_t cb = receiver.filter(reinterpret_cast<std::uint8_t*>(wire.data()), wire.size());
  EXPECT_EQ(wire.substr(0, cb), bytes);
}

TEST(TelnetEscape, CrCarriesNulUntilBinaryIsAgreed) {
  Telnet telnet;
  telnet.start();
  std::string wire;
  const std::uint8_t ab[] = {'a', '\r', 'b'};
  telnet.escape(ab, sizeof ab, &wire);
  EXPECT_EQ(wire, B({'a', '\r', 0, 'b'}));
}

}  // namespace
