// Sending a file: a file dropped on the window, or --send FILE once the port has opened, goes to the
// line as it is, byte for byte, through the paste feeder (so --char-delay, --line-delay and Close Port
// apply, the port writer maps it by --omap as it maps every byte, and the title shows its progress).
// Owned by extras; the window thread only: the drop comes through the paste sink, the session tells
// each Open Port.
#pragma once

#include <cstdint>
#include <string>

#include "os/os2def.h"

// The largest file sent.
constexpr std::uint64_t SEND_MAX_BYTES = 64u << 20;

// The bytes of the file at pszPath into *pstrBytes: "" when they are there, else why the file is not
// sent ("is a directory", "is larger than 64 MiB", the reason it cannot be read).
std::string SendRead(const char* pszPath, std::string* pstrBytes);
// Sends the file at pszPath on the open line of hWndClient; a file that cannot be sent, or no open
// line, gets a box "Error sending file" that says why.
void SendFile(HWND hWndClient, const char* pszPath);
// --send: the file sent at the first Open Port that opens the line ("" none).
void SendAtOpen(const std::string& strPath);
// Window thread: Open Port opened the line of hWndClient.
void SendOpened(HWND hWndClient);
