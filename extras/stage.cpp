// The screen writer's stage: the map, the echo hand-off and the hex dump, and the blocks it cuts.
#include "extras/stage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "extras/bytemap.h"
#include "extras/hexdump.h"
#include "threads/threads.h"

static STAGESETUP setupNow;  // set by StageSet while no connection runs; read by the workers

// the echo: the port writer puts at iEchoIn, the screen writer takes at iEchoOut (both ever growing)
static char achEcho[STAGE_ECHO_SIZE];
static std::atomic<unsigned> iEchoIn{0};
static std::atomic<unsigned> iEchoOut{0};

// screen writer only: what the last input became, handed out LINE_WIDTH at a time from iOut on
static std::string strOut;
static std::size_t iOut;
static HexDump hexNow;
static _LINEINFO liBlock;  // the block handed out last

void StageSet(const STAGESETUP& setup) {
  setupNow = setup;
  const BOOL fAny = setup.flIMap != 0 || setup.fEcho || setup.fHex;
  pfnThdStageHook = fAny ? StageNext : nullptr;
}

// The input's bytes through the map, and the dump, onto strOut.
static void Stage(const CHAR* pch, std::size_t cch) {
  char achMapped[LINE_WIDTH * MAP_GROWTH];
  std::size_t cchMapped = 0;
  for (std::size_t i = 0; i < cch; ++i) cchMapped += MapByte(setupNow.flIMap, pch[i], achMapped + cchMapped);
  if (setupNow.fHex) hexNow.feed(std::string_view(achMapped, cchMapped), &strOut);
  else strOut.append(achMapped, cchMapped);
}

const _LINEINFO* StageNext(BOOL fFresh, const _LINEINFO* pliRead, BOOL* pfTook) {
  if (fFresh) {
    strOut.clear();
    strOut.reserve(HexFeedBound(LINE_WIDTH * MAP_GROWTH));
    iOut = 0;
    hexNow.reset();
  }
  *pfTook = FALSE;
  if (iOut == strOut.size()) {
    // new input only once the last is handed out, so that one input's text is all that is held
    strOut.clear();
    iOut = 0;
    const unsigned iIn = iEchoIn;
    const unsigned iFrom = iEchoOut;
    if (iIn != iFrom) {
      // what was typed goes first: a busy line always has the next read ready
      CHAR ach[LINE_WIDTH];
      const unsigned cch = std::min<unsigned>(iIn - iFrom, LINE_WIDTH);
      for (unsigned k = 0; k < cch; ++k) ach[k] = achEcho[(iFrom + k) % STAGE_ECHO_SIZE];
      iEchoOut = iFrom + cch;
      Stage(ach, cch);
    } else if (pliRead != nullptr) {
      Stage(pliRead->szText, pliRead->cch);
      *pfTook = TRUE;
    }
  }
  const std::size_t cch = std::min<std::size_t>(strOut.size() - iOut, LINE_WIDTH);
  std::memcpy(liBlock.szText, strOut.data() + iOut, cch);
  liBlock.cch = static_cast<USHORT>(cch);
  iOut += cch;
  return &liBlock;
}

void StageEcho(CHAR ch) {
  if (!setupNow.fEcho) return;
  const unsigned iIn = iEchoIn;
  if (iIn - iEchoOut >= STAGE_ECHO_SIZE) return;  // the screen writer is held: this byte is not shown
  achEcho[iIn % STAGE_ECHO_SIZE] = ch;
  iEchoIn = iIn + 1;
  ThdStageReady();
}
