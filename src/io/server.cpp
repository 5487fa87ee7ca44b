// The listening side: binding, accepting, and the console's wait that serves every connection
// while it waits for standard input. Only the main thread polls; everything that touches the
// connection table or evaluates happens under the execution lock, since the timer's callback
// may open or close connections between two polls.
#include "io/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/interrupt.h"
#include "core/process.h"
#include "core/state.h"
#include "core/symbols.h"
#include "core/tree.h"
#include "io/network.h"

namespace w {

constexpr int MAX_LISTENERS = 8;
// The server's state, changed under the execution lock.
PROCESS static int listeners[MAX_LISTENERS];
PROCESS static int listenerCount = 0;
PROCESS static int listenPort = 0;

bool isListener(I fd) {
  for (int i = 0; i < listenerCount; i++)
    if (listeners[i] == fd) return true;
  return false;
}

bool listening() { return listenerCount > 0; }

// A byte on this pipe wakes the serving poll: something started to wait for a peer while the
// poll did not ask for room on its socket (a message sent by the timer's callback).
PROCESS static int wakePipe[2] = {-1, -1};

void wakeServing() {
  if (wakePipe[1] < 0) return;
  C byte = 0;
  (void)!write(wakePipe[1], &byte, 1);  // a full pipe wakes the poll already
}

void stopListening() {
  for (int i = 0; i < listenerCount; i++) close(listeners[i]);
  listenerCount = 0;
  listenPort = 0;
}

static int boundPort(int fd) {
  sockaddr_storage a{};
  socklen_t length = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

static void setPort(sockaddr* a, int port) {
  if (a->sa_family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(a)->sin6_port = htons(static_cast<uint16_t>(port));
  else reinterpret_cast<sockaddr_in*>(a)->sin_port = htons(static_cast<uint16_t>(port));
}

// One listening socket, non-blocking so that accepting never stalls the console; -1 with
// errno set when it cannot be had.
static int bindOne(sockaddr* a, socklen_t length) {
  int fd = socket(a->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Each family gets its own socket, so an IPv6 one must not claim the IPv4 port as well.
  if (a->sa_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (bind(fd, a, length) != 0 || listen(fd, SOMAXCONN) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// Binds every address in turn; the first fixes the port when 0 was asked for. Only the first
// address must succeed when required is false for the others (the IPv6 loopback may be absent).
static bool bindAll(sockaddr_storage* addresses, socklen_t* lengths, int count, bool allRequired,
                    int* error) {
  int port = 0;
  for (int i = 0; i < count && listenerCount < MAX_LISTENERS; i++) {
    sockaddr* a = reinterpret_cast<sockaddr*>(&addresses[i]);
    if (port) setPort(a, port);
    int fd = bindOne(a, lengths[i]);
    if (fd < 0) {
      *error = errno;
      if (i == 0 || allRequired) {
        stopListening();
        return false;
      }
      continue;
    }
    listeners[listenerCount++] = fd;
    if (!port) port = boundPort(fd);
  }
  listenPort = port;
  return listenerCount > 0;
}

bool listenOn(cS address) {
  std::string text = address;
  std::string host, port = text;
  size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
  }
  char* end = nullptr;
  long number = std::strtol(port.c_str(), &end, 10);
  if (port.empty() || *end || port[0] == '-' || port[0] == '+' || number > 65535) {
    std::fflush(stdout);
    std::fprintf(stderr, "conn: cannot listen on %s: not [host:]port\n", address);
    return false;
  }
  stopListening();
  ninit();
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
    wakePipe[0] = wakePipe[1] = -1;

  sockaddr_storage addresses[MAX_LISTENERS]{};
  socklen_t lengths[MAX_LISTENERS];
  int count = 0;
  bool allRequired = true;
  if (host.empty()) {
    // Anyone who can connect can run code, so only this machine may unless a host is named.
    auto* four = reinterpret_cast<sockaddr_in*>(&addresses[0]);
    four->sin_family = AF_INET;
    four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    four->sin_port = htons(static_cast<uint16_t>(number));
    lengths[0] = sizeof(sockaddr_in);
    auto* six = reinterpret_cast<sockaddr_in6*>(&addresses[1]);
    six->sin6_family = AF_INET6;
    six->sin6_addr = in6addr_loopback;
    six->sin6_port = htons(static_cast<uint16_t>(number));
    lengths[1] = sizeof(sockaddr_in6);
    count = 2;
    allRequired = false;
  } else {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    int e = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    if (e != 0) {
      std::fflush(stdout);
      std::fprintf(stderr, "conn: cannot listen on %s: %s\n", address, gai_strerror(e));
      return false;
    }
    for (addrinfo* p = list; p && count < MAX_LISTENERS; p = p->ai_next) {
      std::memcpy(&addresses[count], p->ai_addr, p->ai_addrlen);
      lengths[count++] = p->ai_addrlen;
    }
    freeaddrinfo(list);
  }
  int error = 0;
  if (!bindAll(addresses, lengths, count, allRequired, &error)) {
    std::fflush(stdout);
    std::fprintf(stderr, "conn: cannot listen on %s: %s\n", address, std::strerror(error));
    return false;
  }
  if (number == 0) {
    std::printf("%d\n", listenPort);
    std::fflush(stdout);
  }
  return true;
}

bool listenCommand(cS text) {
  std::string argument = text;
  while (!argument.empty() &&
         (argument.back() == '\n' || argument.back() == ' ' || argument.back() == '\t'))
    argument.pop_back();
  size_t begin = argument.find_first_not_of(" \t");
  argument = begin == std::string::npos ? "" : argument.substr(begin);
  if (argument.empty()) {
    if (listenerCount) std::printf("%d\n", listenPort);
  } else if (argument == "0") {
    stopListening();
  } else {
    (void)listenOn(argument.c_str());
  }
  std::fflush(stdout);
  return true;
}

// ---- Accepting ----

static bool refused(K z) { return z && z->t == T_INT && Ik(z) == 0; }

// .w.o sees the address (a symbol) and the port of the new connection and refuses it by
// returning 0; a failing .w.o refuses too.
static bool welcome(int fd, cS hostText, I portNumber) {
  K* slot = denameD(&KTREE, ".w.o", 0);
  if (!slot || !*slot || (*slot)->t == T_NIL) return true;
  K peer = newK(T_LIST, 2);
  S host = sp(hostText);
  K address = host ? Ks(host) : nullptr;
  K port = Ki(portNumber);
  if (!peer || !address || !port) {
    if (peer) cd(peer);
    if (address) cd(address);
    if (port) cd(port);
    return false;
  }
  kK(peer)[0] = address;
  kK(peer)[1] = port;
  K z = callHandler(fd, *slot, peer);
  cd(peer);
  if (!z) return false;
  bool ok = !refused(z);
  cd(z);
  return ok;
}

// When accepting fails (out of descriptors, mostly), the waiting connection stays ready and
// polling the listeners would spin on it: they are left out until a served connection closes
// and frees a descriptor, or until the retry time. The failure is told once, until accepting
// has caught up with every waiting peer again.
constexpr double ACCEPT_RETRY_SECONDS = 0.5;
PROCESS static bool acceptPaused = false;
PROCESS static double acceptRetryAt = 0;
PROCESS static I servedAtPause = 0;
PROCESS static bool acceptFailureTold = false;

static I servedCount() {
  I n = 0, limit = tapeLimit();
  for (I d = 0; d < limit; d++) {
    M0* t = tapeAt(d);
    if (t && t->accepted) n++;
  }
  return n;
}

static void acceptFrom(int listener) {
  // A bounded batch, so that a flood of connections cannot starve the ones already open.
  for (int i = 0; i < 64; i++) {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    int fd = accept4(listener, reinterpret_cast<sockaddr*>(&a), &length, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // The two are one value on Linux; the second test is for systems where they differ.
      if (errno == EAGAIN || (EWOULDBLOCK != EAGAIN && errno == EWOULDBLOCK)) {
        acceptFailureTold = false;
        return;
      }
      if (!acceptFailureTold) {
        std::fflush(stdout);
        std::fprintf(stderr, "conn: accept: %s\n", std::strerror(errno));
        acceptFailureTold = true;
      }
      acceptPaused = true;
      acceptRetryAt = monotonicSeconds() + ACCEPT_RETRY_SECONDS;
      servedAtPause = servedCount();
      return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    M0* t = newTape(fd);
    if (!t) {
      close(fd);
      continue;
    }
    t->accepted = true;
    C port[16] = "";
    if (getnameinfo(reinterpret_cast<sockaddr*>(&a), length, t->host, sizeof t->host, port,
                    sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
      std::snprintf(t->host, sizeof t->host, "?");
    t->port = std::atoll(port);
    C host[sizeof t->host];
    std::memcpy(host, t->host, sizeof host);
    // Refused before it was ever served: .w.c is not run for it. (.w.o may have closed it.)
    if (!welcome(fd, host, t->port) && tapeAt(fd)) {
      dropTape(fd);
      close(fd);
    }
  }
}

// ---- Waiting ----

// The descriptors of one wait, grown as needed and kept for the next.
struct PollSet {
  pollfd* items = nullptr;
  int capacity = 0;
  bool room(int n) {
    if (n <= capacity) return true;
    int grownCapacity = capacity ? capacity : 64;
    while (grownCapacity < n) grownCapacity *= 2;
    pollfd* grown = static_cast<pollfd*>(
        std::realloc(items, static_cast<size_t>(grownCapacity) * sizeof(pollfd)));
    if (!grown) return false;
    items = grown;
    capacity = grownCapacity;
    return true;
  }
};

// The console's wait keeps its set; a wait for a connection has one of its own, since it may
// run inside a message that the console's wait is serving.
PROCESS static PollSet consoleSet;

// The descriptors to watch: fd first (when not negative) for events, then the listeners, then
// every accepted connection but fd and those whose message is being handled: for what it
// sends, and for room to send what waits for it. Returns how many; *serving is false when
// there is no listener and no connection (none to serve). *wait is how long a poll may wait,
// in milliseconds.
static int gather(PollSet& set, int fd, short fdEvents, bool* serving, int* wait) {
  std::lock_guard<std::recursive_mutex> lock(execute_mutex);
  int n = 0;
  auto add = [&](int d, short events) {
    if (!set.room(n + 1)) return;
    set.items[n++] = pollfd{d, events, 0};
  };
  if (fd >= 0) add(fd, fdEvents);
  if (wakePipe[0] >= 0) add(wakePipe[0], POLLIN);
  *wait = 1000;
  I served = 0;
  I limit = tapeLimit();
  for (I d = 0; d < limit; d++) {
    M0* t = tapeAt(d);
    if (!t || !t->accepted) continue;
    served++;
    if (d == fd || beingHandled(d)) continue;
    short events = static_cast<short>((t->readEnded ? 0 : POLLIN) | (t->out ? POLLOUT : 0));
    add(static_cast<int>(d), events);
  }
  if (acceptPaused) {
    double left = acceptRetryAt - monotonicSeconds();
    if (left <= 0 || served < servedAtPause) acceptPaused = false;
    else *wait = static_cast<int>(left * 1000) + 1;
  }
  if (!acceptPaused)
    for (int i = 0; i < listenerCount; i++) add(listeners[i], POLLIN);
  *serving = served > 0 || listenerCount > 0;
  return n;
}

// Serves what poll reported ready, from index `from` on.
static void serveReady(const PollSet& set, int from, int n) {
  std::lock_guard<std::recursive_mutex> lock(execute_mutex);
  // What a peer sends is no error of the console's: a message that cannot be read is told on
  // standard error and its connection closed, and the console's error stays as it was.
  SavedError saved;
  const pollfd* polled = set.items;
  for (int i = from; i < n; i++) {
    if (!polled[i].revents) continue;
    int d = polled[i].fd;
    if (d == wakePipe[0]) {
      C bytes[64];
      while (read(d, bytes, sizeof bytes) > 0) {}
      continue;
    }
    if (isListener(d)) {
      acceptFrom(d);
      continue;
    }
    // Checked again: the timer's callback may have closed it since the poll.
    M0* t = tapeAt(d);
    if (!t || !t->accepted) continue;
    if (t->out && !flushQueue(d)) continue;
    t = tapeAt(d);
    if (t->readEnded || !(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    // A few steps while bytes keep coming, so that a busy connection is not held to one
    // header or body per poll; bounded, so that it cannot hold the others off. No request of
    // this interpreter waits here, so no value comes back.
    bool received = true;
    for (int step = 0; step < 32 && received && tapeAt(d) && tapeAt(d)->accepted; step++)
      if (receiveStep(d, 0, &received) == tapeClosed()) break;
  }
  saved.restore();
  std::fflush(stdout);
}

// A peer that stops in the middle of a message without closing, or stops reading what waits
// for it, would hold its connection and buffers for ever. Not the one a request waits on
// (except), which the request times out itself.
static void dropStalled(I except = -1) {
  std::lock_guard<std::recursive_mutex> lock(execute_mutex);
  double now = monotonicSeconds();
  I limit = tapeLimit();
  for (I d = 0; d < limit; d++) {
    M0* t = tapeAt(d);
    if (!t || !t->accepted || d == except) continue;
    if (t->r > 0 && now - t->lastByte > stallSeconds) {
      diagnose(t, "stopped in the middle of a message");
      close_tape(d);
    } else if (t->out && now - t->lastSent > stallSeconds) {
      diagnose(t, "stopped reading");
      close_tape(d);
    }
  }
}

// Bytes the standard input stream has read ahead but not yet handed out: waiting on the
// descriptor then would wait for input that has already arrived.
static bool readAhead(int fd) {
#ifdef __GLIBC__
  return fd == 0 && stdin->_IO_read_ptr < stdin->_IO_read_end;
#else
  return false;
#endif
}

// Set while messages are being served: a message that ends up waiting for console input
// itself must not serve again from inside, over the poll set being walked.
PROCESS static bool serving = false;

struct Serving {
  Serving() { serving = true; }
  ~Serving() { serving = false; }
};

void awaitInput(int fd) {
  if (readAhead(fd) || serving) return;
  Serving guard;
  for (;;) {
    if (interruptFlag) return;
    bool active;
    int wait;
    int n = gather(consoleSet, fd, POLLIN, &active, &wait);
    if (!active) return;
    int r = poll(consoleSet.items, static_cast<nfds_t>(n), wait);
    if (r < 0 && errno != EINTR) return;
    if (r > 0 && fd >= 0 && consoleSet.items[0].revents) return;
    if (r > 0) serveReady(consoleSet, fd >= 0 ? 1 : 0, n);
    dropStalled();
  }
}

Wait awaitConnection(int fd, short events, double deadline) {
  PollSet set;
  Wait outcome;
  for (;;) {
    if (takeInterrupt()) {
      outcome = Wait::Interrupted;
      break;
    }
    // Short slices, so that the interrupt key is seen soon after it is pressed.
    int slice = 200;
    if (std::isfinite(deadline)) {
      double left = deadline - monotonicSeconds();
      if (left <= 0) {
        outcome = Wait::TimedOut;
        break;
      }
      if (left * 1000 < slice) slice = static_cast<int>(left * 1000) + 1;
    }
    bool active;
    int wait;
    int n = gather(set, fd, events, &active, &wait);
    // Without the memory for the set, the connection alone is watched.
    pollfd alone{fd, events, 0};
    pollfd* items = n > 0 ? set.items : &alone;
    if (n == 0) active = false;
    int r = poll(items, static_cast<nfds_t>(active ? n : 1), std::min(slice, wait));
    if (r < 0 && errno != EINTR) {
      outcome = Wait::Failed;
      break;
    }
    if (r > 0 && items[0].revents) {
      outcome = Wait::Ready;
      break;
    }
    if (r > 0 && active) serveReady(set, 1, n);
    if (active) dropStalled(fd);
  }
  std::free(set.items);
  return outcome;
}

void serviceConnections() {
  if (serving) return;
  Serving guard;
  bool active;
  int wait;
  int n = gather(consoleSet, -1, POLLIN, &active, &wait);
  if (!active) return;
  if (n > 0 && poll(consoleSet.items, static_cast<nfds_t>(n), 0) > 0) serveReady(consoleSet, 0, n);
  dropStalled();
}

}  // namespace w
