// Client connections and messages over BSD sockets. Every byte a peer sends is untrusted: the
// header is checked before anything is allocated, a body is received into one buffer of its
// exact size, and a peer that misbehaves only ever ends its own connection.
#include "io/network.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "console/startup.h"
#include "core/symbols.h"
#include "eval/apply.h"
#include "eval/execute.h"
#include "eval/primitives.h"
#include "eval/tree.h"
#include "io/print.h"
#include "io/serial.h"
#include "verbs/format.h"
#include "verbs/verbs.h"

namespace w {

M0 CP[65];

static bool started = false;

I ninit() {
  if (started) return 1;
  // Nothing to start on POSIX; sends use MSG_NOSIGNAL so that a closed peer is an error
  // rather than SIGPIPE, and commands started later keep the default signal handling.
  std::atexit(nfinish);
  started = true;
  return 1;
}

// The kernel closes every descriptor at exit, so there is no socket layer to shut down.
void nfinish() {}

static bool isHandle(K h) { return h->t == T_INT && Ik(h) >= 0 && Ik(h) <= INT32_MAX; }

static bool isSocket(I fd) {
  struct stat st;
  return fd >= 0 && fd <= INT32_MAX && fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode);
}

static bool sendAll(I fd, const C* p, I n) {
  while (n > 0) {
    ssize_t sent = send(static_cast<int>(fd), p, static_cast<size_t>(n), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    p += sent;
    n -= sent;
  }
  return true;
}

I ksender(I sockfd, K y, I t) {
  K m = _bd(y);
  if (!m) return -1;
  kC(m)[7] = static_cast<C>(t);
  bool ok = sendAll(sockfd, kC(m), m->n);
  if (!ok) std::perror("conn: send error");
  cd(m);
  return ok ? 0 : -1;
}

void wipe_tape(I i) {
  M0& s = CP[i];
  if (s.k) cd(s.k);
  I a = s.a;
  s = M0{};
  s.a = a;
}

// The value of a handler, or null when it is missing or nil. Borrowed.
static K handler(cS name) {
  K* slot = denameD(&KTREE, name, 0);
  if (!slot || slot == &NIL || !*slot || (*slot)->t == T_NIL) return nullptr;
  return *slot;
}

// Received text runs as a line of its own would, but inside the caller's line: the display
// flag and a pending return of the caller are theirs, not the text's.
struct EvalState {
  I fam;
  I fer;
};
static EvalState saveState() { return {fam, fer}; }
static void restoreState(EvalState s, K result) {
  fam = s.fam;
  if (result || fer != 2) fer = s.fer;
}

I close_tape(I i, I sockfd) {
  if (CP[i].k) cd(CP[i].k);
  CP[i] = M0{};
  if (close(static_cast<int>(sockfd)) != 0) (void)show(kerr("file"));
  K c = handler(".w.c");
  if (!c) return 0;
  if (c->t != 3 && c->t != -3) {
    std::fputs("type error", stdout);
    return 1;
  }
  // A failure that ended the connection (a body that does not decode) stays the recorded
  // error; the text runs with a clear flag, and its own result and error are dropped.
  std::lock_guard<std::recursive_mutex> lock(execute_mutex);
  EvalState state = saveState();
  std::string error = errmsg;
  fer = 0;
  K text = ci(c);
  K z = KX(text);
  cd(text);
  if (z) cd(z);
  kerr(error.c_str());
  fam = state.fam;
  fer = state.fer;
  return 0;
}

// A message without a handler: text runs, a list is the argument list of ".", anything else
// is itself.
static K evaluate(K x) {
  std::lock_guard<std::recursive_mutex> lock(execute_mutex);
  EvalState state = saveState();
  K z;
  if (x->t == -3) z = KX(x);
  else if (x->t == T_SYM || x->t == T_CHAR) z = X(CSK(x));
  else if (x->t == T_LIST && x->n > 0) z = vf_ex(offsetDot, x);
  else z = ci(x);
  restoreState(state, z);
  return z;
}

// A response while a request waits: (0; value) is the answer, (status; text) the peer's error.
static K takeResponse(K x) {
  if (x->t != T_LIST || x->n != 2 || kK(x)[0]->t != T_INT) { kerr("nonce"); return nullptr; }
  K value = kK(x)[1];
  if (Ik(kK(x)[0]) == 0) return ci(value);
  if (value->t != 3 && value->t != -3) { kerr("nonce"); return nullptr; }
  std::string text = value->t == 3 ? std::string(1, Ck(value)) : std::string(kC(value), static_cast<size_t>(value->n));
  kerr(text.c_str());
  return nullptr;
}

static K errorText() {
  I n = static_cast<I>(std::strlen(errmsg));
  K s = newK(-3, n);
  if (s) std::memcpy(kC(s), errmsg, static_cast<size_t>(n));
  return s;
}

static void act(I j, I kind, K x, I type) {
  K h = kind == MSG_ASYNC ? handler(".w.s") : kind == MSG_REQUEST ? handler(".w.g") : nullptr;
  K z;
  if (h) {
    EvalState state = saveState();
    h = ci(h);  // the handler may redefine itself
    z = at(h, x);
    cd(h);
    restoreState(state, z);
  } else {
    z = evaluate(x);
  }
  if (kind == MSG_ASYNC) {
    if (z) cd(z);
    else {
      std::printf("%s error\n", errmsg);
      kerr("(nil)");
      fer = 2;  // the waiting request ends
    }
    return;
  }
  K answer = newK(0, 2);
  K status = Ki(z ? 0 : 1);
  K item = z ? z : errorText();
  if (!z) { kerr("(nil)"); fer = 2; }
  if (answer && status && item) {
    kK(answer)[0] = status;
    kK(answer)[1] = item;
    if (kind == MSG_REQUEST && type == 0) (void)ksender(j, answer, MSG_RESPONSE);
    cd(answer);
  } else {
    if (answer) cd(answer);
    if (status) cd(status);
    if (item) cd(item);
  }
}

K read_tape(I i, I j, I type) {
  M0& s = CP[i];
  C* into;
  I want;
  if (s.r < 16) {
    into = reinterpret_cast<C*>(&s.m1) + s.r;
    want = 16 - s.r;
  } else {
    into = kC(s.k) + s.r;
    want = 16 + s.m1.n - s.r;
  }
  ssize_t got = want > 0 ? recv(static_cast<int>(j), into, static_cast<size_t>(want), 0) : 0;
  if (got < 0 && errno == EINTR) return nullptr;
  if (got <= 0 && want > 0) {
    if (got < 0) std::perror("recv");
    close_tape(i, j);
    return tapeClosed();
  }
  s.r += got;
  if (s.r == 16 && !s.k) {
    if (s.m1.a != 1) s.m1.n = bswapI(s.m1.n);
    // A size the peer cannot mean ends the connection before anything is allocated.
    if (s.m1.n < 0 || s.m1.n > MESSAGE_MAX) {
      std::fprintf(stderr, "conn: message of %lld bytes refused\n", static_cast<long long>(s.m1.n));
      close_tape(i, j);
      return tapeClosed();
    }
    s.k = newK(-3, 16 + s.m1.n);
    if (!s.k) {
      close_tape(i, j);
      return tapeClosed();
    }
    std::memcpy(kC(s.k), &s.m1, 16);
  }
  if (s.r < 16 || s.r < 16 + s.m1.n) return nullptr;

  I kind = s.m1.d;
  I swap = s.m1.a != 1;
  I used = 0;
  C* body = kC(s.k) + 16;
  K x = rrep(body, body + s.m1.n, &used, WIRE_FORM, swap);
  if (!x) {
    close_tape(i, j);
    return tapeClosed();
  }
  wipe_tape(i);
  if (kind == MSG_RESPONSE && type == 1) {
    K z = takeResponse(x);
    cd(x);
    return z;
  }
  act(j, kind, x, type);
  cd(x);
  return nullptr;
}

// How a connection attempt reports: a connection opened with 3: tells of every address that
// fails; the one-shot exchange only of the outcome.
enum class Report { EachAddress, OutcomeOnly };

// Connects to the first address of host and port that accepts. Returns the socket, -2 when the
// name does not resolve, or -1 when no address accepts (*last: the last system error).
static I openStream(cS host, cS port, Report report, int* last) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int e = getaddrinfo(host, port, &hints, &list);
  if (e != 0) {
    if (report == Report::EachAddress) std::printf("getaddrinfo failed:%d\n", e);
    else std::printf("getaddrinfo failed with error: %d\n", e);
    return -2;
  }
  *last = 0;
  for (addrinfo* p = list; p; p = p->ai_next) {
    int fd = socket(p->ai_family, p->ai_socktype | SOCK_CLOEXEC, p->ai_protocol);
    if (fd < 0) {
      *last = errno;
      if (report == Report::EachAddress) std::printf("client socket(): %ld\n", static_cast<long>(*last));
      continue;
    }
    if (connect(fd, p->ai_addr, p->ai_addrlen) == 0) {
      freeaddrinfo(list);
      return fd;
    }
    *last = errno;
    if (report == Report::EachAddress) std::printf("client connect(): %d\n", *last);
    close(fd);
  }
  freeaddrinfo(list);
  return -1;
}

static I connectTo(cS host, cS port) {
  int last = 0;
  I fd = openStream(host, port, Report::EachAddress, &last);
  if (fd == -1) {
    std::fflush(stdout);
    std::fprintf(stderr, "conn: failed to connect (%d)\n", last);
  }
  if (fd >= 0) {
    int one = 1;
    setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

K _3m(K a) {
  ninit();
  if (isHandle(a)) {
    // Only a socket can be a handle: the console's own files are not closed by mistake.
    if (!isSocket(Ik(a)) || close(static_cast<int>(Ik(a))) != 0) return kerr("domain");
    return _n();
  }
  if (a->t != T_LIST || a->n != 2 || kK(a)[0]->t != T_SYM || kK(a)[1]->t != T_INT) return kerr("type");
  C port[32];
  std::snprintf(port, sizeof port, "%lld", static_cast<long long>(Ik(kK(a)[1])));
  I fd = connectTo(Sk(kK(a)[0]), port);
  if (fd < 0) return kerr("domain");
  wipe_tape(CLIENT_SLOT);
  return Ki(fd);
}

static bool isAssignVerbValue(K f) {
  if (f->t != T_FUNC || f->n != 1) return false;
  K code = kVK(f, CODE);
  return code && code->t == -4 && code->n >= 1 && codeItems(code)[0] == offsetColon;
}

// (name; (); f) or (name; (); :; f): the text "name:{body}" or "name:verb" that defines f.
static K definitionText(K y) {
  if (y->t != T_LIST || (y->n != 3 && y->n != 4)) return nullptr;
  K name = kK(y)[0], index = kK(y)[1], f = kK(y)[y->n - 1];
  if (name->t != T_SYM || index->t != T_LIST || index->n != 0) return nullptr;
  if (y->n == 4 && !isAssignVerbValue(kK(y)[2])) return nullptr;
  if (f->t != T_FUNC) return nullptr;
  std::string text = Sk(name);
  if (f->n == 3) {
    K body = kVK(f, CODE);
    if (!body || body->t != -3) return nullptr;
    text += ":{";
    text.append(kC(body), static_cast<size_t>(body->n));
    text += "}";
  } else if (f->n == 1) {
    K printed = repr(f);
    if (!printed) return nullptr;
    text += ":";
    text.append(kC(printed), static_cast<size_t>(printed->n));
    cd(printed);
  } else {
    return nullptr;
  }
  S interned = sp(text.c_str());
  return interned ? Ks(interned) : nullptr;
}

K sendAsync(K h, K y) {
  if (!isHandle(h)) return kerr("domain");
  K message;
  if (y->t == -3) {
    message = ci(y);
  } else {
    message = definitionText(y);
    if (!message) return errorClear() ? kerr("nyi") : nullptr;
  }
  I r = ksender(Ik(h), message, MSG_ASYNC);
  cd(message);
  if (r != 0) return errorClear() ? kerr("domain") : nullptr;
  return _n();
}

K request(K h, K y) {
  if (!isHandle(h)) return kerr("domain");
  K m = _bd(y);
  if (!m) return nullptr;
  kC(m)[7] = static_cast<C>(MSG_REQUEST);
  bool ok = sendAll(Ik(h), kC(m), m->n);
  cd(m);
  if (!ok) {
    std::perror("conn: send error");
    return kerr("domain");
  }
  for (;;) {
    if (fer == 2) return nullptr;
    K z = read_tape(CLIENT_SLOT, Ik(h), 1);
    if (z == tapeClosed()) return kerr("domain");
    if (z) return z;
  }
}

K _4d_(K a, K b) {
  C port[32];
  cS host;
  if (a->t == -4 && a->n == 2) {
    host = kS(a)[0];
    std::snprintf(port, sizeof port, "%s", kS(a)[1]);
    if (std::strlen(kS(a)[1]) >= sizeof port) return kerr("write");
  } else if (a->t == T_LIST && a->n == 2 && kK(a)[0]->t == T_SYM && kK(a)[1]->t == T_INT && Ik(kK(a)[1]) >= 0) {
    host = Sk(kK(a)[0]);
    if (std::snprintf(port, 6, "%lld", static_cast<long long>(Ik(kK(a)[1]))) > 5) return kerr("write");
  } else {
    return kerr("type");
  }
  if (b->t != -3) return kerr("type");
  ninit();

  int last = 0;
  int fd = static_cast<int>(openStream(host, port, Report::OutcomeOnly, &last));
  if (fd == -2) return kerr("domain");
  if (fd < 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "conn: cannot connect to %s port %s (%d)\n", host, port, last);
    return kerr("domain");
  }
  std::string text(kC(b), static_cast<size_t>(b->n));
  text += "\r\n\r\n";
  if (!sendAll(fd, text.data(), static_cast<I>(text.size()))) {
    std::printf("errno:%d\n", errno);
    if (close(fd) != 0) return kerr("file");
    return kerr("write");
  }
  constexpr I BUFFER = 20000;
  K reply = newK(-3, BUFFER);
  if (!reply) { close(fd); return nullptr; }
  ssize_t got;
  do got = recv(fd, kC(reply), static_cast<size_t>(BUFFER), 0);
  while (got < 0 && errno == EINTR);
  if (close(fd) != 0) { cd(reply); return kerr("file"); }
  if (got < 0) { cd(reply); return kerr("read"); }
  if (got == 0) { cd(reply); return _n(); }
  if (got == 1) {
    C c = kC(reply)[0];
    cd(reply);
    return Kc(c);
  }
  K z = newK(-3, got);
  if (z) std::memcpy(kC(z), kC(reply), static_cast<size_t>(got));
  cd(reply);
  return z;
}

void awaitInput(int) {}
void serviceConnections() {}

}  // namespace w
