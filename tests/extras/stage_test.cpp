// The received and the sent line's additions behind the real engine on a pseudo-terminal: --imap from
// the far end's bytes to the ring, --omap from typed bytes to what the far end reads, --echo on a far
// end that echoes nothing (shown, and not logged), and --hex's rows, also as a row grows piece by piece.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "extras/bytemap.h"
#include "extras/hexdump.h"
#include "extras/linehook.h"
#include "extras/linelog.h"
#include "extras/linewrite.h"
#include "extras/stage.h"
#include "os/serial/receivehook.h"
#include "tests/threads/harness.h"
#include "threads/threads.h"

using namespace std::string_literals;

namespace {

constexpr int kWaitMs = 3000;  // generous: the condition usually holds within milliseconds

unsigned Map(const char* pszList) {
  unsigned fl = 0;
  std::string strBad;
  EXPECT_TRUE(MapParse(pszList, &fl, &strBad)) << strBad;
  return fl;
}

class StageTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(line_.ok()); }
  void TearDown() override {
    ThdTerminate();
    StageSet(STAGESETUP{});
    LineWriteSet(0, FALSE);
  }
  // Opens the line with the stage and the write hook as the options would set them.
  void open(const char* pszIMap, const char* pszOMap, BOOL fEcho, BOOL fHex) {
    StageSet(STAGESETUP{Map(pszIMap), fEcho, fHex});
    LineWriteSet(Map(pszOMap), fEcho);
    window_.open(line_.settings());
    ASSERT_EQ(ThdOpenError(), 0);
  }
  bool ringBecomes(const std::string& image) {
    return window_.pumpUntil([&] { return harness::Window::ringImage() == image; }, kWaitMs);
  }

  support::ScratchDir dir_;
  support::PtyLine line_{harness::kPort};
  harness::Window window_;
};

struct IMapCase {
  const char* name;
  const char* pszIMap;
  std::string sReceived;
  const char* pszImage;  // the ring: each complete line ends with '|'
};
void PrintTo(const IMapCase& c, std::ostream* os) { *os << c.name; }

// A lone CR is otherwise ignored by the screen; a line ends at LF alone.
const IMapCase kIMap[] = {
    {"NoMapIgnoresLoneCr", "", "ab\rcd\r", "abcd"},
    {"CrlfMakesRowsOfLoneCr", "crlf", "ab\rcd\r", "ab|cd|"},
    {"CrcrlfMakesRowsOfLoneCr", "crcrlf", "ab\rcd\r", "ab|cd|"},
    {"FirstWordOnAByteWins", "igncr,crlf", "ab\rcd", "ab|cd"},
    {"LfcrTakesTheLineEndAway", "lfcr", "ab\ncd\n", "abcd"},
    {"LfcrlfEndsLinesAsLf", "lfcrlf", "ab\ncd\n", "ab|cd|"},
    {"IgnlfJoinsLines", "ignlf", "ab\ncd\n", "abcd"},
    {"BsdelShowsDel", "bsdel", "abc\b", "abc\x7f"},
    {"DelbsBacksUp", "delbs", "abc\x7fX", "abX"},
    {"TwoWords", "crlf,delbs", "ab\x7f\rc", "a|c"},
    {"CrcrlfOnAFullBlockGrowsPastOneLine", "crcrlf", std::string(80, '\r'), ""},
};

class IMapTest : public StageTest, public testing::WithParamInterface<IMapCase> {};

TEST_P(IMapTest, FarEndBytesToRing) {
  const IMapCase& c = GetParam();
  open(c.pszIMap, "", FALSE, FALSE);
  ASSERT_TRUE(line_.write(c.sReceived));
  if (*c.pszImage != '\0') {
    EXPECT_TRUE(ringBecomes(c.pszImage)) << harness::Window::ringImage();
  } else {  // 80 CRs, each its own line end: 80 empty lines, more than a page
    EXPECT_TRUE(window_.pumpUntil([&] { return window_.lines() == std::string(80, '\n'); }, kWaitMs))
        << window_.lines().size();
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, IMapTest, testing::ValuesIn(kIMap),
                         [](const testing::TestParamInfo<IMapCase>& info) { return std::string(info.param.name); });

struct OMapCase {
  const char* name;
  const char* pszOMap;
  std::string sTyped;
  std::string sSent;  // what the far end reads
};
void PrintTo(const OMapCase& c, std::ostream* os) { *os << c.name; }

const OMapCase kOMap[] = {
    {"NoMap", "", "a\r\b\x7f\n", "a\r\b\x7f\n"},
    {"CrlfEnterSendsLf", "crlf", "a\rb", "a\nb"},
    {"CrcrlfEnterSendsCrLf", "crcrlf", "a\rb\r", "a\r\nb\r\n"},
    {"IgncrDropsCr", "igncr", "a\r\nb", "a\nb"},
    {"LfcrSendsCr", "lfcr", "a\nb", "a\rb"},
    {"LfcrlfSendsCrLf", "lfcrlf", "a\nb", "a\r\nb"},
    {"IgnlfDropsLf", "ignlf", "a\r\nb", "a\rb"},
    {"BsdelBackspaceSendsDel", "bsdel", "ab\bc", "ab\x7f" "c"},
    {"DelbsSendsBs", "delbs", "ab\x7f" "c", "ab\bc"},
    {"BothEraseWordsSwap", "bsdel,delbs", "\b\x7f", "\x7f\b"},
    {"CrcrlfOnAFullBufferGrowsOnTheWire", "crcrlf", std::string(TYPEAHEAD_SIZE, '\r'), ""},
};

class OMapTest : public StageTest, public testing::WithParamInterface<OMapCase> {};

TEST_P(OMapTest, TypedBytesToFarEnd) {
  const OMapCase& c = GetParam();
  open("", c.pszOMap, FALSE, FALSE);
  std::string sSent = c.sSent;
  if (sSent.empty()) {
    for (std::size_t i = 0; i < c.sTyped.size(); ++i) sSent += "\r\n";
  }
  ASSERT_EQ(ThdPutString(c.sTyped.data(), static_cast<SHORT>(c.sTyped.size())), 0);
  EXPECT_EQ(line_.read(sSent.size(), kWaitMs), sSent);
  EXPECT_EQ(line_.read(1, 30), "") << "more was sent";
}

INSTANTIATE_TEST_SUITE_P(Maps, OMapTest, testing::ValuesIn(kOMap),
                         [](const testing::TestParamInfo<OMapCase>& info) { return std::string(info.param.name); });

// The log of the line, as LineStart starts it, holds what was received and nothing of the echo.
void NoFailure(const LOGFAILURE&) {}

TEST_F(StageTest, EchoShowsWhatIsSentThroughTheMapsAndIsNotLogged) {
  os::serial::setReceiveHook(LineReceived);
  ASSERT_EQ(LogStart("line.log", false, NoFailure), "");
  open("", "crcrlf", TRUE, FALSE);
  ASSERT_EQ(ThdPutString("ls -l\r", 6), 0);
  EXPECT_EQ(line_.read(7, kWaitMs), "ls -l\r\n");
  EXPECT_TRUE(ringBecomes("ls -l|")) << harness::Window::ringImage();
  // the far end answers; its bytes follow the echo as received ones
  ASSERT_TRUE(line_.write("total 0\n"));
  EXPECT_TRUE(ringBecomes("ls -l|total 0|")) << harness::Window::ringImage();
  ThdTerminate();
  LogStop(5000);
  os::serial::setReceiveHook(nullptr);
  std::ifstream log("line.log", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "total 0\n");
}

TEST_F(StageTest, EchoGoesThroughTheReceivedMap) {
  open("crlf", "", TRUE, FALSE);
  ASSERT_EQ(ThdPutString("on\roff", 6), 0);
  EXPECT_EQ(line_.read(6, kWaitMs), "on\roff");
  EXPECT_TRUE(ringBecomes("on|off")) << harness::Window::ringImage();
}

TEST_F(StageTest, NoEchoShowsNothingTyped) {
  open("", "crcrlf", FALSE, FALSE);
  ASSERT_EQ(ThdPutString("ls\r", 3), 0);
  EXPECT_EQ(line_.read(4, kWaitMs), "ls\r\n");
  ASSERT_TRUE(line_.write("x"));
  EXPECT_TRUE(ringBecomes("x")) << harness::Window::ringImage();
}

// hexdump -C's rows of the bytes 0x00 to 0xFF.
std::string HexImageOfAllBytes() {
  static const char szDigits[] = "0123456789abcdef";
  std::string image;
  for (int r = 0; r < 16; ++r) {
    std::string row = "000000"s + szDigits[r] + "0  ";
    std::string chars;
    for (int i = 0; i < 16; ++i) {
      const int b = 16 * r + i;
      row += szDigits[b >> 4];
      row += szDigits[b & 0xF];
      row += i == 7 ? "  " : " ";
      chars += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
    }
    image += row + " |" + chars + "||";
  }
  return image;
}

TEST_F(StageTest, HexRowsOfEveryByte) {
  open("", "", FALSE, TRUE);
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  ASSERT_TRUE(line_.write(all));
  const std::string image = HexImageOfAllBytes();
  EXPECT_TRUE(ringBecomes(image)) << harness::Window::ringImage();
  EXPECT_EQ(image.substr(0, 79), "00000000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f  |................||");
}

TEST_F(StageTest, HexRowGrowsAsBytesComeAndTheNextRowsOffsetFollows) {
  open("", "", FALSE, TRUE);
  const unsigned char abHello[] = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_TRUE(line_.write("he"));
  EXPECT_TRUE(ringBecomes(HexRow(0, abHello, 2))) << harness::Window::ringImage();
  ASSERT_TRUE(line_.write("llo"));
  EXPECT_TRUE(ringBecomes(HexRow(0, abHello, 5))) << harness::Window::ringImage();
  const std::string more = "0123456789abcdefghij";
  ASSERT_TRUE(line_.write(more));
  const std::string all = "hello" + more;
  const auto* pb = reinterpret_cast<const unsigned char*>(all.data());
  EXPECT_TRUE(ringBecomes(HexRow(0, pb, 16) + "|" + HexRow(16, pb + 16, 9))) << harness::Window::ringImage();
}

TEST_F(StageTest, HexShowsTheMappedBytes) {
  open("crlf", "", FALSE, TRUE);
  ASSERT_TRUE(line_.write("a\r"));
  const unsigned char ab[] = {'a', '\n'};
  EXPECT_TRUE(ringBecomes(HexRow(0, ab, 2))) << harness::Window::ringImage();
}

// The dump's text split at every byte boundary gives the screen the same rows as in one piece.
TEST(HexDumpTest, RowsAreTheSameHoweverTheBytesAreSplit) {
  std::string bytes;
  for (int b = 0; b < 40; ++b) bytes += static_cast<char>(b * 7);
  auto assemble = [](const std::string& text) {
    _LINEINFO liSource{}, liLine{};
    std::string image;
    for (std::size_t k = 0; k < text.size(); k += LINE_WIDTH) {
      const std::string piece = text.substr(k, LINE_WIDTH);
      piece.copy(liSource.szText, piece.size());
      liSource.cch = static_cast<USHORT>(piece.size());
      for (SHORT i = 0; i < static_cast<SHORT>(liSource.cch);) {
        Process(&liSource, &liLine, &i);
        if (liLine.fComplete) {
          image += std::string(liLine.szText, liLine.cch) + "|";
          liLine.cch = 0;
        }
      }
    }
    return image + std::string(liLine.szText, liLine.cch);
  };
  HexDump whole;
  std::string strWhole;
  whole.feed(bytes, &strWhole);
  const std::string image = assemble(strWhole);
  ASSERT_EQ(image.size(), 2 * (HEX_ROW_WIDTH + 1) + 62 + 8);
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    HexDump pieces;
    std::string strPieces;
    pieces.feed(std::string_view(bytes).substr(0, cut), &strPieces);
    pieces.feed(std::string_view(bytes).substr(cut), &strPieces);
    EXPECT_EQ(assemble(strPieces), image) << "cut at " << cut;
    EXPECT_LE(strPieces.size(), HexFeedBound(cut) + HexFeedBound(bytes.size() - cut));
  }
}

}  // namespace
