// Append-only files and local time stamps, for the log of the line.
// Owned by os/; the log's own thread opens, writes and closes its file; any thread formats a stamp.
// Errors are errno values, returned as they are (0 is success).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

// Opens path for appending, creating it with mode 0644 (whatever the umask) when it is missing.
// The descriptor, or -errno.
int openAppend(const char* pszPath);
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
