// The registry of the program's own resources (module handle 0).
#include "os/win/pmres.h"

namespace {
// written once at start-up, before any frame or dialog is built; read on the window thread
const RESOURCE* gResources = nullptr;
USHORT gcResources = 0;
}  // namespace

namespace os {

void registerResources(const RESOURCE* aResources, USHORT cResources) {
  gResources = aResources;
  gcResources = cResources;
}

const void* findResource(USHORT type, USHORT id) {
  for (USHORT i = 0; i < gcResources; ++i) {
    if (gResources[i].type == type && gResources[i].id == id) return gResources[i].pData;
  }
  return nullptr;
}

}  // namespace os
