// The hex dump's rows, and the back-up over a row that grows.
#include "extras/hexdump.h"

namespace {

constexpr int kCharsCol = 60;  // the '|' before the characters

// Where byte i's digits stand: after the offset and two spaces, three columns a byte, one more
// space between the two halves.
int HexCol(int i) { return 10 + 3 * i + (i >= 8 ? 1 : 0); }
int RowLength(int cb) { return kCharsCol + cb + 2; }

}  // namespace

std::string HexRow(std::uint32_t ulOffset, const unsigned char* pb, int cb) {
  static const char szDigits[] = "0123456789abcdef";
  std::string row(kCharsCol, ' ');
  for (int i = 0; i < 8; ++i) row[7 - i] = szDigits[(ulOffset >> (4 * i)) & 0xF];
  for (int i = 0; i < cb; ++i) {
    row[HexCol(i)] = szDigits[pb[i] >> 4];
    row[HexCol(i) + 1] = szDigits[pb[i] & 0xF];
  }
  row += '|';
  for (int i = 0; i < cb; ++i) row += pb[i] >= 0x20 && pb[i] < 0x7F ? static_cast<char>(pb[i]) : '.';
  row += '|';
  return row;
}

void HexDump::feed(std::string_view bytes, std::string* pstrOut) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int cShown = cRow_;
    while (cRow_ < 16 && i < bytes.size()) abRow_[cRow_++] = static_cast<unsigned char>(bytes[i++]);
    const std::string row = HexRow(ulOffset_, abRow_, cRow_);
    // what the screen shows of this row up to the first new byte's digits stays
    const int colFrom = cShown == 0 ? 0 : HexCol(cShown);
    if (cShown > 0) pstrOut->append(static_cast<std::size_t>(RowLength(cShown) - colFrom), '\b');
    pstrOut->append(row, static_cast<std::size_t>(colFrom));
    if (cRow_ == 16) {
      *pstrOut += "\r\n";
      ulOffset_ += 16;
      cRow_ = 0;
    }
  }
}

void HexDump::reset() {
  ulOffset_ = 0;
  cRow_ = 0;
}
