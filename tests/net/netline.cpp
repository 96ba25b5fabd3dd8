#include "netline.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "os/serial/serialdev.h"
#include "port/comport.h"

namespace {

// How long a read may wait for bytes that should come: past it, the port is closed, which ends the
// wait (the test then fails on what it got).
constexpr auto kHang = std::chrono::seconds(5);

}  // namespace

void NetLine::TearDown() { ComClose(); }

_COM NetLine::settingsFor(const std::string& path) {
  os::serial::setRunDevice(path);
  _COM com = comDefault;
  com.szPort[0] = '\0';  // the empty name opens the run's device
  com.usBaud = 9600;
  com.bData = 8;
  com.bParity = 0;
  com.fSoftware = 0;
  return com;
}

std::string NetLine::readPort(std::size_t cb, unsigned short* pusErr) {
  std::mutex lock;
  std::condition_variable cv;
  bool fDone = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> guard(lock);
    if (!cv.wait_for(guard, kHang, [&] { return fDone; })) ComClose();
  });
  std::string got;
  while (got.size() < cb) {
    _LINEINFO li{};
    const USHORT rc = ComRead(&li);
    if (pusErr) *pusErr |= ComError();
    if (rc != NO_ERROR && li.cch == 0) break;
    got.append(li.szText, li.cch);
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    fDone = true;
  }
  cv.notify_all();
  watchdog.join();
  return got;
}

bool NetLine::writePort(const std::string& bytes) {
  for (char ch : bytes)
    if (ComWrite(ch) != NO_ERROR) return false;
  return true;
}
