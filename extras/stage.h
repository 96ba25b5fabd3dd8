// What the screen writer takes in when --imap, --echo or --hex ask for more than the received bytes:
// each read through the map, the bytes the port writer sent (--echo) through the same map, and with
// --hex the dump of both. Owned by extras; the window thread sets it up while no connection runs, the
// screen writer pulls its blocks (StageNext, as pfnThdStageHook), the port writer hands it echo.
#pragma once

#include "os/os2def.h"
#include "ring/circleq.h"

// Bytes of echo that may wait for the screen writer; more are not shown (the line may be held by a
// full ring while typing goes on).
#define STAGE_ECHO_SIZE 4096

struct STAGESETUP {
  unsigned flIMap = 0;  // MapByte's map on received (and echoed) bytes
  BOOL fEcho = FALSE;
  BOOL fHex = FALSE;
};

// Window thread, while no connection runs: the stage as setup asks, installed as the screen writer's
// stage, or none (pfnThdStageHook nullptr) when setup asks for nothing.
void StageSet(const STAGESETUP& setup);
// Screen writer: the next block for line assembly (cch 0: nothing now), the stage's own until the next
// call. fFresh starts a connection (empty line, dump offset 0). pliRead, when not nullptr, is a read
// the stage may take whole; *pfTook TRUE when it took it.
const _LINEINFO* StageNext(BOOL fFresh, const _LINEINFO* pliRead, BOOL* pfTook);
// Port writer: ch went out on the line; with --echo it is shown as though received.
void StageEcho(CHAR ch);
