// Any stream a server may send through the telnet filter, whole and cut into pieces: the data, the
// answers and the subnegotiations are the same however it is cut; the filter never gives out more
// than it took; and the data, escaped again and filtered by a fresh filter, comes back unchanged.
// Input: one byte that seeds where the cuts fall, then the stream.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/serial/telnet.h"

namespace {

using os::serial::Telnet;
namespace telnet = os::serial::telnet;

struct Result {
  std::string data;
  std::string replies;
  std::string subs;  // each: option, length, payload
};

void onSub(void* pContext, std::uint8_t bOption, const std::uint8_t* pb, std::size_t cb) {
  if (cb > Telnet::kMaxSub) std::abort();
  std::string& subs = static_cast<Result*>(pContext)->subs;
  subs += static_cast<char>(bOption);
  subs += static_cast<char>(cb);
  subs.append(reinterpret_cast<const char*>(pb), cb);
}

// Seed 0 feeds the stream whole; any other cuts it into pieces of 1 to 16 bytes.
Result run(const std::uint8_t* pb, std::size_t cb, std::uint8_t bSeed) {
  Result result;
  Telnet filter(onSub, &result);
  filter.start();
  std::uint32_t state = bSeed * 2654435761u + 1;
  for (std::size_t i = 0; i < cb;) {
    state = state * 1103515245u + 12345u;
    const std::size_t cbPiece = bSeed == 0 ? cb : 1 + (state >> 16) % 16;
    const std::size_t n = cbPiece < cb - i ? cbPiece : cb - i;
    std::vector<std::uint8_t> piece(pb + i, pb + i + n);
    const std::size_t cbData = filter.filter(piece.data(), piece.size());
    if (cbData > n) std::abort();
    result.data.append(reinterpret_cast<const char*>(piece.data()), cbData);
    i += n;
  }
  result.replies = filter.replies();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pb, std::size_t cb) {
  if (cb < 1) return 0;
  const std::uint8_t bSeed = pb[0] == 0 ? 1 : pb[0];
  const Result whole = run(pb + 1, cb - 1, 0);
  const Result cut = run(pb + 1, cb - 1, bSeed);
  if (whole.data != cut.data || whole.replies != cut.replies || whole.subs != cut.subs) std::abort();
  // what we send, as the far end sees it: the data escaped (BINARY agreed), undone by a filter of its own
  Telnet sender;
  sender.start();
  std::uint8_t abAgree[] = {telnet::IAC, telnet::DO, telnet::BINARY};
  sender.filter(abAgree, sizeof abAgree);
  std::string wire;
  sender.escape(reinterpret_cast<const std::uint8_t*>(whole.data.data()), whole.data.size(), &wire);
  Telnet receiver;
  const std::size_t cbBack = receiver.filter(reinterpret_cast<std::uint8_t*>(wire.data()), wire.size());
  if (cbBack != whole.data.size() || wire.compare(0, cbBack, whole.data) != 0) std::abort();
  return 0;
}
