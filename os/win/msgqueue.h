// The posted-message queue of a window thread, and WinPostMsg.
// Owned by os/; the window layer binds each window to its thread's queue; any thread posts.
// post/WinPostMsg are thread-safe; take/peek run on the queue's window thread.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "os/os2def.h"

struct POINTL {
  LONG x;
  LONG y;
};

struct QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  ULONG time;
  POINTL ptl;
  ULONG reserved;
};

#define WM_QUIT 0x002A

// The platform's default queue size, used when WinCreateMsgQueue is given 0.
#define CMSG_QUEUE_DEFAULT 10

namespace os {

class PostQueue {
 public:
  explicit PostQueue(std::size_t capacity);
  PostQueue(const PostQueue&) = delete;
  PostQueue& operator=(const PostQueue&) = delete;

  // Any thread. False when the queue is full. WM_QUIT is never refused: it is held as a flag
  // and comes out after the messages already queued, before those posted after it (a close must
  // not wait behind a stream of reports).
  bool post(const QMSG& qmsg);
  // Window thread. Takes the oldest message; false when none waits.
  bool take(QMSG& qmsg);
  bool peek(QMSG& qmsg) const;
  std::size_t size() const;
  std::size_t capacity() const { return slots_.size(); }
  // Posts turned away because the queue was full, since construction.
  std::size_t refused() const;

  // Called on the posting thread when the queue goes from empty to non-empty, and again by take()
  // while messages remain, so that exactly one wake-up is outstanding while anything waits
  // (nested event loops then go on draining the rest).
  void setWakeup(std::function<void()> wakeup);

 private:
  bool emptyLocked() const { return count_ == 0 && !quit_; }

  mutable std::mutex lock_;       // guards everything below
  std::vector<QMSG> slots_;       // fixed at construction: a ring of capacity messages
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  bool quit_ = false;
  std::size_t quitAhead_ = 0;     // messages queued before the quit, to come out first
  QMSG quitMsg_{};
  std::size_t refused_ = 0;
  bool wakePending_ = false;      // a wake-up has been delivered and not yet answered by take()
  std::function<void()> wakeup_;
};

// Posts to a window go to the queue bound to it; unbound windows refuse posts.
void bindWindowQueue(HWND hwnd, PostQueue* queue);
void unbindWindowQueue(HWND hwnd);

}  // namespace os

// Any thread: appends to the queue of hwnd's thread. FALSE when the queue is full or hwnd is unknown.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
