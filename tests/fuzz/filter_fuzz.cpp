// Any key flags, character and virtual key through Filter into the type-ahead buffer, and out of the
// real port writer onto the line in memory: the bytes that go out are exactly the key table's.
// Input: key messages of 5 bytes each: flags (2, little-endian), character (1), virtual key (2).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "os/win/msgqueue.h"
#include "os/win/pmwin.h"
#include "shell/linkora.h"
#include "tests/faults/memline.h"
#include "threads/threads.h"

namespace {

constexpr HWND kHwnd = 0x7F00F002;  // a made-up client window; nothing is posted to it on a healthy line
constexpr char chEnd = 0x7F;        // queued after the keys: once it is out, everything before it is
constexpr auto kHang = std::chrono::seconds(10);

// The key table: what one key message must send.
std::string Sent(USHORT fs, UCHAR ch, USHORT vkey) {
  if (fs & KC_VIRTUALKEY) {
    switch (vkey) {
      case VK_HOME: return (fs & KC_CTRL) ? "\x1b[2J\x1b[H" : "\x1b[H";
      case VK_UP: return "\x1b[A";
      case VK_DOWN: return "\x1b[B";
      case VK_RIGHT: return "\x1b[C";
      case VK_LEFT: return "\x1b[D";
      default: break;
    }
  }
  if (ch == 0) return "";
  if (fs & KC_CTRL) {
    if (ch == 'L' || ch == 'l') return "";  // redraws the screen instead
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return std::string(1, static_cast<char>(ch & 0x1F));
  }
  return std::string(1, static_cast<char>(ch));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static os::PostQueue queue(CMSG_QUEUE_DEFAULT);
  os::bindWindowQueue(kHwnd, &queue);
  memline::install();
  _COM com{"mem", 9600, 0, 8, 20, 1, 0, 0};
  ThdInitialize(kHwnd, com);
  if (ThdOpenError() != NO_ERROR) std::abort();
  std::atexit(ThdTerminate);  // the workers are joined before the thread table goes
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pb, std::size_t cb) {
  std::string sWant;
  // at most 2056 / 7 keys, so that the buffer never fills and no key is refused
  for (std::size_t i = 0; i + 5 <= cb && i < 5 * 256; i += 5) {
    const USHORT fs = static_cast<USHORT>(pb[i] | pb[i + 1] << 8);
    const UCHAR ch = pb[i + 2];
    const USHORT vkey = static_cast<USHORT>(pb[i + 3] | pb[i + 4] << 8);
    if (Filter(fs, ch, vkey) != 0) std::abort();
    sWant += Sent(fs, ch, vkey);
  }
  if (ThdPutChar(chEnd) != 0) std::abort();
  sWant += chEnd;

  std::string sGot;
  const auto tEnd = std::chrono::steady_clock::now() + kHang;
  while (sGot.size() < sWant.size()) {
    if (std::chrono::steady_clock::now() > tEnd) std::abort();  // the port writer hangs
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    sGot += memline::takeWritten();
  }
  if (sGot != sWant) std::abort();
  return 0;
}
