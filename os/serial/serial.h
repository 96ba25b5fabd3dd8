// The serial device calls: open, read, write, close and the asynchronous-port I/O controls.
// Owned by os/ (serial.cpp over the device table of serialdev.h); called by comport only.
// Thread-safe: a read, a write and a control call may run on one handle at once, and DosClose from
// another thread releases a read or write that is waiting (it then returns ERROR_INTERRUPT).
#pragma once

#include "os/os2def.h"

typedef HFILE* PHFILE;

// Status codes, as the layer reports Linux errors (errno):
//   EACCES, EPERM            -> ERROR_ACCESS_DENIED      (no permission: not in the dialout group)
//   ENOENT                   -> ERROR_FILE_NOT_FOUND     (no such device)
//   ENOTDIR, ENAMETOOLONG, ELOOP -> ERROR_PATH_NOT_FOUND
//   EMFILE, ENFILE           -> ERROR_TOO_MANY_OPEN_FILES
//   EBUSY                    -> ERROR_DEVICE_IN_USE      (another program holds the device's lock)
//   EIO, ENXIO, ENODEV, hang-up -> ERROR_NOT_READY       (the device has gone away, e.g. unplugged)
//   EINVAL, ERANGE           -> ERROR_INVALID_PARAMETER  (a setting the driver refuses or alters)
//   ENOTTY                   -> ERROR_INVALID_FUNCTION   (not a terminal, or a call it does not know)
//   ENOMEM                   -> ERROR_NOT_ENOUGH_MEMORY
//   a call released by DosClose -> ERROR_INTERRUPT; an unknown or closed handle -> ERROR_INVALID_HANDLE;
//   anything else            -> ERROR_GEN_FAILURE.

// Open flags and mode: the layer opens existing devices read/write and never creates a file.
#define OPEN_ACTION_FAIL_IF_NEW    0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS 0x0001
#define OPEN_ACCESS_READWRITE      0x0002
#define OPEN_SHARE_DENYNONE        0x0040
#define FILE_EXISTED               0x0001

// The port name: "comN" is /dev/ttyS(N-1) (N 1-9), "usbN" /dev/ttyUSBN, "acmN" /dev/ttyACMN,
// "amaN" /dev/ttyAMAN (N 0-9; letters in any case); the empty name is the device given for the run
// (setRunDevice in serialdev.h), if any; any other name is a path from the current directory;
// "tcp://HOST:PORT" and "rfc2217://HOST:PORT" are network ports (os/serial/netport.h), whose connect
// a thread that may wait has made ahead (netConnect).
// Anything that is not a terminal is refused with ERROR_INVALID_FUNCTION, a device that another
// program holds locked with ERROR_DEVICE_IN_USE; an open handle keeps the device locked.
USHORT DosOpen(PCSZ pszFname, PHFILE phfOpen, PUSHORT pusAction, ULONG ulFSize, USHORT usAttr,
               USHORT fsOpenFlags, USHORT fsOpenMode, ULONG ulReserved);
// Reads what has arrived, up to cbBuf bytes, as the device control block's read time-out says. One
// device read takes all the driver holds into the port's buffer, and later reads are served from it
// until it is empty; DEV_FLUSHINPUT and DosClose drop what it holds. While the line is busy (its device
// reads bring bytes less than a settle time apart, InputBuffer::kSettleMs), a read that finds the driver
// empty lets the line run that long before it looks (DosClose ends the settle at once); the first byte
// after a quiet spell is read as soon as it comes.
USHORT DosRead(HFILE hf, PVOID pvBuf, USHORT cbBuf, PUSHORT pcbBytesRead);
// Waits as DosRead does, but takes nothing: returns once bytes wait in the port's buffer (an empty one
// is refilled by one device read), so that the next DosRead hands them out at once. NO_ERROR when
// bytes wait or the read time-out passed; otherwise what DosRead would have returned.
USHORT DosWaitRead(HFILE hf);
// TRUE while a DosRead or DosWaitRead on hf waits for the device (the driver had nothing, or a busy line
// is let run a little before the next read): the bytes it brings are a wake-up away, not microseconds.
BOOL DosReadAwaitsDevice(HFILE hf);
// TRUE while the port's buffer holds bytes no DosRead has taken yet.
BOOL DosReadBuffered(HFILE hf);
// Writes, waiting while flow control holds the line, at most the write time-out (then short count).
USHORT DosWrite(HFILE hf, const void* pvBuf, USHORT cbBuf, PUSHORT pcbBytesWritten);
// Releases waiting calls, waits until they have left, then closes; the handle number is not reused.
USHORT DosClose(HFILE hf);
// Data packet, parameter packet, function, category, handle.
USHORT DosDevIOCtl(PVOID pData, PVOID pParms, USHORT usFunction, USHORT usCategory, HFILE hDev);

#define IOCTL_ASYNC          0x01
#define ASYNC_SETBAUDRATE    0x41  // parameter: ULONG bits per second (any rate the driver takes)
#define ASYNC_SETLINECTRL    0x42  // parameter: LINECONTROL
#define ASYNC_SETBREAKOFF    0x45  // data: USHORT COM error word (read, not cleared)
#define ASYNC_SETBREAKON     0x4B  // data: USHORT COM error word (read, not cleared)
#define ASYNC_SETDCBINFO     0x53  // parameter: DCBINFO
#define ASYNC_GETCOMMERROR   0x6D  // data: USHORT COM error word, cleared by the fetch
#define ASYNC_GETDCBINFO     0x73  // data: DCBINFO

#define IOCTL_GENERAL        0x0B
#define DEV_FLUSHINPUT       0x01  // parameter: BYTE 0; data: BYTE
#define DEV_FLUSHOUTPUT      0x02  // parameter: BYTE 0; data: BYTE

// COM error word bits, from the driver's counters as they changed since the last fetch.
#define CE_RXOVER            0x0001  // receive queue overrun (the driver's buffer was full)
#define CE_OVERRUN           0x0002  // receive hardware overrun
#define CE_RXPARITY          0x0004  // parity error
#define CE_FRAME             0x0008  // framing error

struct LINECONTROL {
  BYTE bDataBits;    // 5 to 8
  BYTE bParity;      // 0 none, 1 odd, 2 even, 3 mark, 4 space
  BYTE bStopBits;    // 0 one, 1 one and a half (5 data bits only), 2 two (6 to 8 data bits)
  BYTE fTransBreak;
};

struct DCBINFO {
  USHORT usWriteTimeout;         // hundredths of a second
  USHORT usReadTimeout;          // hundredths of a second
  BYTE fbCtlHndShake;            // MODE_DTR_* and the output handshakes below
  BYTE fbFlowReplace;            // MODE_AUTO_* and MODE_RTS_*
  BYTE fbTimeout;                // MODE_*_TIMEOUT
  BYTE bErrorReplacementChar;
  BYTE bBreakReplacementChar;
  BYTE bXONChar;
  BYTE bXOFFChar;
};

// fbCtlHndShake. DCD output handshake and DSR input sensitivity are kept in the block but not served:
// Linux has neither.
#define MODE_DTR_MASK        0x03  // 0 DTR off; any other mode holds DTR on
#define MODE_DTR_CONTROL     0x01
#define MODE_CTS_HANDSHAKE   0x08  // output paced by CTS (CRTSCTS, which also drives RTS for input)
#define MODE_DSR_HANDSHAKE   0x10  // output paced by DSR, on devices that report modem lines
#define MODE_DCD_HANDSHAKE   0x20
#define MODE_DSR_SENSITIVITY 0x40
// fbFlowReplace.
#define MODE_AUTO_TRANSMIT   0x01  // stop sending on XOFF, resume on XON (IXON)
#define MODE_AUTO_RECEIVE    0x02  // send XOFF and XON as the input fills and drains (IXOFF)
#define MODE_RTS_MASK        0xC0  // 0 RTS off; any other mode holds RTS on
#define MODE_RTS_CONTROL     0x40
// fbTimeout. Normal read processing is served as wait-for-something.
#define MODE_NO_WRITE_TIMEOUT 0x01
#define MODE_READ_TIMEOUT_MASK 0x06
#define MODE_NORMAL_TIMEOUT  0x02
#define MODE_WAIT_READ_TIMEOUT 0x04  // return as soon as any byte is there; wait for the first at most the time-out
#define MODE_NOWAIT_TIMEOUT  0x06
