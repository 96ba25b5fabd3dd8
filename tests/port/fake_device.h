// A device for comport tests: the real tty underneath, with calls counted and faults put in by knobs.
#pragma once

#include <atomic>
#include <mutex>

#include "os/serial/serialdev.h"

struct FakeDevice {
  std::atomic<int> cCalls{0};         // every call made on the device
  std::atomic<int> cCounterCalls{0};
  std::atomic<int> cReads{0};
  std::atomic<int> cCloses{0};
  std::atomic<int> rSetRate{0};       // nonzero (-errno): setRate answers this instead of the tty
  std::atomic<int> rFlush{0};         // the same for flush
  std::atomic<int> rCounters{0};      // the same for counters
  std::atomic<int> iDsr{-1};          // 0 or 1: DSR as the device reports it; -1: the tty answers
  std::atomic<int> iModemLines{-1};   // MODEM_* bits the device reports on; -1: the tty answers
  std::atomic<int> cModemCalls{0};    // modemLines calls made
  std::atomic<int> msWaitCap{-1};     // every wait is cut to this, so a test need not sit out 655 s
  std::atomic<int> msLastReadWait{0}; // the time-out the last read's wait was asked for
  std::atomic<int> cSettles{0};       // a busy line's settles begun (a wait for nothing of at most kSettleMs)
  std::atomic<bool> fSettling{false}; // a settle is under way
  std::atomic<int> msSettleHold{-1};  // every settle is held this long (-1: as asked), so a close is seen to end it
  // nonzero (-errno): the next settle waits until bytes have come and then answers this, as a line that
  // hangs up right behind its last bytes (a socket reset with data still unread)
  std::atomic<int> rSettleHangUp{0};
  std::atomic<int> aiLastLine[3]{-1, -1, -1};  // data bits, parity, stop code of the last setLine
  std::mutex lock;                    // guards counts and control
  os::serial::Counters counts{};      // the line-error counts the device reports
  os::serial::Control control{};      // what the last setControl asked for
};

// Resets the knobs and puts the device behind DosOpen; the tty comes back with os::serial::setDevice(nullptr).
FakeDevice& useFakeDevice();
