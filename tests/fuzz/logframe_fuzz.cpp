// Any reads in any batches, stamped or not: the log's text holds every byte as read, in order; each
// stamp stands where a line begins (the file's start or after a line feed) and nowhere else, one for
// every line that has a byte; a line open at a batch's end goes on in the next without a stamp; and
// the count of received bytes from any offset leaves out exactly the stamps.
// Input: a flag byte (bit 0: --timestamps), then reads as [length][bytes], a length's top bit ending
// the batch after that read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "extras/logframe.h"
#include "os/dos/logfile.h"

namespace {
constexpr std::size_t kStamp = os::kStampChars + 1;  // a stamp and its space
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pb, std::size_t cb) {
  if (cb == 0) return 0;
  const bool fTimestamps = pb[0] & 1;
  LogComposer composer(fTimestamps);
  std::string sRead;  // every byte handed over, in order
  std::string sText;  // the file's text, batch after batch
  bool fLineStart = true;
  std::vector<char> batch, out;
  std::vector<std::size_t> aStamps;
  std::uint64_t cbBatch = 0;
  std::int64_t msArrival = 1798761600000;  // a fixed time, a millisecond on for each read
  auto flush = [&] {
    if (LogFrameBytes(batch) != cbBatch) std::abort();
    composer.compose(batch, &out, &aStamps);
    const std::string text(out.begin(), out.end());
    // the stamps, where lines begin and only there
    std::string bare;
    std::size_t iStamp = 0;
    for (std::size_t i = 0; i < text.size();) {
      if (iStamp < aStamps.size() && aStamps[iStamp] == i) {
        if (!fTimestamps || !fLineStart || i + kStamp > text.size() || text[i + kStamp - 1] != ' ') std::abort();
        i += kStamp;
        ++iStamp;
        fLineStart = false;
        continue;
      }
      if (fTimestamps && fLineStart) std::abort();  // a line began without its stamp
      bare += text[i];
      fLineStart = text[i] == '\n';
      ++i;
    }
    if (iStamp != aStamps.size()) std::abort();
    // the bytes received from any offset: the text's bytes there, less the stamps'
    for (std::size_t from = 0; from <= text.size(); from += 1 + text.size() / 7) {
      std::uint64_t cbExpected = 0;
      for (std::size_t i = from; i < text.size(); ++i) {
        bool fInStamp = false;
        for (std::size_t off : aStamps) fInStamp = fInStamp || (i >= off && i < off + kStamp);
        cbExpected += fInStamp ? 0 : 1;
      }
      if (LogReceivedFrom(out, aStamps, from) != cbExpected) std::abort();
    }
    sText += bare;
    batch.clear();
    cbBatch = 0;
  };
  for (std::size_t i = 1; i < cb;) {
    const std::size_t cbRead = pb[i] & 0x7F;
    const bool fEndBatch = pb[i] & 0x80;
    ++i;
    const std::size_t n = cbRead < cb - i ? cbRead : cb - i;
    if (n > 0) {
      LogFrameAppend(&batch, msArrival++, reinterpret_cast<const char*>(pb + i), n);
      sRead.append(reinterpret_cast<const char*>(pb + i), n);
      cbBatch += n;
    }
    i += n;
    if (fEndBatch) flush();
  }
  flush();
  if (sText != sRead) std::abort();
  return 0;
}
