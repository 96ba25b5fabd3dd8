// --hex: received bytes as the rows of a hex dump, 16 bytes a row, as hexdump -C shows them:
// "00000010  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|". Owned by extras;
// the screen writer's stage feeds it on the screen writer only. A row still filling shows at once:
// the text it makes backs up over that row (BS) and writes it again, so that line assembly and an
// emulator alike show each row as it grows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The longest row, and the most text one feed of n bytes makes (a row backed over and written again,
// then whole rows): callers size their buffers with it.
constexpr std::size_t HEX_ROW_WIDTH = 78;
constexpr std::size_t HexFeedBound(std::size_t cb) { return (cb / 16 + 2) * (2 * HEX_ROW_WIDTH + 2); }

class HexDump {
 public:
  // Appends to *pstrOut the text that turns the screen's last row, as this dump left it, into the dump
  // with bytes added: whole rows end with CR LF.
  void feed(std::string_view bytes, std::string* pstrOut);
  // A fresh dump: offset 0, no row on the screen.
  void reset();

 private:
  std::uint32_t ulOffset_ = 0;  // of the row being filled
  unsigned char abRow_[16] = {};
  int cRow_ = 0;                // bytes of that row already on the screen
};

// The text of a row of cb (1 to 16) bytes at ulOffset; one of fewer keeps the characters' column.
std::string HexRow(std::uint32_t ulOffset, const unsigned char* pb, int cb);
