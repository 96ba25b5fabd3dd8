// A name lookup that glibc cannot take back once it has begun, against a name server that never
// answers: on 127.0.0.1 in a network and mount namespace of the test's own (unshare -rmn), whose
// /etc/resolv.conf names it. The test runs itself again in there; nothing leaves the namespace.
#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "os/serial/netport.h"
#include "tests/support/scratchdir.h"

extern char** environ;

namespace {

constexpr char kInside[] = "LINKORA_LOOKUP_INSIDE";  // set for the run inside the namespace
constexpr int kSkip = 77;                              // the inside run could not set its namespace up
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
constexpr bool kThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool kThreadSanitizer = false;
#endif

// Inside: loopback up, and /etc/resolv.conf naming a server there; why not, or "".
std::string SetUpInside(const std::string& resolvConf) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq ifr{};
  std::strcpy(ifr.ifr_name, "lo");
  const bool fUp = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP, true) &&
                   ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  if (fd >= 0) ::close(fd);
  if (!fUp) return std::string("loopback: ") + std::strerror(errno);
  std::ofstream(resolvConf) << "nameserver 127.0.0.1\n";
  if (::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
    return std::string("resolv.conf: ") + std::strerror(errno);
  return "";
}

// Runs this test again inside a namespace of its own: its exit status, -1 when it did not end in ms.
int RunInside(int ms) {
  char szSelf[4096] = {};
  if (::readlink("/proc/self/exe", szSelf, sizeof szSelf - 1) <= 0) return kSkip;
  const std::string self = szSelf;  // this binary: unshare's own /proc/self/exe is unshare
  const std::string filter = "--gtest_filter=" + std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) +
                             "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::vector<std::string> args = {"unshare", "-rmn", "--", self, filter};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {std::string(kInside) + "=1", "RES_OPTIONS=timeout:30 attempts:1"};
  for (char** pp = environ; *pp; ++pp) env.emplace_back(*pp);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "unshare", nullptr, nullptr, argv.data(), envp.data()) != 0) return kSkip;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The program's end, or Close Port, during a lookup the server never answers: the connect ends at
// once with the cancel, and leaves the lookup to glibc, which has begun it and cannot take it back.
TEST(NetLookup, CancelEndsALookupThatHasBegun) {
  if (kThreadSanitizer)
    GTEST_SKIP() << "ThreadSanitizer cannot follow the lookup threads glibc starts itself (getaddrinfo_a)";
  if (std::getenv(kInside) == nullptr) {
    const int status = RunInside(15000);
    if (status == kSkip) GTEST_SKIP() << "needs unshare -rmn (a user, mount and network namespace)";
    EXPECT_NE(status, -1) << "the cancel waited for the lookup";
    EXPECT_EQ(status, 0);
    return;
  }
  const support::ScratchDir dir;
  const std::string why = SetUpInside((dir.path() / "resolv.conf").string());
  if (!why.empty()) {
    std::fprintf(stderr, "no namespace to test in: %s\n", why.c_str());
    std::_Exit(kSkip);
  }
  // the name server: it takes the questions and never answers
  const int server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(53);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << std::strerror(errno);

  int r = 0;
  const unsigned cCancels = os::serial::netCancelCount();
  std::thread connect([&] { r = os::serial::netConnect("tcp://nothere.test:4001", 60000, cCancels); });
  pollfd pfd{server, POLLIN, 0};
  EXPECT_EQ(::poll(&pfd, 1, 10000), 1) << "no question reached the name server";  // glibc's now
  os::serial::netCancelConnects();
  connect.join();
  EXPECT_EQ(r, -ECANCELED);
  ::close(server);
}

}  // namespace
