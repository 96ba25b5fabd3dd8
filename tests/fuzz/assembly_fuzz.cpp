// Any byte stream, read in any split, wrap on or off, through the real port reader and screen writer
// over the line in memory: no crash, no line above 80 characters, and the ring holds exactly what line
// assembly gives for the same bytes in whole 80-byte reads. For a stream without BS and TAB every
// printing byte is in its line, or (wrap off only) was past column 80.
// Input: byte 0 bit 0 wrap mode; byte 1 the split (0: whole reads, else a seed for read sizes 1..80);
// the rest is the stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os/win/msgqueue.h"
#include "tests/faults/memline.h"
#include "threads/threads.h"

namespace {

constexpr HWND kHwnd = 0x7F00F001;  // a made-up client window; its queue is drained here
constexpr SHORT kRows = 25;
constexpr auto kHang = std::chrono::seconds(10);

struct Lines {
  std::vector<std::string> aComplete;
  std::string sLast;  // the newest line, incomplete
};

os::PostQueue* pQueue;  // fuzzer thread only

std::string Text(const _LINEINFO* pli) {
  if (pli->cch > LINE_WIDTH) std::abort();
  return std::string(pli->szText, pli->cch);
}

// The lines that leave the page when it moves a page forward: complete, and soon overwritten.
void KeepPage(Lines* plines) {
  for (SHORT k = 0; k < kRows; ++k) plines->aComplete.push_back(Text(QueQuery(k)));
}

// The lines from the page's top to the newest, once nothing stores any more.
void KeepRest(Lines* plines) {
  const _LINEINFO* pliNewest = QueLastLine();
  SHORT k = 0;
  for (; k < RING_LINES && QueQuery(k) != pliNewest; ++k) {
    if (!QueQuery(k)->fComplete) std::abort();  // only the newest line may be incomplete
    plines->aComplete.push_back(Text(QueQuery(k)));
  }
  if (k == RING_LINES || pliNewest->fComplete) std::abort();
  plines->sLast = Text(pliNewest);
}

// The window's side while the stream goes in: page forward on overflow, answer updates.
void Pump(Lines* plines) {
  const auto tEnd = std::chrono::steady_clock::now() + kHang;
  for (;;) {
    QMSG qmsg;
    while (pQueue->take(qmsg)) {
      if (qmsg.msg == WM_THDUPDATE) {
        fNoUpdate = TRUE;
      } else if (qmsg.msg == WM_THDMESSAGE && SHORT1FROMMP(qmsg.mp1) == THDMSG_OVERFLOW) {
        KeepPage(plines);
        QueUpdateHead(kRows, TRUE, TRUE);
        ThdReset();
      } else {
        std::abort();  // a healthy line gives no other report
      }
    }
    if (memline::drained() && !ThdBlockPending()) return;
    if (std::chrono::steady_clock::now() > tEnd) std::abort();  // the engine hangs
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

// Line assembly over the stream in whole reads, on this thread, with the wrap mode of the last connection.
Lines Assemble(const std::uint8_t* pb, std::size_t cb) {
  Lines lines;
  _LINEINFO liSource{}, liLine{};
  for (std::size_t off = 0; off < cb; off += LINE_WIDTH) {
    liSource.cch = static_cast<USHORT>(std::min<std::size_t>(LINE_WIDTH, cb - off));
    std::memcpy(liSource.szText, pb + off, liSource.cch);
    for (SHORT i = 0; i < static_cast<SHORT>(liSource.cch);) {
      Process(&liSource, &liLine, &i);
      if (liLine.fComplete) {
        lines.aComplete.push_back(Text(&liLine));
        liLine.cch = 0;
      }
    }
  }
  lines.sLast = Text(&liLine);
  return lines;
}

// Without BS and TAB: printing bytes in order, a line per line feed, cut or wrapped at 80.
bool PrintingBytesKept(const std::uint8_t* pb, std::size_t cb, bool fWrap, const Lines& lines) {
  Lines want;
  for (std::size_t i = 0; i < cb; ++i) {
    const char c = static_cast<char>(pb[i]);
    if (c == '\b' || c == '\t') return true;  // these move within the line: no simple account
    if (c == '\n') {
      want.aComplete.push_back(want.sLast);
      want.sLast.clear();
    } else if (c != '\0' && c != '\a' && c != '\r') {
      if (want.sLast.size() == LINE_WIDTH) {
        if (!fWrap) continue;
        want.aComplete.push_back(want.sLast);
        want.sLast.clear();
      }
      want.sLast += c;
    }
  }
  return want.aComplete == lines.aComplete && want.sLast == lines.sLast;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static os::PostQueue queue(CMSG_QUEUE_DEFAULT);
  pQueue = &queue;
  os::bindWindowQueue(kHwnd, pQueue);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pb, std::size_t cb) {
  if (cb < 2) return 0;
  const bool fWrap = pb[0] & 1;
  std::vector<std::size_t> acbRead;
  for (std::uint32_t x = pb[1]; x != 0 && acbRead.size() < 64;) {
    x = x * 1103515245u + 12345u;
    acbRead.push_back(1 + (x >> 16) % LINE_WIDTH);
  }
  const std::uint8_t* pbStream = pb + 2;
  const std::size_t cbStream = cb - 2;

  memline::install();
  memline::setReadSizes(acbRead);
  _COM com{"mem", 9600, 0, 8, 20, static_cast<USHORT>(fWrap), 0, 0};
  QueInit();
  ThdInitialize(kHwnd, com);
  if (ThdOpenError() != NO_ERROR) std::abort();
  memline::feed(std::string(reinterpret_cast<const char*>(pbStream), cbStream));
  Lines got;
  Pump(&got);
  ThdTerminate();
  QMSG qmsg;
  while (pQueue->take(qmsg)) {
  }
  memline::uninstall();
  if (cbStream == 0) return 0;  // nothing stored: slot 0 keeps the flags of an earlier connection
  KeepRest(&got);

  const Lines want = Assemble(pbStream, cbStream);
  if (got.aComplete != want.aComplete || got.sLast != want.sLast) std::abort();
  if (!PrintingBytesKept(pbStream, cbStream, fWrap, got)) std::abort();
  return 0;
}
