/*
 * Logs every message recordProc gets, then passes it to default handling.
 */
#include "wintest.h"

namespace wintest {

std::vector<Sent> sent;
void (*onSent)(const Sent&) = nullptr;

MRESULT recordProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const Sent s{hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2)};
  sent.push_back(s);
  // The hook gets the local copy, so it may clear or grow sent.
  if (onSent) onSent(s);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

std::vector<Sent> sentOf(ULONG msg) {
  std::vector<Sent> out;
  for (const Sent& s : sent)
    if (s.msg == msg) out.push_back(s);
  return out;
}

}  // namespace wintest
