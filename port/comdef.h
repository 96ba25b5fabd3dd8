// The terminal settings record, as the port, the thread set and the shell share it.
// Owned by the shell's settings module (which keeps the live copy); passed by value below it.
// Plain data: no thread rules of its own.
#pragma once

#include "os/os2def.h"

struct _COM {
  CHAR szPort[5];     // device name, at most 4 characters and the terminator
  ULONG usBaud;       // bits per second; 32 bits so that 115200 and beyond are rates, not remainders
  BYTE bParity;       // 0 none, 1 odd, 2 even, 3 mark, 4 space
  BYTE bData;         // 5 to 8
  BYTE bStop;         // 20 one, 21 one and a half, 22 two stop bits
  USHORT fWrap;
  USHORT fSoftware;   // XON/XOFF both ways
  USHORT fHardware;   // DTR and RTS on, output paced by CTS and DSR
};

// The settings when there is no options file: the machine's first port at 9600, even parity, 7 data bits,
// one stop bit, wrap on, XON/XOFF. InitTerm copies it; the tests start from it.
inline constexpr _COM comDefault = {"com1", 9600, 2, 7, 20, 1, 1, 0};
