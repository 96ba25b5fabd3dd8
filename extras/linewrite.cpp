// The sent line's map and echo, one character at a time as the port writer takes it.
#include "extras/linewrite.h"

#include "extras/bytemap.h"
#include "extras/stage.h"
#include "port/comport.h"
#include "threads/threads.h"

static unsigned flOMapNow;  // set by LineWriteSet while no connection runs; read by the port writer

void LineWriteSet(unsigned flOMap, BOOL fEcho) {
  flOMapNow = flOMap;
  pfnThdWriteHook = flOMap != 0 || fEcho ? LineWriteHook : nullptr;
}

USHORT LineWriteHook(CHAR ch) {
  char ab[MAP_GROWTH];
  const int cb = MapByte(flOMapNow, ch, ab);
  for (int i = 0; i < cb; ++i) {
    const USHORT rc = ComWrite(ab[i]);
    if (rc != NO_ERROR) return rc;
    StageEcho(ab[i]);
  }
  return NO_ERROR;
}
