// A serial line in memory behind the device seam (os/serial/serialdev.h): the test feeds the bytes the engine
// will read, in read sizes it chooses, sees the bytes the engine wrote, and turns faults on and off.
// Used by the fault tests, the assembly fuzz target and the soak. One line at a time; feeding and
// inspection from the test thread, the device calls from the engine's threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace memline {

enum class Fault {
  None,
  Vanished,   // the device has gone: every call fails with EIO, waits report a hang-up
  SlowWrite,  // the device takes one byte a second
  CtsHeld,    // with CTS handshaking on, CTS never comes up: nothing can be written
  ReadEof,    // reads find the device readable and get 0 bytes, forever
  ReadNothing,  // the device says readable and then has nothing to give, forever
  LineErrors,   // every error-counter fetch finds a new parity and framing error
};

// Installs the line as the device of the next DosOpen (any port name opens it), empty and healthy.
void install();
// Removes it: the next DosOpen opens real terminals again.
void uninstall();

void setFault(Fault fault);
// A line whose writes give up after ms of waiting for room (-1, the default: when the engine says).
void setWriteTimeout(int ms);
// Bytes for the engine to read.
void feed(std::string_view bytes);
// The largest size of each read in turn, cycled (a 0 counts as 1); empty: as many as asked.
void setReadSizes(std::vector<std::size_t> acbRead);
// Bytes the engine wrote so far, taken out of the line.
std::string takeWritten();
// True once the engine, with everything fed handed out, has come back for more (a read that found
// nothing, or a wait for input): the reader has handed on the last block, which the screen writer may
// still be using up (ThdBlockPending).
bool drained();
// Opens minus closes of the device, and the number of reads and writes tried.
int openCount();
long readCalls();
long writeCalls();

}  // namespace memline
