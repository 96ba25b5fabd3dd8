// Any bytes as the options file: ReadOpts never overruns the port name, what it leaves always passes the
// combination rule (a rejected file, or a port word too long for the name, gives the box and then the
// defaults), and saving the result and reading it back gives the same settings.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/linkora.h"

static int cBoxes;  // fuzzer thread only: boxes ReadOpts asked for in this run

// Nothing can answer a modal box while fuzzing, so the shell's box is counted here instead of shown.
void ShowError(HWND, PCSZ pszText) {
  if (std::strcmp(pszText, "Invalid terminal setting") != 0) std::abort();
  ++cBoxes;
}

static bool SameSettings(const _COM& a, const _COM& b) {
  return std::strncmp(a.szPort, b.szPort, sizeof(a.szPort)) == 0 && a.usBaud == b.usBaud &&
         a.bParity == b.bParity && a.bData == b.bData && a.bStop == b.bStop && a.fWrap == b.fWrap &&
         a.fSoftware == b.fSoftware && a.fHardware == b.fHardware;
}

// ReadOpts runs once per process, on the all-zero record of program start; each run starts there too.
static void ReadFresh() {
  std::memset(&comTerm, 0, sizeof(comTerm));
  cBoxes = 0;
  ReadOpts(NULLHANDLE);
  if (std::memchr(comTerm.szPort, '\0', sizeof(comTerm.szPort)) == nullptr) std::abort();
  if (TermRejected(&comTerm)) std::abort();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char szDir[] = "/tmp/linkora-fuzz-opts-XXXXXX";
  if (mkdtemp(szDir) == nullptr || chdir(szDir) != 0) std::abort();
  std::atexit([] {
    std::remove(OPTS_FILE);
    rmdir(szDir);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pb, std::size_t cb) {
  FILE* pf = std::fopen(OPTS_FILE, "wb");
  if (pf == nullptr || std::fwrite(pb, 1, cb, pf) != cb || std::fclose(pf) != 0) std::abort();

  ReadFresh();
  if (cBoxes > 1) std::abort();
  if (cBoxes == 1) {
    _COM comRead = comTerm;
    InitTerm();
    if (!SameSettings(comRead, comTerm)) std::abort();  // after the box: the defaults, every field
  }

  // settings are never lost: what was read survives a save and the next start-up
  _COM comSaved = comTerm;
  if (WriteOpts() != 0) std::abort();
  ReadFresh();
  if (cBoxes != 0 || !SameSettings(comSaved, comTerm)) std::abort();
  return 0;
}
