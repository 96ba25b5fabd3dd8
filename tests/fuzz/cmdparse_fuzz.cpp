// Any command line (the input's NUL bytes end the words): CmdParse settles it one of three ways and
// says so as its contract does: help or version on out alone (0), one message and the hint on err
// alone (2), or nothing written and a record the window can use (CMD_GO_ON): --timestamps only
// with --log, a port name short enough for the settings, and CmdApply leaving the port terminated.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "extras/cmdline.h"

namespace {
constexpr std::size_t kMaxWords = 64;
const char kTryHelp[] = "Try 'linkora --help' for more information.\n";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // a PORT is looked for from the current directory: an empty one of the target's own
  static char szDir[] = "/tmp/linkora-fuzz-cmdparse-XXXXXX";
  if (mkdtemp(szDir) == nullptr || chdir(szDir) != 0) std::abort();
  std::atexit([] { rmdir(szDir); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pb, std::size_t cb) {
  std::vector<std::string> words{"linkora"};
  std::string word;
  for (std::size_t i = 0; i < cb && words.size() < kMaxWords; ++i) {
    if (pb[i] != '\0') {
      word += static_cast<char>(pb[i]);
      continue;
    }
    words.push_back(word);
    word.clear();
  }
  if (!word.empty() && words.size() < kMaxWords) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);

  CmdOptions opts;
  std::ostringstream out, err;
  const int rc = CmdParse(static_cast<int>(words.size()), argv.data(), &opts, out, err);
  const std::string sOut = out.str(), sErr = err.str();
  switch (rc) {
    case 0:
      if (sOut.empty() || !sErr.empty()) std::abort();
      break;
    case 2:
      // one message, then the hint
      if (!sOut.empty() || sErr.rfind("linkora: ", 0) != 0) std::abort();
      if (sErr.size() <= sizeof kTryHelp || sErr.compare(sErr.size() - (sizeof kTryHelp - 1), std::string::npos, kTryHelp) != 0)
        std::abort();
      if (std::count(sErr.begin(), sErr.end(), '\n') != 2) std::abort();
      break;
    case CMD_GO_ON: {
      if (!sOut.empty() || !sErr.empty()) std::abort();
      if (opts.fTimestamps && opts.log.empty()) std::abort();
      _COM com = comDefault;
      CmdApply(opts, &com);
      if (std::memchr(com.szPort, '\0', sizeof com.szPort) == nullptr) std::abort();
      break;
    }
    default:
      std::abort();
  }
  return 0;
}
