// The port's input buffer: when a busy line is let run before the next device read, and when not.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "os/serial/inbuf.h"

using os::serial::DeviceOps;
using os::serial::InputBuffer;

namespace {

// A device whose every read brings one byte, or nothing (-EAGAIN) while gfEmpty.
bool gfEmpty = false;
long oneByte(int, void* pv, std::size_t) {
  if (gfEmpty) return -EAGAIN;
  std::memset(pv, 'x', 1);
  return 1;
}
// One whose every read brings 40 empty lines.
long fortyLines(int, void* pv, std::size_t) {
  std::memset(pv, '\n', 40);
  return 40;
}
DeviceOps deviceReading(long (*pfnRead)(int, void*, std::size_t)) {
  DeviceOps ops{};
  ops.read = pfnRead;
  return ops;
}

// Reads the buffer empty, as a reader does before it waits again.
void takeAll(InputBuffer& input, const DeviceOps& ops) {
  char ach[InputBuffer::kSize];
  while (input.read(ops, 0, ach, sizeof ach, true) > 0) {
  }
}

class InputBufferSettle : public ::testing::Test {
 protected:
  void SetUp() override { gfEmpty = false; }
  // Device reads that bring bytes a fifth of a millisecond apart, as a busy line's do (tried again
  // while the machine stalls this thread for longer than a settle between them).
  void makeBusy() {
    for (int i = 0; i < 100 && input.settleMs() == 0; ++i) readThenPause(ops);
    ASSERT_GT(input.settleMs(), 0) << "reads moments apart make a busy line";
  }
  // One device read, its bytes taken, then a fifth of a millisecond: a busy line's pace.
  void readThenPause(const DeviceOps& device) {
    ASSERT_GT(input.fill(device, 0, false), 0);
    takeAll(input, device);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }

  DeviceOps ops = deviceReading(oneByte);
  InputBuffer input;
};

TEST_F(InputBufferSettle, FirstReadOfAConnectionIsNotDelayed) {
  ASSERT_GT(input.fill(ops, 0, false), 0);
  takeAll(input, ops);
  EXPECT_EQ(input.settleMs(), 0);
}

TEST_F(InputBufferSettle, BusyLineSettlesAtMostTheSettleTime) {
  makeBusy();
  EXPECT_LE(input.settleMs(), InputBuffer::kSettleMs);
}

TEST_F(InputBufferSettle, BytesStillBufferedAreTakenWithoutASettle) {
  makeBusy();
  ASSERT_GT(input.fill(ops, 0, false), 0);
  EXPECT_EQ(input.settleMs(), 0);
}

// A line quiet for longer than a settle since its last bytes: its next byte is read as soon as it comes.
TEST_F(InputBufferSettle, LineQuietSinceItsLastBytesIsReadAtOnce) {
  makeBusy();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(input.settleMs(), 0);
}

TEST_F(InputBufferSettle, SettleThatBroughtNothingMakesTheLineQuiet) {
  makeBusy();
  input.settledEmpty();
  EXPECT_EQ(input.settleMs(), 0);
}

// A busy line whose next read brings 40 lines: at that pace a settle would gather far more lines than
// the screen writer runs ahead of the window, so the line is read as its bytes come.
TEST_F(InputBufferSettle, ManyShortLinesAreReadWithoutASettle) {
  makeBusy();
  readThenPause(deviceReading(fortyLines));
  EXPECT_EQ(input.settleMs(), 0);
}

TEST_F(InputBufferSettle, NewConnectionStartsQuiet) {
  makeBusy();
  input.clear();
  EXPECT_EQ(input.settleMs(), 0);
}

// The port's slot is used again by the next connection: its first read, however soon after the last
// connection's, is no sign of a busy line.
TEST_F(InputBufferSettle, NewConnectionsFirstReadIsNotTakenForABusyLine) {
  makeBusy();
  input.clear();
  ASSERT_GT(input.fill(ops, 0, false), 0);
  takeAll(input, ops);
  EXPECT_EQ(input.settleMs(), 0);
}

}  // namespace
