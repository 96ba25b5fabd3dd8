// The reader's hook: every byte a read brought goes to the log, before line assembly, also those
// of a read that reported a line error; the status tells the link whether the device is gone.
#include "extras/linehook.h"

#include "extras/linelog.h"
#include "extras/reconnect.h"

void LineReadHook(USHORT rc, const _LINEINFO* pli) {
  if (pli->cch > 0) LogBytes(pli->szText, pli->cch);
  LinkRead(rc);
}
