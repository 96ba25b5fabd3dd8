// Append-only files and local time stamps, for the log of the line.
// Owned by os/; the log's own thread opens, writes and closes its file (a first try at the open, that
// never waits, and the check at start-up are the caller's); any thread formats a stamp.
// Errors are errno values, returned as they are (0 is success).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

// Opens path for appending, creating it with mode 0644 (whatever the umask) when it is missing,
// without waiting: a FIFO that no one reads yet gives -ENXIO (openAppendWaiting then waits for its
// reader). The descriptor, whose writes block as usual, or -errno.
int openAppend(const char* pszPath);
// Whether what openAppend returned says that path is a FIFO no one reads yet.
bool waitsForReader(int rcOpen);
// Opens path for appending as it is, waiting as long as a FIFO has no reader. The descriptor, or -errno.
int openAppendWaiting(const char* pszPath);
// Lets an openAppendWaiting on the FIFO at path go on, by opening its read side without waiting:
// the descriptor to close once the waiting open has returned, or -errno (path is no FIFO, or gone).
int releaseWaitingOpen(const char* pszPath);
// Whether path can be appended to, as far as can be told without writing: a missing or regular file is
// opened as openAppend does (a missing one is made) and closed again; a FIFO, a device or a socket is
// not opened (a reader of a FIFO would see its end), only asked for write permission. 0 or errno.
int checkAppendable(const char* pszPath);
// A write into a pipe or socket whose reader has gone fails with EPIPE instead of ending the process.
void ignoreBrokenPipe();
// Puts what was written to fd on the disk; a file that keeps nothing (a pipe, a terminal) is no failure.
// 0 or errno.
int syncFile(int fd);
// Writes all of cb bytes, going on after short writes: the count written; *pErr is the errno that
// stopped it, 0 when everything went.
std::size_t writeAll(int fd, const void* pv, std::size_t cb, int* pErr);
void closeFile(int fd);
// The system's text for an errno value ("No space left on device").
std::string errorText(int err);

// A local time with milliseconds in ISO 8601, as 2026-12-23T22:35:23.123: kStampChars characters,
// no terminator.
constexpr std::size_t kStampChars = 23;
void formatLocalTime(std::int64_t msSinceEpoch, char* pch);

}  // namespace os
