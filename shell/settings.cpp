// The terminal settings record, its defaults, the combination rule and the options file.
#include <cstdio>
#include <cstring>

#include "os/dos/fileread.h"
#include "os/dos/filesync.h"
#include "os/win/pmwin.h"
#include "shell/linkora.h"

_COM comTerm;  // window thread only: read by Open Port, written by ReadOpts and the Settings dialog
_COM comTemp;  // window thread only: the Settings dialog's buttons

// The parsed items of the options file, in file order.
enum { OPT_BAUD, OPT_PARITY, OPT_DATA, OPT_STOP, OPT_WRAP, OPT_HARDWARE, OPT_SOFTWARE, OPT_PORT, OPT_COUNT };

void InitTerm() { comTerm = comDefault; }

USHORT TermRejected(const _COM* pcom) {
  return (pcom->bStop == 21 && pcom->bData != 5) || (pcom->bStop == 22 && pcom->bData == 5);
}

// ScanOpts's results besides the number of items stored.
#define SCAN_EMPTY   (-1)  // the input ended before the first item
#define SCAN_REFUSED (-2)  // the port name does not fit

static BOOL IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

BOOL PortNameFits(PCSZ pszPort, ULONG cch) {
  if (cch >= sizeof(comTerm.szPort)) return FALSE;
  // a control character would act on the title bar or terminal that shows the name
  for (ULONG i = 0; i < cch; ++i) {
    const UCHAR ch = static_cast<UCHAR>(pszPort[i]);
    if (IsSpace(ch) || ch < 0x20 || ch == 0x7F) return FALSE;
  }
  return TRUE;
}

// Skips white space; FALSE at end of input.
static BOOL SkipSpace(FILE* pf) {
  int c;
  do {
    c = std::fgetc(pf);
  } while (IsSpace(c));
  if (c == EOF) return FALSE;
  std::ungetc(c, pf);
  return TRUE;
}

// An optionally signed decimal, kept modulo 2^32 so that every narrower field takes its low bits.
// *pfNegative tells the bit rate a negative 16-bit word from a plain large rate.
static BOOL ReadNumber(FILE* pf, ULONG* pul, BOOL* pfNegative) {
  int c = std::fgetc(pf);
  *pfNegative = FALSE;
  if (c == '+' || c == '-') {
    *pfNegative = c == '-';
    c = std::fgetc(pf);
  }
  ULONG ul = 0;
  BOOL fDigits = FALSE;
  for (; c >= '0' && c <= '9'; c = std::fgetc(pf)) {
    ul = ul * 10 + static_cast<ULONG>(c - '0');
    fDigits = TRUE;
  }
  if (c != EOF) std::ungetc(c, pf);
  *pul = *pfNegative ? 0 - ul : ul;
  return fDigits;
}

// The word up to white space into the port name; FALSE, with the name left alone, when it is longer
// than the name holds: cut short, it would name another device (com10 is not com1).
static BOOL ReadWord(FILE* pf, CHAR* szPort) {
  CHAR szWord[sizeof(comTerm.szPort) + 1];
  ULONG cch = 0;
  int c;
  while ((c = std::fgetc(pf)) != EOF && !IsSpace(c)) {
    if (cch < sizeof(szWord) - 1) szWord[cch++] = static_cast<CHAR>(c);
  }
  if (!PortNameFits(szWord, cch)) return FALSE;
  std::memcpy(szPort, szWord, cch);
  szPort[cch] = '\0';
  return TRUE;
}

// Stores each item that converts, in order, and stops at the first that does not.
// Returns the number of items stored, SCAN_EMPTY or SCAN_REFUSED.
static SHORT ScanOpts(FILE* pf) {
  SHORT iItem;
  for (iItem = 0; iItem < OPT_COUNT; ++iItem) {
    if (!SkipSpace(pf)) return iItem == 0 ? SCAN_EMPTY : iItem;
    if (iItem == OPT_PORT) {
      if (!ReadWord(pf, comTerm.szPort)) return SCAN_REFUSED;
      continue;
    }
    ULONG ul;
    BOOL fNegative;
    if (!ReadNumber(pf, &ul, &fNegative)) break;
    switch (iItem) {
      // a negative rate is a 16-bit word written by the signed format; a positive one is the rate
      case OPT_BAUD: comTerm.usBaud = fNegative ? static_cast<USHORT>(ul) : ul; break;
      case OPT_PARITY: comTerm.bParity = static_cast<BYTE>(ul); break;
      case OPT_DATA: comTerm.bData = static_cast<BYTE>(ul); break;
      case OPT_STOP: comTerm.bStop = static_cast<BYTE>(ul); break;
      case OPT_WRAP: comTerm.fWrap = static_cast<USHORT>(ul); break;
      case OPT_HARDWARE: comTerm.fHardware = static_cast<USHORT>(ul); break;
      case OPT_SOFTWARE: comTerm.fSoftware = static_cast<USHORT>(ul); break;
    }
  }
  return iItem;
}

void ReadOpts(HWND hWnd) {
  // a FIFO or device under the name is not openable: it could hold the start-up forever
  FILE* pf = os::openRegularFile(OPTS_FILE);
  const SHORT iScan = pf == nullptr ? SCAN_EMPTY : ScanOpts(pf);
  if (iScan == SCAN_EMPTY) InitTerm();
  if (iScan == SCAN_REFUSED || TermRejected(&comTerm)) {
    ShowError(hWnd, "Invalid terminal setting");
    InitTerm();
  }
  if (pf != nullptr) std::fclose(pf);
}

USHORT WriteOpts() {
  // rates that fit 16 bits keep the signed form older files carry (38400 as -27136); larger ones stay
  // positive, since a negative number reads back as a 16-bit word
  long lBaud = comTerm.usBaud <= 0xFFFF ? static_cast<long>(static_cast<SHORT>(comTerm.usBaud))
                                        : static_cast<long>(comTerm.usBaud);
  CHAR szLine[64];
  // the CR of the line end is written here: the file is written as bytes
  int cch = std::snprintf(szLine, sizeof(szLine), "%ld %d %d %d %d %d %d %s\r\n", lBaud, comTerm.bParity,
                          comTerm.bData, comTerm.bStop, static_cast<SHORT>(comTerm.fWrap),
                          static_cast<SHORT>(comTerm.fHardware), static_cast<SHORT>(comTerm.fSoftware),
                          comTerm.szPort);
  if (cch < 0 || cch >= static_cast<int>(sizeof(szLine))) return ERROR_WRITE_FAULT;
  // the old file is replaced only by a complete new one, and never through a planted link
  return os::replaceFile(OPTS_FILE, szLine, static_cast<std::size_t>(cch));
}
