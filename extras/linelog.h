// The log of the line: every received byte, as the port read it, appended to a file by a thread of
// its own, each line optionally led by its first byte's arrival time.
// Owned by linelog; the window thread starts, flushes and stops it; the port reader hands it bytes
// without ever waiting on the disk; a failure is reported once, on whichever thread met it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What could not be logged, for the one report of a failure; logging has stopped when it comes.
struct LOGFAILURE {
  std::string strFile;
  std::string strReason;
  std::uint64_t cbNotLogged;  // received bytes that are not in the file
};
typedef void (*PFNLOGFAILED)(const LOGFAILURE& failure);

// The most bytes that may wait for the log's thread; more than that and logging stops.
constexpr std::size_t LOG_HANDOFF_DEFAULT = 1 << 20;
// How long the log's thread gathers reads for one write, unless a quarter of the hand-off fills first.
constexpr int LOG_GATHER_MS_DEFAULT = 50;

// Opens (or creates, mode 0644) the file for appending and starts the log's thread. "" when logging
// runs, otherwise the reason it could not start. A FIFO that no one reads yet is opened by the log's
// thread, which waits there for a reader while the hand-off takes the bytes. pfnFailed is called once,
// from the log's thread or the port reader, when opening or writing fails or the hand-off overflows;
// logging has stopped then, and every byte received afterwards is counted for LogStop.
std::string LogStart(const std::string& strFile, bool fTimestamps, PFNLOGFAILED pfnFailed,
                     std::size_t cbHandOff = LOG_HANDOFF_DEFAULT, int msGather = LOG_GATHER_MS_DEFAULT);
// Port reader: hands over the bytes of one read, stamped with the time now; never waits on the disk.
void LogBytes(const char* pb, std::size_t cb);
// Any thread: asks the log's thread to write what waits now; returns without waiting for it.
void LogFlush();
// Writes out what waits, puts it on the disk, closes the file and ends the log's thread, waiting for
// it at most msWait (a thread held by a stalled disk is left to the end of the process); a FIFO that
// never got a reader is let go. Nothing is logged afterwards. Returns the count of received bytes
// that are not in the file (0 when the log holds every one).
std::uint64_t LogStop(int msWait);
// Whether the file can be logged to, as far as start-up can tell (its folder exists, a regular file
// can be made or appended to, a FIFO or device may be written): "" or the reason it cannot.
std::string LogCheck(const std::string& strFile);
