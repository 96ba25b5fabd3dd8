/*
 * A post to the bound queue wakes pump(), which drains the queue through handle(). Updates and
 * overflow reports both run the same catch-up: follow() copies finished ring lines into sLines_,
 * then the head moves and iNext_ is shifted to match. That index counts from the page's top, so
 * collecting must come before each head move and the shift right after it.
 */
#include "tests/threads/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ring/circleq.h"
#include "tests/support/lineinfo.h"
#include "threads/threads.h"

namespace harness {

Window::Window() : queue_(CMSG_QUEUE_DEFAULT) {
  // The flag keeps a wake-up that comes while no pump() is waiting; the notify alone would be
  // lost.
  queue_.setWakeup([this] {
    {
      std::lock_guard<std::mutex> guard(lock_);
      fWoken_ = true;
    }
    cv_.notify_one();
  });
  os::bindWindowQueue(kHwnd, &queue_);
}

Window::~Window() {
  os::unbindWindowQueue(kHwnd);
  queue_.setWakeup(nullptr);
}

void Window::open(const _COM& com) {
  QueInit();
  iNext_ = 0;
  ThdCaughtUp(fPaging);  // the screen is up to the emptied ring
  ThdInitialize(kHwnd, com);
}

void Window::pump(int msTimeout) {
  {
    std::unique_lock<std::mutex> guard(lock_);
    cv_.wait_for(guard, std::chrono::milliseconds(msTimeout), [this] { return fWoken_; });
    // Cleared before the drain, so a post arriving during it sets the flag again and the next
    // pump() returns at once.
    fWoken_ = false;
  }
  QMSG qmsg;
  while (queue_.take(qmsg)) handle(qmsg);
}

void Window::handle(const QMSG& qmsg) {
  if (qmsg.msg == WM_THDUPDATE) {
    ++cUpdates_;
    follow();
    const SHORT cMoved = QueUpdateHead(25, FALSE, fPaging);
    moveHead(cMoved);
    // a whole page moved: Page Mode, as the window turns it on
    if (cMoved == 25 && fPagingRule) {
      fPaging = true;
      ++cPageJumps_;
    }
    fNoUpdate = TRUE;
    ThdCaughtUp(fPaging);
    return;
  }
  if (qmsg.msg != WM_THDMESSAGE) return;
  const USHORT usCode = SHORT1FROMMP(qmsg.mp1);
  // acReports_ has four places, so higher codes go uncounted.
  if (usCode < 4) ++acReports_[usCode];
  if (usCode == THDMSG_READ) ausReadErrors_.push_back(SHORT1FROMMP(qmsg.mp2));
  if (usCode == THDMSG_OVERFLOW && fAnswerOverflow) answerOverflow();
}

// The head moves before ThdReset releases the screen writer, so it finds room.
void Window::answerOverflow() {
  follow();
  moveHead(QueUpdateHead(25, TRUE, fPaging));
  if (fPagingRule) fPaging = true;
  fNoUpdate = TRUE;
  ThdCaughtUp(fPaging);
  ThdReset();
}

static SHORT NewestViewLine() {
  const _LINEINFO* pliNewest = QueLastLine();
  for (SHORT k = 0; k < RING_LINES; ++k) {
    if (QueQuery(k) == pliNewest) return k;
  }
  return 0;
}

// Lines before the newest one are complete and no longer change; collect them before the head moves.
void Window::follow() {
  const SHORT iNewest = NewestViewLine();
  _LINEINFO li;
  for (; iNext_ < iNewest; ++iNext_) {
    support::CopyForDraw(iNext_, TRUE, &li);
    sLines_.append(li.szText, li.cch);
    sLines_ += '\n';
  }
}

// With iNext_ at 40, a move of 25 leaves 15, the same ring line; the floor of 0 keeps the index in
// view.
void Window::moveHead(SHORT n) { iNext_ = static_cast<SHORT>(std::max(0, iNext_ - n)); }

std::string Window::ringImage() {
  const SHORT iNewest = NewestViewLine();
  std::string image;
  _LINEINFO li;
  for (SHORT k = 0; k <= iNewest; ++k) {
    support::CopyForDraw(k, TRUE, &li);
    image.append(li.szText, li.cch);
    if (li.fComplete) image += '|';
  }
  return image;
}

std::size_t parseSize(const char* psz) {
  char* pszEnd = nullptr;
  // Decimal digits, then an optional suffix: "4K" gives 4 << 10 = 4096.
  std::size_t cb = std::strtoull(psz, &pszEnd, 10);
  if (*pszEnd == 'K' || *pszEnd == 'k') cb <<= 10;
  if (*pszEnd == 'M' || *pszEnd == 'm') cb <<= 20;
  return cb;
}

std::pair<std::string, std::string> NumberedLines(int n, const char* pszFormat, const char* pszEnd) {
  std::string sSent, sLines;
  for (int i = 0; i < n; ++i) {
    char sz[96];
    std::snprintf(sz, sizeof sz, pszFormat, i);
    sSent += std::string(sz) + pszEnd;
    sLines += std::string(sz) + "\n";
  }
  return {sSent, sLines};
}

}  // namespace harness
