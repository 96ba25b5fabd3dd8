// Bounded posted-message queue with a single outstanding wake-up.
#include "os/win/msgqueue.h"

#include <chrono>
#include <map>

namespace os {

PostQueue::PostQueue(std::size_t capacity) : slots_(capacity) {}

bool PostQueue::post(const QMSG& qmsg) {
  bool wake = false;
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (qmsg.msg == WM_QUIT) {
      // The first quit fixes the place: with 3 messages waiting quitAhead_ becomes 3. A second
      // WM_QUIT before that one is taken replaces the message but keeps the place.
      if (!quit_) quitAhead_ = count_;
      quit_ = true;
      quitMsg_ = qmsg;
    } else {
      // A queue of capacity 0 stops here as well, so the modulo below never divides by zero.
      if (count_ == slots_.size()) {
        ++refused_;
        return false;
      }
      // With capacity 10, first_ 8 and count_ 3 the message lands in slot 11 % 10 = 1.
      slots_[(first_ + count_) % slots_.size()] = qmsg;
      ++count_;
    }
    wake = !wakePending_;
    wakePending_ = true;
    wakeup = wakeup_;
  }
  // outside the lock: the wake-up may post to another event queue
  if (wake && wakeup) wakeup();
  return true;
}

bool PostQueue::take(QMSG& qmsg) {
  bool wake = false;
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (quit_ && quitAhead_ == 0) {
      qmsg = quitMsg_;
      quit_ = false;
    } else if (count_ > 0) {
      qmsg = slots_[first_];
      first_ = (first_ + 1) % slots_.size();
      --count_;
      // With 3 messages, a quit, then 2 more, three takes bring this to 0, the fourth gives the
      // quit and the fifth goes on with the ring.
      if (quit_) --quitAhead_;
    } else {
      wakePending_ = false;
      return false;
    }
    wakePending_ = !emptyLocked();
    wake = wakePending_;
    wakeup = wakeup_;
  }
  if (wake && wakeup) wakeup();
  return true;
}

bool PostQueue::peek(QMSG& qmsg) const {
  std::lock_guard<std::mutex> guard(lock_);
  // The same choice as in take(), so that what is peeked is what the next take() hands out.
  if (quit_ && quitAhead_ == 0) {
    qmsg = quitMsg_;
    return true;
  }
  if (count_ > 0) {
    qmsg = slots_[first_];
    return true;
  }
  return false;
}

std::size_t PostQueue::size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_ + (quit_ ? 1 : 0);
}

std::size_t PostQueue::refused() const {
  std::lock_guard<std::mutex> guard(lock_);
  return refused_;
}

void PostQueue::setWakeup(std::function<void()> wakeup) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    wakeup_ = std::move(wakeup);
    // Messages may have been queued before there was a function to call, so a new one is called at
    // once for them.
    wake = !emptyLocked() && wakeup_;
    wakePending_ = wake;
  }
  if (wake) wakeup_();
}

namespace {

// guarded by gBindingsLock; the window thread binds, any thread looks up
std::mutex gBindingsLock;
std::map<HWND, PostQueue*> gBindings;

}  // namespace

void bindWindowQueue(HWND hwnd, PostQueue* queue) {
  std::lock_guard<std::mutex> guard(gBindingsLock);
  // Binding again replaces the old queue. The map does not own the queue, which must outlive its
  // binding.
  gBindings[hwnd] = queue;
}

void unbindWindowQueue(HWND hwnd) {
  std::lock_guard<std::mutex> guard(gBindingsLock);
  gBindings.erase(hwnd);
}

}  // namespace os

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  using namespace std::chrono;
  QMSG qmsg{hwnd, msg, mp1, mp2,
            static_cast<ULONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()),
            {0, 0}, 0};
  // Held across post(), so the window cannot be unbound while its queue is in use. The wake-up can
  // run under this lock, so it must not call WinPostMsg or bind windows itself.
  std::lock_guard<std::mutex> guard(os::gBindingsLock);
  auto it = os::gBindings.find(hwnd);
  if (it == os::gBindings.end()) return FALSE;
  return it->second->post(qmsg) ? TRUE : FALSE;
}
