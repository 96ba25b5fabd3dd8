// The serial port: one open port, its device control block and the last COM error word.
#include "port/comport.h"

#include <atomic>

#include "os/serial/serial.h"

// set by ComInit and given up by ComClose (window thread); read by the port reader and writer
static std::atomic<HFILE> hPort{0};
// window thread only: ComInit reads, changes and writes back the block
static DCBINFO dcbinfo;
// window thread only: ComInit fills it; fTransBreak stays 0
static LINECONTROL lnctlBuf;
// written by ComRead, read by ComError (both on the port reader); survives a close
static std::atomic<USHORT> usErrWord{0};

// The status of every call while no port is open: no device is touched.
#define COM_NOT_OPEN ERROR_INVALID_HANDLE

USHORT ComInit(_COM comTerm) {
  HFILE hOpened = 0;
  USHORT usAction = 0;
  USHORT rc = DosOpen(comTerm.szPort, &hOpened, &usAction, 0L, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                      OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, 0L);
  if (rc) return rc;
  hPort = hOpened;

  ULONG ulBaud = comTerm.usBaud;
  rc = DosDevIOCtl(nullptr, &ulBaud, ASYNC_SETBAUDRATE, IOCTL_ASYNC, hOpened);
  if (rc) return rc;

  lnctlBuf.bDataBits = comTerm.bData;
  lnctlBuf.bParity = comTerm.bParity;
  lnctlBuf.bStopBits = static_cast<BYTE>(comTerm.bStop - 20);
  rc = DosDevIOCtl(nullptr, &lnctlBuf, ASYNC_SETLINECTRL, IOCTL_ASYNC, hOpened);
  if (rc) return rc;

  rc = DosDevIOCtl(&dcbinfo, nullptr, ASYNC_GETDCBINFO, IOCTL_ASYNC, hOpened);
  if (rc) return rc;

  // hardware handshaking: DTR and RTS on, output paced by CTS and DSR, input only while DSR is on
  const BYTE bHardware = MODE_CTS_HANDSHAKE | MODE_DSR_HANDSHAKE | MODE_DSR_SENSITIVITY;
  dcbinfo.fbCtlHndShake &= static_cast<BYTE>(~(MODE_DTR_MASK | bHardware | MODE_DCD_HANDSHAKE));
  dcbinfo.fbFlowReplace &= static_cast<BYTE>(~(MODE_AUTO_TRANSMIT | MODE_AUTO_RECEIVE | MODE_RTS_MASK));
  if (comTerm.fHardware) {
    dcbinfo.fbCtlHndShake |= MODE_DTR_CONTROL | bHardware;
    dcbinfo.fbFlowReplace |= MODE_RTS_CONTROL;
  }
  if (comTerm.fSoftware) dcbinfo.fbFlowReplace |= MODE_AUTO_TRANSMIT | MODE_AUTO_RECEIVE;
  dcbinfo.fbTimeout = static_cast<BYTE>((dcbinfo.fbTimeout & ~MODE_READ_TIMEOUT_MASK) | MODE_WAIT_READ_TIMEOUT);
  dcbinfo.usReadTimeout = 0xFFFF;

  rc = DosDevIOCtl(nullptr, &dcbinfo, ASYNC_SETDCBINFO, IOCTL_ASYNC, hOpened);
  if (rc) return rc;

  return ComFlush();
}

static USHORT FlushQueue(HFILE hf, USHORT usFunction) {
  BYTE bCommand = 0;
  BYTE bData = 0;
  return DosDevIOCtl(&bData, &bCommand, usFunction, IOCTL_GENERAL, hf);
}

USHORT ComFlush() {
  const HFILE hf = hPort;
  if (hf == 0) return COM_NOT_OPEN;
  USHORT rc = FlushQueue(hf, DEV_FLUSHINPUT);
  if (rc) return rc;
  return FlushQueue(hf, DEV_FLUSHOUTPUT);
}

USHORT ComRead(_LINEINFO* pli) {
  const HFILE hf = hPort;
  if (hf == 0) return COM_NOT_OPEN;
  USHORT rc = DosRead(hf, pli->szText, LINE_WIDTH, &pli->cch);
  if (rc) return rc;
  USHORT usWord = 0;
  rc = DosDevIOCtl(&usWord, nullptr, ASYNC_GETCOMMERROR, IOCTL_ASYNC, hf);
  if (rc) return rc;
  usErrWord = usWord;
  return usWord;
}

USHORT ComWaitInput() {
  const HFILE hf = hPort;
  if (hf == 0) return COM_NOT_OPEN;
  return DosWaitRead(hf);
}

BOOL ComInputBuffered() {
  const HFILE hf = hPort;
  return hf != 0 && DosReadBuffered(hf);
}

BOOL ComAwaitingDevice() {
  const HFILE hf = hPort;
  return hf != 0 && DosReadAwaitsDevice(hf);
}

USHORT ComWrite(CHAR ch) {
  const HFILE hf = hPort;
  if (hf == 0) return COM_NOT_OPEN;
  USHORT cbWritten = 0;
  const USHORT rc = DosWrite(hf, &ch, 1, &cbWritten);
  if (rc) return rc;
  // the write time-out ran out with the line still held: the character did not go, and the user is told
  return cbWritten == 1 ? NO_ERROR : ERROR_WRITE_FAULT;
}

USHORT ComClose() {
  const HFILE hf = hPort;
  if (hf == 0) return COM_NOT_OPEN;
  USHORT rc = ComFlush();
  // whatever the flush says, the port is let go: a kept handle leaves the waiting calls waiting (up to
  // the read time-out) and leaks when the next open overwrites it
  hPort = 0;
  const USHORT rcClose = DosClose(hf);
  return rc ? rc : rcClose;
}

static USHORT SetBreak(USHORT usFunction) {
  const HFILE hf = hPort;
  if (hf == 0) return COM_NOT_OPEN;
  USHORT usComErr = 0;  // the device's copy of the error word; usErrWord keeps the last read's
  return DosDevIOCtl(&usComErr, nullptr, usFunction, IOCTL_ASYNC, hf);
}

USHORT ComBreak() { return SetBreak(ASYNC_SETBREAKON); }

USHORT ComUnbreak() { return SetBreak(ASYNC_SETBREAKOFF); }

USHORT ComError() { return usErrWord; }

BOOL ComIsOpen() { return hPort != 0; }
