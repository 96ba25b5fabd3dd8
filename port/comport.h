// The serial port: open and configure from the settings, read blocks, write characters, break, flush.
// Owned by comport (one port at a time); ThdInitialize/ThdTerminate/ThdDoBreak call it on the window
// thread, the port writer calls ComWrite and the port reader ComRead/ComError. Status 0 is success.
#pragma once

#include "os/os2def.h"
#include "port/comdef.h"
#include "ring/circleq.h"

// No call takes a lock: the handle is one atomic value, set by ComInit and cleared by ComClose, and the
// device layer lets a read, a write and a control call run on it at once. While no port is open every
// call but ComInit and ComError returns ERROR_INVALID_HANDLE and touches no device.

// Window thread (ThdInitialize): opens comTerm.szPort and sets rate, data bits, parity, stop bits and
// flow control, then flushes both queues. A failing step returns its code at once: a failed open leaves
// no port open, a later failure leaves the port open and partly configured until ComClose.
USHORT ComInit(_COM comTerm);
// Window thread (ComInit, ComClose): discards what waits in the input and the output queue; 0 or the
// first failure's code.
USHORT ComFlush();
// Port reader: waits for the first byte (ComClose releases the wait with ERROR_INTERRUPT; after the read
// time-out of about 11 minutes it returns 0 with cch 0), then reads what has come, up to LINE_WIDTH
// bytes, into pli's text and cch. Returns the device's code when the read failed, else the COM error
// word fetched (and so cleared) after the read: nonzero when line errors came with the bytes, which are
// in *pli all the same.
USHORT ComRead(_LINEINFO* pli);
// Port reader: waits as ComRead does for the first byte but takes nothing, so that the next ComRead
// returns at once. 0 when bytes wait or the read time-out passed, else the device's code (ComRead
// then fails the same way).
USHORT ComWaitInput();
// Any thread: TRUE while the port reader waits for the device in ComRead or ComWaitInput, so that the
// next block is a wake-up away rather than microseconds; FALSE while no port is open.
BOOL ComAwaitingDevice();
// Port reader: TRUE while bytes of the last device read wait in the port's buffer, so that the next
// ComRead hands them out at once.
BOOL ComInputBuffered();
// Port writer: writes one character, waiting while flow control holds the line until ComClose releases
// the wait or the write time-out (60 s) passes, which returns ERROR_WRITE_FAULT with the character
// unsent; 0 or the device's code.
USHORT ComWrite(CHAR ch);
// Window thread (ThdTerminate): flushes, then closes, releasing a waiting ComRead and ComWrite. The port
// is let go whatever the flush returns; the flush's failure is then the result.
USHORT ComClose();
// Window thread (ThdDoBreak): holds the line in the break state, and ends it; 0 or the device's code.
USHORT ComBreak();
USHORT ComUnbreak();
// Any thread: a port is open, also after a ComInit that failed past the open, until ComClose.
BOOL ComIsOpen();
// Port reader, after a failed ComRead: the COM error word the last ComRead fetched (0 after a clean
// read; a read that failed in the device fetches none). It survives ComClose.
USHORT ComError();
