// The network paths, the name lookup and the connect, and the connection kept for the next open.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <signal.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "os/serial/deadline.h"
#include "os/serial/netconnect.h"
#include "os/serial/netport.h"

namespace os::serial {
namespace {

constexpr char kTcp[] = "tcp://";
constexpr char kRfc2217[] = "rfc2217://";

// guarded by gParkLock: what the last netConnect brought, for the next open of its path
std::mutex gParkLock;
std::string gstrParked;
int gParked = -EINVAL;  // a connected socket (>= 0) or -errno
bool gfParked = false;

// guarded by gWakeLock: the wake-up descriptor of each connect under way, and the count of cancels
std::mutex gWakeLock;
std::set<int> gWakes;
unsigned gcCancels = 0;

void signal(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t cb = ::write(fd, &one, sizeof one);
}

// A connect's wake-up: netCancelConnects makes it readable, and so does a cancel that came after the
// caller took cCancels, before the wake-up was there to be told.
class Wake {
 public:
  explicit Wake(unsigned cCancels) : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    std::lock_guard<std::mutex> lock(gWakeLock);
    if (fd_ < 0) return;
    gWakes.insert(fd_);
    if (gcCancels != cCancels) signal(fd_);
  }
  ~Wake() {
    std::lock_guard<std::mutex> lock(gWakeLock);
    if (fd_ >= 0) {
      gWakes.erase(fd_);
      ::close(fd_);
    }
  }
  Wake(const Wake&) = delete;
  Wake& operator=(const Wake&) = delete;
  int fd() const { return fd_; }
  bool woken() const {
    pollfd pfd{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&pfd, 1, 0) == 1;
  }

 private:
  int fd_;
};

bool startsWith(const std::string& s, const char* pszPrefix) { return s.rfind(pszPrefix, 0) == 0; }

// One name lookup of glibc's, shared by the connect that waits for it and glibc's notice of its end.
// A connect that gives up (cancelled, or out of time) leaves it to the notice: a lookup that has
// begun cannot be cancelled, and its request must live until it ends. The last of the two frees it.
struct Lookup {
  explicit Lookup(const NetAddress& address) : host(address.host), service(address.service) {
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    request.ar_name = host.c_str();
    request.ar_service = service.c_str();
    request.ar_request = &hints;
  }
  ~Lookup() {
    if (request.ar_result) ::freeaddrinfo(request.ar_result);
    if (fdEnded >= 0) ::close(fdEnded);
  }
  const std::string host, service;
  addrinfo hints{};
  gaicb request{};
  const int fdEnded = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // readable once the lookup has ended
};

// glibc's notice, on a thread of its own: the lookup has ended. It holds one share of the lookup.
void lookupEnded(sigval value) {
  const std::unique_ptr<std::shared_ptr<Lookup>> ppShare(static_cast<std::shared_ptr<Lookup>*>(value.sival_ptr));
  signal((*ppShare)->fdEnded);
}

// getaddrinfo_a with a deadline, which a cancel ends at once: 0 and *ppai, or -errno.
int lookUp(const NetAddress& address, const Deadline& deadline, const Wake& wake, addrinfo** ppai) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  // an address needs no lookup, and getaddrinfo answers it at once without a thread of glibc's
  if (::getaddrinfo(address.host.c_str(), address.service.c_str(), &hints, ppai) == 0) return 0;
  const auto pLookup = std::make_shared<Lookup>(address);
  if (pLookup->fdEnded < 0) return -errno;
  auto* pNoticeShare = new std::shared_ptr<Lookup>(pLookup);
  sigevent notice{};
  notice.sigev_notify = SIGEV_THREAD;
  notice.sigev_notify_function = lookupEnded;
  notice.sigev_value.sival_ptr = pNoticeShare;
  gaicb* pRequest = &pLookup->request;
  if (::getaddrinfo_a(GAI_NOWAIT, &pRequest, 1, &notice) != 0) {
    delete pNoticeShare;
    return -ENOMEM;
  }
  pollfd afd[2] = {{pLookup->fdEnded, POLLIN, 0}, {wake.fd(), POLLIN, 0}};
  int n;
  while ((n = ::poll(afd, 2, deadline.msLeft())) < 0 && errno == EINTR) {}
  if (n <= 0 || afd[0].revents == 0) {
    // a lookup not begun yet is taken back, and no notice of it comes; one under way (or just ended)
    // goes on without this connect, its notice holding it
    if (::gai_cancel(&pLookup->request) == EAI_CANCELED) delete pNoticeShare;
    return wake.woken() ? -ECANCELED : -ETIMEDOUT;
  }
  const int r = ::gai_error(&pLookup->request);
  if (r == EAI_NONAME || r == EAI_FAIL || r == EAI_NODATA || r == EAI_ADDRFAMILY) return -kErrNoSuchHost;
  // glibc's thread met a system error, whose errno is that thread's
  if (r != 0) return r == EAI_SYSTEM ? -EIO : -kErrNoSuchHost;
  *ppai = pLookup->request.ar_result;
  pLookup->request.ar_result = nullptr;  // the caller's now
  return 0;
}

// One address: a connected socket, or -errno.
int connectOne(const addrinfo& ai, const Deadline& deadline, const Wake& wake) {
  const int fd = ::socket(ai.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  int r = ::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0 ? 0 : -errno;
  if (r == -EINPROGRESS) {
    pollfd apfd[2] = {{fd, POLLOUT, 0}, {wake.fd(), POLLIN, 0}};
    int n;
    while ((n = ::poll(apfd, 2, deadline.msLeft())) < 0 && errno == EINTR) {}
    int err = 0;
    socklen_t cb = sizeof err;
    if (n == 0) r = -ETIMEDOUT;
    else if (apfd[1].revents != 0) r = -ECANCELED;
    else if (n < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &cb) != 0) r = -errno;
    else r = -err;
  }
  if (r != 0) {
    ::close(fd);
    return r;
  }
  // typed keys go one byte at a time: each is sent as it comes, not held for the next
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Looks up and connects: a connected socket, or -errno (the first address's failure wins but for
// a time-out or a cancel, which end the tries).
int lookUpAndConnect(const std::string& path, int msTimeout, unsigned cCancels) {
  NetAddress address;
  if (!parseNetPath(path, &address)) return -EINVAL;
  const Deadline deadline(msTimeout);
  const Wake wake(cCancels);
  addrinfo* pai = nullptr;
  int r = lookUp(address, deadline, wake, &pai);
  if (r != 0) return r;
  int rFirst = 0;
  for (const addrinfo* p = pai; p != nullptr; p = p->ai_next) {
    r = connectOne(*p, deadline, wake);
    if (r >= 0 || r == -ETIMEDOUT || r == -ECANCELED) break;
    if (rFirst == 0) rFirst = r;
  }
  ::freeaddrinfo(pai);
  return r >= 0 || r == -ETIMEDOUT || r == -ECANCELED || rFirst == 0 ? r : rFirst;
}

}  // namespace

bool isNetPath(const std::string& path) { return startsWith(path, kTcp) || startsWith(path, kRfc2217); }

bool parseNetPath(const std::string& path, NetAddress* pAddress) {
  NetAddress a;
  a.fRfc2217 = startsWith(path, kRfc2217);
  if (!a.fRfc2217 && !startsWith(path, kTcp)) return false;
  a.label = path.substr(a.fRfc2217 ? sizeof kRfc2217 - 1 : sizeof kTcp - 1);
  const std::size_t iColon = a.label.rfind(':');
  if (iColon == std::string::npos || iColon == 0) return false;
  a.host = a.label.substr(0, iColon);
  a.service = a.label.substr(iColon + 1);
  if (a.host.front() == '[') {
    if (a.host.size() < 3 || a.host.back() != ']') return false;
    a.host = a.host.substr(1, a.host.size() - 2);
    in6_addr addr6{};
    if (::inet_pton(AF_INET6, a.host.c_str(), &addr6) != 1) return false;
  } else if (a.host.find_first_of(":[]/@ ") != std::string::npos) {
    return false;  // an IPv6 address is written in brackets, so that its port stands apart
  }
  if (a.service.empty() || a.service.size() > 5 || a.service.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long lPort = std::stol(a.service);
  if (lPort < 1 || lPort > 65535) return false;
  *pAddress = a;
  return true;
}

int netConnect(const std::string& path, int msTimeout, unsigned cCancels) {
  const int r = lookUpAndConnect(path, msTimeout, cCancels);
  // a cancelled connect leaves nothing for an open: nobody waits for it any more
  if (r == -ECANCELED) return r;
  std::lock_guard<std::mutex> lock(gParkLock);
  // a cancel that came once the connect was made: netCancelConnects drops what is kept after it has
  // counted, so a connection kept here after that count would stay open with nobody to take it
  if (netCancelCount() != cCancels) {
    if (r >= 0) ::close(r);
    return -ECANCELED;
  }
  if (gfParked && gParked >= 0) ::close(gParked);
  gstrParked = path;
  gParked = r;
  gfParked = true;
  return r < 0 ? r : 0;
}

void netCancelConnects() {
  {
    std::lock_guard<std::mutex> lock(gWakeLock);
    ++gcCancels;
    for (int fd : gWakes) signal(fd);
  }
  // a connection kept for an open that will not come (a reconnect try just before Close Port) would
  // hold a server that takes one client at a time; the connect made ahead of Open Port is taken by
  // that open before Close Port can be chosen
  std::lock_guard<std::mutex> lock(gParkLock);
  if (gfParked && gParked >= 0) ::close(gParked);
  gfParked = false;
}

unsigned netCancelCount() {
  std::lock_guard<std::mutex> lock(gWakeLock);
  return gcCancels;
}

bool netConnected(const std::string& path) {
  std::lock_guard<std::mutex> lock(gParkLock);
  return gfParked && gstrParked == path;
}

int takeNetConnection(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(gParkLock);
    if (gfParked && gstrParked == path) {
      gfParked = false;
      return gParked;
    }
  }
  // nobody connected ahead (a test, a benchmark): the caller is a thread that may wait
  return lookUpAndConnect(path, kNetConnectMs, netCancelCount());
}

}  // namespace os::serial
