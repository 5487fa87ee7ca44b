// Connections and messages over BSD sockets. Every byte a peer sends is untrusted: the header
// is checked before anything is allocated, a body buffer grows only as bytes arrive, and a
// peer that misbehaves only ever ends its own connection. Every wait polls in short slices so
// that the interrupt key gets out of it.
#include "io/network.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/errdetail.h"
#include "core/functions.h"
#include "core/interrupt.h"
#include "core/process.h"
#include "core/state.h"
#include "core/symbols.h"
#include "core/tree.h"
#include "eval/apply.h"
#include "eval/execute.h"
#include "io/print.h"
#include "io/serial.h"
#include "io/server.h"
#include "parse/compile.h"
#include "parse/primitives.h"
#include "verbs/compare.h"
#include "verbs/format.h"
#include "verbs/verbs.h"

namespace w {

// A non-blocking call found nothing to do now; the two codes are one on Linux, not everywhere.
static bool wouldBlock() {
  return errno == EAGAIN || (EWOULDBLOCK != EAGAIN && errno == EWOULDBLOCK);
}

// The handle whose message is being handled, 0 when none; the language sees it as .who. Set by
// the message handler, under the execution lock.
PROCESS static I WHO = 0;

// Set once by the first connection.
PROCESS static bool started = false;

I ninit() {
  if (started) return 1;
  // Nothing to start on POSIX; sends use MSG_NOSIGNAL so that a closed peer is an error
  // rather than SIGPIPE, and commands started later keep the default signal handling.
  std::atexit(nfinish);
  started = true;
  return 1;
}

// ---- Receive states, one per connection, indexed by descriptor ----

// The large vectors of the message being received. Each is allocated when its header has come
// and grows with its data as that arrives, in doubling steps that move its pages rather than
// copying them; the message is then read with the vectors in place.
struct ApartVectors {
  WireScan scan;
  struct Piece {
    I offset;  // of the vector's header in the body buffer
    K vector;  // null once the reader took it
  };
  Piece* pieces;  // malloc'd, room of them
  I count, room;
  I filling;   // the piece being received into, or -1
  I bytes;     // its whole data
  I got;       // its data bytes so far
  I capacity;  // its room for them
  I outside;   // data bytes of the message received into vectors, all of them together
};

static void freeApart(M0* t) {
  ApartVectors* a = t->apart;
  if (!a) return;
  for (I i = 0; i < a->count; i++) cd(a->pieces[i].vector);
  std::free(a->pieces);
  std::free(a);
  t->apart = nullptr;
}

// Changed under the execution lock, like every connection's state below.
PROCESS static M0** tapes = nullptr;
PROCESS static I tapeCount = 0;

M0* tapeAt(I fd) { return fd >= 0 && fd < tapeCount ? tapes[fd] : nullptr; }
I tapeLimit() { return tapeCount; }

void dropTape(I fd) {
  M0* t = tapeAt(fd);
  if (!t) return;
  while (Outgoing* o = t->out) {
    t->out = o->next;
    cd(o->message);
    std::free(o);
  }
  freeApart(t);
  std::free(t->body);
  std::free(t);
  tapes[fd] = nullptr;
}

M0* newTape(I fd) {
  if (fd < 0 || fd > INT32_MAX) return nullptr;
  if (fd >= tapeCount) {
    I count = tapeCount ? tapeCount : 64;
    while (count <= fd) count *= 2;
    M0** grown = static_cast<M0**>(std::realloc(tapes, static_cast<size_t>(count) * sizeof(M0*)));
    if (!grown) return nullptr;
    for (I i = tapeCount; i < count; i++) grown[i] = nullptr;
    tapes = grown;
    tapeCount = count;
  }
  dropTape(fd);
  tapes[fd] = static_cast<M0*>(std::calloc(1, sizeof(M0)));
  return tapes[fd];
}

void wipe_tape(I fd) {
  M0* t = tapeAt(fd);
  if (!t) return;
  freeApart(t);
  std::free(t->body);
  t->body = nullptr;
  t->capacity = 0;
  t->r = 0;
  t->m1 = M1{};
}

// ---- Waiting and sending ----

double monotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Waits for events on fd until the deadline (monotonic seconds; infinite when not finite), in
// short slices so that the interrupt key is seen soon after it is pressed.
static Wait waitFor(int fd, short events, double deadline) {
  for (;;) {
    if (takeInterrupt()) return Wait::Interrupted;
    int slice = 200;
    if (std::isfinite(deadline)) {
      double left = deadline - monotonicSeconds();
      if (left <= 0) return Wait::TimedOut;
      if (left * 1000 < slice) slice = static_cast<int>(left * 1000) + 1;
    }
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, slice);
    if (r > 0) return Wait::Ready;
    if (r < 0 && errno != EINTR) return Wait::Failed;
  }
}

// Limits, fixed but for the unit tests, which lower them.
PROCESS double stallSeconds = 30;
PROCESS I queueLimit = static_cast<I>(256) << 20;

// Dropped: the connection was closed because too much waited on it.
enum class Sent { All, Failed, Interrupted, Dropped };

// Sends n bytes, waiting while the peer's window is full; *partial tells whether any byte
// left, in which case an interrupted message has broken the stream. Only for connections this
// interpreter opened: a peer it accepted is never waited for (queueSend).
static Sent sendAll(I fd, const C* p, I n, bool* partial) {
  *partial = false;
  while (n > 0) {
    ssize_t sent =
        send(static_cast<int>(fd), p, static_cast<size_t>(n), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      p += sent;
      n -= sent;
      *partial = true;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && wouldBlock()) {
      Wait w = waitFor(static_cast<int>(fd), POLLOUT, INFINITY);
      if (w == Wait::Interrupted) return Sent::Interrupted;
      if (w == Wait::Failed) return Sent::Failed;
      continue;
    }
    return Sent::Failed;
  }
  return Sent::All;
}

// A connection whose outgoing message was cut off cannot be trusted to frame the next one:
// close it. Records the error of the cut.
static K brokenSend(I fd, bool partial) {
  if (partial) close_tape(fd);
  return kerr("break");
}

// Sends what the socket takes of m from offset *done on, without waiting. False after a send
// failure (errno set).
static bool sendSome(I fd, K m, I* done) {
  while (*done < m->n) {
    ssize_t sent = send(static_cast<int>(fd), kC(m) + *done, static_cast<size_t>(m->n - *done),
                        MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      *done += sent;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    return sent < 0 && wouldBlock();
  }
  return true;
}

// Sends the encoded message m (consumed) on accepted connection fd: what the socket takes goes
// at once, the rest waits behind whatever waits already, for the serving loop to send.
static Sent queueSend(I fd, K m) {
  M0* t = tapeAt(fd);
  I done = 0;
  if (!t->out) {
    if (!sendSome(fd, m, &done)) {
      cd(m);
      return Sent::Failed;
    }
    if (done == m->n) {
      cd(m);
      return Sent::All;
    }
  } else if (t->queued + m->n > queueLimit) {
    C what[96];
    std::snprintf(what, sizeof what, "not reading: %lld bytes waiting, more than %lld allowed",
                  static_cast<long long>(t->queued + m->n), static_cast<long long>(queueLimit));
    diagnose(t, what);
    cd(m);
    close_tape(fd);
    return Sent::Dropped;
  }
  Outgoing* o = static_cast<Outgoing*>(std::malloc(sizeof(Outgoing)));
  if (!o) {
    // The stream would lose a message from its middle: only closing keeps the peer's framing.
    diagnose(t, "out of memory for an answer");
    cd(m);
    close_tape(fd);
    return Sent::Dropped;
  }
  *o = Outgoing{m, nullptr};
  if (t->out) {
    t->outLast->next = o;
  } else {
    t->out = o;
    t->outSent = done;
    t->lastSent = monotonicSeconds();
    wakeServing();
  }
  t->outLast = o;
  t->queued += m->n - done;
  return Sent::All;
}

// Sends what waits on t as far as the socket takes it. False after a send failure (errno set).
static bool sendWaiting(I fd, M0* t) {
  while (Outgoing* o = t->out) {
    I before = t->outSent;
    bool ok = sendSome(fd, o->message, &t->outSent);
    if (t->outSent > before) {
      t->queued -= t->outSent - before;
      t->lastSent = monotonicSeconds();
    }
    if (!ok) return false;
    if (t->outSent < o->message->n) return true;
    t->out = o->next;
    t->outSent = 0;
    cd(o->message);
    std::free(o);
  }
  t->outLast = nullptr;
  return true;
}

bool flushQueue(I fd) {
  M0* t = tapeAt(fd);
  if (!t) return false;
  if (!sendWaiting(fd, t)) {
    diagnose(t, std::strerror(errno));
    close_tape(fd);
    return false;
  }
  if (t->out) return true;
  if (t->readEnded) {
    close_tape(fd);
    return false;
  }
  return true;
}

// The kernel closes every descriptor at exit, so there is no socket layer to shut down. What
// still waits for served peers goes first, for as long as they keep taking it: a peer that
// takes nothing for a second is given up. No handler runs any more.
void nfinish() {
  std::unique_lock<std::recursive_mutex> lock(execute_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;  // the timer's callback is running: nothing is safe to touch
  double last = monotonicSeconds();
  for (;;) {
    std::vector<pollfd> polled;
    for (I d = 0; d < tapeCount; d++)
      if (tapes[d] && tapes[d]->out) polled.push_back(pollfd{static_cast<int>(d), POLLOUT, 0});
    if (polled.empty() || takeInterrupt() || monotonicSeconds() - last > 1) return;
    if (poll(polled.data(), polled.size(), 100) <= 0) continue;
    for (const pollfd& p : polled) {
      if (!p.revents) continue;
      M0* t = tapes[p.fd];
      I before = t->queued;
      if (!sendWaiting(p.fd, t)) dropTape(p.fd);
      else if (t->queued < before) last = monotonicSeconds();
    }
  }
}

// Sends the encoded message m (consumed), queued on an accepted connection, else waiting.
static Sent sendMessage(I fd, K m, bool* partial) {
  *partial = false;
  const M0* t = tapeAt(fd);
  if (t && t->accepted) return queueSend(fd, m);
  Sent s = sendAll(fd, kC(m), m->n, partial);
  cd(m);
  return s;
}

static bool isHandle(K h) { return h->t == T_INT && Ik(h) >= 0 && Ik(h) <= INT32_MAX; }

static bool isSocket(I fd) {
  struct stat st;
  return fd >= 0 && fd <= INT32_MAX && fstat(static_cast<int>(fd), &st) == 0 &&
         S_ISSOCK(st.st_mode);
}

// A handle that messages can go to: a socket, and not one of the listening ones.
static bool isConnection(I fd) { return isSocket(fd) && !isListener(fd); }

I ksender(I sockfd, K y, I t) {
  K m = _bd(y);
  if (!m) return -1;
  kC(m)[7] = static_cast<C>(t);
  bool partial;
  Sent s = sendMessage(sockfd, m, &partial);
  if (s == Sent::Failed) std::perror("conn: send error");
  if (s == Sent::Interrupted) (void)brokenSend(sockfd, partial);
  return s == Sent::All ? 0 : -1;
}

// ---- Handlers and the evaluation of received messages ----

// The value of a handler, or null when it is missing or nil. Borrowed.
static K handler(cS name) {
  K* slot = denameD(&KTREE, name, 0);
  if (!slot || slot == &NIL || !*slot || (*slot)->t == T_NIL) return nullptr;
  return *slot;
}

// Sets .who, the handle whose message is being handled.
static void setWho(I fd) {
  WHO = fd;
  K* slot = denameD(&KTREE, ".who", 1);
  K v = Ki(fd);
  if (!slot || !v) {
    if (v) cd(v);
    return;
  }
  if (*slot) cd(*slot);
  *slot = v;
}

// Text run apart from the line that asked for it, as a line of its own would run, but inside
// whatever the console is doing: under the execution lock, with the caller's display and
// unwinding flags and error location kept, never suspending the console on an error, and
// seeing globals even when the console is suspended inside a function.
// The compiler keeps the texts an error is shown against in buffers of its own, which the text
// compiled here overwrites: the line's are copied and put back as copies.
struct ApartScope {
  std::lock_guard<std::recursive_mutex> lock{execute_mutex};
  SavedState saved{state};
  std::string given, compiled;
  ApartScope() {
    const WhereState& where = saved.kept.where;
    if (where.givenText) given = where.givenText;
    if (where.compiledText) compiled = where.compiledText;
    state.compile = CompileState{};
    state.where = WhereState{};
    state.unwind.leaving = Unwind::None;
    state.display.suspensionDepth = 0;
    state.display.functionErrorHook = nullptr;
  }
  ~ApartScope() {
    static std::string keptGiven, keptCompiled;
    WhereState& where = saved.kept.where;
    if (where.givenText) where.givenText = (keptGiven = given).c_str();
    if (where.compiledText) where.compiledText = (keptCompiled = compiled).c_str();
  }
  ApartScope(const ApartScope&) = delete;
  ApartScope& operator=(const ApartScope&) = delete;
};

// A received message runs apart, with .who naming its connection; its error belongs to the
// peer.
struct MessageScope : ApartScope {
  I savedWho = WHO;
  explicit MessageScope(I fd) { setWho(fd); }
  // A failed asynchronous message may end a waiting request: its error is then left raised.
  bool keepFailure = false;
  ~MessageScope() {
    saved.keepUnwind = keepFailure && state.unwind.leaving == Unwind::Error;
    setWho(savedWho);
  }
};

K callHandler(I fd, K f, K args) {
  MessageScope scope(fd);
  K h = ci(f);  // the handler may redefine itself
  K z = dot(h, args);
  cd(h);
  // Shown here: when the scope ends, the error goes with the rest of the handler's state.
  if (!z) std::printf("%s error\n", state.unwind.errmsg);
  return z;
}

I close_tape(I sockfd) {
  dropTape(sockfd);
  if (close(static_cast<int>(sockfd)) != 0) (void)show(kerr("file"));
  K c = handler(".w.c");
  if (!c) return 0;
  if (c->t != T_CHAR && c->t != -T_CHAR) {
    std::fputs("type error", stdout);
    return 1;
  }
  // A failure that ended the connection (a body that does not decode) stays the recorded
  // error; the text runs with a clear flag, and its own result and error are dropped.
  std::string error = state.unwind.errmsg;
  {
    MessageScope scope(sockfd);
    K text = ci(c);
    K z = KX(text);
    cd(text);
    if (z) cd(z);
  }
  kerr(error.c_str());
  return 0;
}

// A message without a handler: text runs, a list is the argument list of ".", anything else
// is itself.
static K evaluate(K x) {
  if (x->t == -T_CHAR) return KX(x);
  if (x->t == T_SYM || x->t == T_CHAR) return X(CSK(x));
  if (x->t == T_LIST && x->n > 0) return applyToArguments(offsetDot, x);
  return ci(x);
}

// A response while a request waits: (0; value) is the answer, (status; text) the peer's error.
static K takeResponse(K x) {
  if (x->t != T_LIST || x->n != 2 || kK(x)[0]->t != T_INT) {
    kerr("nonce");
    return nullptr;
  }
  K value = kK(x)[1];
  if (Ik(kK(x)[0]) == 0) return ci(value);
  if (value->t != T_CHAR && value->t != -T_CHAR) {
    kerr("nonce");
    return nullptr;
  }
  std::string text = value->t == T_CHAR ? std::string(1, Ck(value))
                                        : std::string(kC(value), static_cast<size_t>(value->n));
  // The console leaves "value" to the compiler that found the name missing, which was the
  // peer's: say it here, or the failure would pass without a word.
  if (text == "value") std::printf("%s %s\n", "value", "error");
  kerr(text.c_str());
  return nullptr;
}

static K errorText() {
  I n = static_cast<I>(std::strlen(state.unwind.errmsg));
  K s = newK(-T_CHAR, n);
  if (s) std::memcpy(kC(s), state.unwind.errmsg, static_cast<size_t>(n));
  return s;
}

// The answer to a request: (0; z), or (1; the error text) when z is null. Consumes z.
static K reply(K z) {
  K answer = newK(T_LIST, 2);
  K status = Ki(z ? 0 : 1);
  K item = z ? z : errorText();
  clearError();
  if (answer && status && item) {
    kK(answer)[0] = status;
    kK(answer)[1] = item;
    return answer;
  }
  if (answer) cd(answer);
  if (status) cd(status);
  if (item) cd(item);
  return nullptr;
}

// Handles one complete message other than an awaited response. A request is always answered,
// also while a request of this interpreter waits: the peer may be calling back and waiting
// for that answer before it answers ours.
static void act(I j, I kind, K x, I type) {
  K h = kind == MSG_ASYNC ? handler(".w.s") : kind == MSG_REQUEST ? handler(".w.g") : nullptr;
  {
    MessageScope scope(j);
    K z;
    scope.keepFailure = kind == MSG_ASYNC && type == 1;
    if (h) {
      h = ci(h);  // the handler may redefine itself
      z = at(h, x);
      cd(h);
    } else {
      z = evaluate(x);
    }
    if (kind == MSG_ASYNC) {
      if (z) cd(z);
      else {
        std::printf("%s error\n", state.unwind.errmsg);
        clearError();
        state.unwind.leaving = Unwind::Error;  // a waiting request ends
      }
      return;
    }
    K answer = reply(z);
    if (kind == MSG_REQUEST && answer && ksender(j, answer, MSG_RESPONSE) != 0 && !errorClear() &&
        std::strcmp(state.unwind.errmsg, "break") != 0 && tapeAt(j)) {
      // A result that cannot travel (a function) is answered with the error, or the peer
      // would wait for ever.
      cd(answer);
      answer = reply(nullptr);
      if (answer) (void)ksender(j, answer, MSG_RESPONSE);
    }
    if (answer) cd(answer);
    clearError();
  }
}

// A misbehaving peer of a listening interpreter is named on standard error; the connecting
// side reports through the error of its request instead.
void diagnose(const M0* t, cS what) {
  if (!t || !t->accepted) return;
  std::fflush(stdout);
  std::fprintf(stderr, "conn: %s port %lld: %s\n", t->host, static_cast<long long>(t->port), what);
}

// The body buffer starts small and doubles as it fills, never beyond the announced size.
constexpr I BODY_STEP = 64 * 1024;

// Set when read_tape took the awaited response, also one that reports a failure.
PROCESS static bool answered = false;

// Items of type t whose data takes at least bytes (a string's room holds its NUL too), and the
// room such items give.
static I itemsFor(I t, I bytes) {
  I items = t == -T_CHAR ? bytes - 1 : (bytes + 7) / 8;
  return items > 0 ? items : 0;
}
static I roomOf(I t, I items) { return t == -T_CHAR ? items + 1 : 8 * items; }

// Body bytes the buffer holds.
static I buffered(const M0* s) { return s->r - 16 - (s->apart ? s->apart->outside : 0); }

// The vector being filled has all its data: its count, its string's NUL, its byte order.
static void finishApart(ApartVectors* a) {
  K v = a->pieces[a->filling].vector;
  v->n = itemsFor(v->t, a->bytes);
  if (v->t == -T_CHAR) kC(v)[v->n] = 0;
  else if (a->scan.swap) membswpI(kV(v), kV(v), a->bytes, 1);
  a->filling = -1;
}

// Doubles the room of the vector being filled, never beyond its data. False when out of memory.
static bool growApart(ApartVectors* a) {
  K* v = &a->pieces[a->filling].vector;
  I t = (*v)->t;
  I room = a->bytes / 2 > a->capacity ? 2 * a->capacity : a->bytes;
  (*v)->n = itemsFor(t, a->got);  // what a move to another block keeps
  if (!kexpanderRaw(v, itemsFor(t, room))) return false;
  a->capacity = roomOf(t, itemsFor(t, room));
  return true;
}

static bool addPiece(ApartVectors* a, I offset, K v) {
  if (a->count == a->room) {
    I room = a->room ? 2 * a->room : 4;
    auto* grown = static_cast<ApartVectors::Piece*>(
        std::realloc(a->pieces, static_cast<size_t>(room) * sizeof(ApartVectors::Piece)));
    if (!grown) return false;
    a->pieces = grown;
    a->room = room;
  }
  a->pieces[a->count++] = ApartVectors::Piece{offset, v};
  return true;
}

// Follows what came into the buffer to the headers of large vectors. The bytes of such a
// vector's data that came with its header go into the vector, and what came after them moves
// back down the buffer, where the next object belongs. False when out of memory.
static bool scanApart(M0* s) {
  ApartVectors* a = s->apart;
  ApartVector found;
  while (a->filling < 0 && wireScan(&a->scan, s->body, buffered(s), &found)) {
    I start = a->scan.scanned, tail = buffered(s) - start;
    // A block the size of the whole vector that is free already costs nothing to take: the
    // data then lands where it stays without a page to fault in. Otherwise the room starts
    // small and follows the data.
    I first = tail > BODY_STEP ? tail : BODY_STEP;
    if (first > found.bytes || blockHeld(found.t, found.n)) first = found.bytes;
    K v = newKraw(found.t, itemsFor(found.t, first));
    if (!v) return false;
    if (!addPiece(a, found.offset, v)) {
      cd(v);
      return false;
    }
    I moved = tail < found.bytes ? tail : found.bytes;
    std::memcpy(kC(v), s->body + start, static_cast<size_t>(moved));
    std::memmove(s->body + start, s->body + start + moved, static_cast<size_t>(tail - moved));
    a->filling = a->count - 1;
    a->bytes = found.bytes;
    a->capacity = roomOf(found.t, itemsFor(found.t, first));
    a->got = moved;
    a->outside += moved;
    if (moved == found.bytes) finishApart(a);
  }
  return true;
}

// Gives the reader the vector received apart whose header stands at offset of the buffer.
static K placeApart(V context, const C* encoding, I offset, bool*) {
  ApartVectors* a = static_cast<ApartVectors*>(context);
  ApartVectors::Piece* end = a->pieces + a->count;
  ApartVectors::Piece* piece = std::lower_bound(
      a->pieces, end, offset, [](const ApartVectors::Piece& p, I o) { return p.offset < o; });
  if (piece == end || piece->offset != offset || !piece->vector) return nullptr;
  I t, n;
  std::memcpy(&t, encoding, 8);
  std::memcpy(&n, encoding + 8, 8);
  if (a->scan.swap) t = bswapI(t), n = bswapI(n);
  K v = piece->vector;
  if (v->t != t || v->n != n) return nullptr;
  piece->vector = nullptr;
  return v;
}

// Out of memory while receiving: the connection cannot go on.
static K receiveFailed(I j, M0* s) {
  diagnose(s, "out of memory for a message");
  kerr("wsfull");
  close_tape(j);
  return tapeClosed();
}

K read_tape(I j, I type) {
  bool received;
  return receiveStep(j, type, &received);
}

// Where the bytes of the next receive on a connection go.
enum class Into { Header, ApartVector, Body };

static Into destination(const M0* s) {
  if (s->r < 16) return Into::Header;
  return s->apart && s->apart->filling >= 0 ? Into::ApartVector : Into::Body;
}

// The room the next receive fills: the rest of the header, or of the vector being received
// apart or of the body buffer, either doubled when it is full (the body never beyond what the
// message still holds). False when out of memory.
static bool receiveRoom(M0* s, Into into, C** at, I* want) {
  if (into == Into::Header) {
    *at = reinterpret_cast<C*>(&s->m1) + s->r;
    *want = 16 - s->r;
    return true;
  }
  if (into == Into::ApartVector) {
    ApartVectors* a = s->apart;
    if (a->got == a->capacity && !growApart(a)) return false;
    *at = kC(a->pieces[a->filling].vector) + a->got;
    *want = a->capacity - a->got;
    return true;
  }
  I have = buffered(s);
  if (have == s->capacity) {
    I grown = s->capacity ? 2 * s->capacity : BODY_STEP;
    I most = have + 16 + s->m1.n - s->r;  // all that is still to come
    if (grown > most) grown = most;
    C* body = static_cast<C*>(std::realloc(s->body, static_cast<size_t>(grown)));
    if (!body) return false;
    s->body = body;
    s->capacity = grown;
  }
  *at = s->body + have;
  // Room left by a vector received apart is not for the next message.
  *want = s->capacity - have;
  if (*want > 16 + s->m1.n - s->r) *want = 16 + s->m1.n - s->r;
  return true;
}

// The receive on connection j brought no byte: got is 0 when the peer ended its side, below 0
// when it failed (errno says why). A peer that has said all it will may still read: what waits
// for it goes first. Not while a request of this interpreter waits on it, which can now never
// be answered. Otherwise the connection is closed.
static K receivedNothing(I j, M0* s, I type, ssize_t got) {
  if (got == 0 && s->r == 0 && s->out && type == 0) {
    s->readEnded = true;
    return nullptr;
  }
  if (got < 0) {
    if (s->accepted) diagnose(s, std::strerror(errno));
    else std::perror("recv");
  } else if (s->r > 0) {
    diagnose(s, "closed in the middle of a message");
  }
  close_tape(j);
  return tapeClosed();
}

// Counts the got bytes that came into the room of into. Bytes that came into the body buffer
// are followed to the headers of large vectors. False when out of memory.
static bool countReceived(M0* s, Into into, ssize_t got) {
  s->r += got;
  s->lastByte = monotonicSeconds();
  ApartVectors* a = s->apart;
  if (into == Into::ApartVector) {
    a->got += got;
    a->outside += got;
    if (a->got == a->bytes) finishApart(a);
    return true;
  }
  return into == Into::Header || !a || scanApart(s);
}

// The header of connection j's message has come whole. A size the peer cannot mean ends the
// connection before anything is allocated: false then. Only a message that large can hold a
// vector worth receiving apart; without the memory to follow it, it is received whole as any
// other.
static bool acceptHeader(I j, M0* s) {
  if (s->m1.a != 1) s->m1.n = bswapI(s->m1.n);
  if (s->m1.n < 0 || s->m1.n > MESSAGE_MAX) {
    C what[64];
    std::snprintf(what, sizeof what, "message of %lld bytes refused",
                  static_cast<long long>(s->m1.n));
    if (s->accepted) diagnose(s, what);
    else {
      std::fflush(stdout);
      std::fprintf(stderr, "conn: %s\n", what);
    }
    close_tape(j);
    return false;
  }
  if (s->m1.n >= 16 + APART_BYTES &&
      (s->apart = static_cast<ApartVectors*>(std::calloc(1, sizeof(ApartVectors))))) {
    s->apart->scan = wireScanStart(s->m1.n, s->m1.a != 1);
    s->apart->filling = -1;
  }
  return true;
}

// Reads the value of connection j's complete message, with the vectors received apart put in
// their places. Null after a message that cannot be read, which closes the connection.
static K decodeMessage(I j, M0* s) {
  I swap = s->m1.a != 1;
  I used = 0;
  K x;
  if (s->m1.n == 0) {
    x = kerr("nonce");
  } else if (s->apart) {
    VectorPlacer placer{placeApart, s->apart, Placed::Apart};
    x = rrepPlaced(s->body, s->body + buffered(s), &used, WIRE_FORM, swap, &placer);
  } else {
    x = rrep(s->body, s->body + s->m1.n, &used, WIRE_FORM, swap);
  }
  if (!x) {
    diagnose(s, "a message that cannot be read");
    close_tape(j);
  }
  return x;
}

// The connections whose messages are being handled, innermost last; changed under the
// execution lock. Nesting deeper than the marks goes unmarked.
constexpr int HANDLING_MARKS = 64;
PROCESS static I handling[HANDLING_MARKS];
PROCESS static int handlingDepth = 0;

bool beingHandled(I fd) {
  int marked = std::min(handlingDepth, HANDLING_MARKS);
  return std::find(handling, handling + marked, fd) != handling + marked;
}

// Connection j's message has come whole: its value is the awaited response, returned, or it
// is passed over (the late answer to a request given up) or handled.
static K takeMessage(I j, M0* s, I type) {
  I kind = s->m1.d;
  K x = decodeMessage(j, s);
  if (!x) return tapeClosed();
  wipe_tape(j);
  if (kind == MSG_RESPONSE && s->abandoned > 0) {
    // The late answer to a request given up earlier.
    s->abandoned--;
    cd(x);
    return nullptr;
  }
  if (kind == MSG_RESPONSE && type == 1) {
    answered = true;
    K z = takeResponse(x);
    cd(x);
    return z;
  }
  // From here on the state may be gone: the message can close its own connection.
  if (handlingDepth < HANDLING_MARKS) handling[handlingDepth] = j;
  handlingDepth++;
  act(j, kind, x, type);
  handlingDepth--;
  answered = false;  // a request made while handling it had its own answer
  cd(x);
  return nullptr;
}

K receiveStep(I j, I type, bool* received) {
  *received = false;
  answered = false;
  // A connection closed meanwhile (by a message handled on it, say) has no state.
  M0* s = tapeAt(j);
  if (!s) return tapeClosed();
  Into into = destination(s);
  C* at;
  I want;
  if (!receiveRoom(s, into, &at, &want)) return receiveFailed(j, s);
  ssize_t got = recv(static_cast<int>(j), at, static_cast<size_t>(want), MSG_DONTWAIT);
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return nullptr;
  *received = got > 0;
  if (got <= 0) return receivedNothing(j, s, type, got);
  if (!countReceived(s, into, got)) return receiveFailed(j, s);
  if (into == Into::Header && s->r == 16 && !acceptHeader(j, s)) return tapeClosed();
  if (s->r < 16 || s->r < 16 + s->m1.n) return nullptr;
  return takeMessage(j, s, type);
}

// ---- Opening connections ----

// How a connection attempt reports: a connection opened with 3: tells of every address that
// fails; the one-shot exchange only of the outcome.
enum class Report { EachAddress, OutcomeOnly };

static addrinfo* resolve(cS host, cS port, Report report) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int e = getaddrinfo(host, port, &hints, &list);
  if (e != 0) {
    if (report == Report::EachAddress) std::printf("getaddrinfo failed:%d\n", e);
    else std::printf("getaddrinfo failed with error: %d\n", e);
    return nullptr;
  }
  return list;
}

static void noDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

enum class Link { Open, NoSocket, Refused, TimedOut, Interrupted };

// Connects without blocking for longer than the quiet interval (INFINITY: as long as it takes),
// the interrupt key getting out of the wait. The socket is left non-blocking.
static Link connectWithin(addrinfo* p, double quiet, int* fd, int* last) {
  *fd = socket(p->ai_family, p->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, p->ai_protocol);
  if (*fd < 0) {
    *last = errno;
    return Link::NoSocket;
  }
  if (connect(*fd, p->ai_addr, p->ai_addrlen) == 0) return Link::Open;
  if (errno != EINPROGRESS) {
    *last = errno;
    close(*fd);
    return Link::Refused;
  }
  Wait w = waitFor(*fd, POLLOUT, std::isfinite(quiet) ? monotonicSeconds() + quiet : HUGE_VAL);
  int error = 0;
  socklen_t length = sizeof error;
  if (w == Wait::Ready && getsockopt(*fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
    return Link::Open;
  *last = w == Wait::TimedOut ? ETIMEDOUT : error ? error : errno;
  close(*fd);
  return w == Wait::Interrupted ? Link::Interrupted
         : w == Wait::TimedOut  ? Link::TimedOut
                                : Link::Refused;
}

// Connects to the first address of host and port that accepts. Returns the socket, -2 when the
// name does not resolve or the interrupt key was pressed (the error recorded), or -1 when no
// address accepts.
static I connectTo(cS host, cS port) {
  addrinfo* list = resolve(host, port, Report::EachAddress);
  if (!list) return -2;
  int last = 0;
  for (addrinfo* p = list; p; p = p->ai_next) {
    int fd;
    Link link = connectWithin(p, INFINITY, &fd, &last);
    if (link == Link::Open) {
      freeaddrinfo(list);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      noDelay(fd);
      return fd;
    }
    if (link == Link::Interrupted) {
      freeaddrinfo(list);
      kerr("break");
      return -2;
    }
    if (link == Link::NoSocket) std::printf("client socket(): %ld\n", static_cast<long>(last));
    else std::printf("client connect(): %d\n", last);
  }
  freeaddrinfo(list);
  std::fflush(stdout);
  std::fprintf(stderr, "conn: failed to connect (%d)\n", last);
  return -1;
}

K _3m(K a) {
  ninit();
  if (isHandle(a)) {
    // Only a socket can be a handle: the console's own files are not closed by mistake.
    I fd = Ik(a);
    if (!isConnection(fd) || close(static_cast<int>(fd)) != 0) return kerr("domain");
    dropTape(fd);
    return _n();
  }
  if (a->t != T_LIST || a->n != 2 || kK(a)[0]->t != T_SYM || kK(a)[1]->t != T_INT)
    return kerr("type");
  C port[32];
  std::snprintf(port, sizeof port, "%lld", static_cast<long long>(Ik(kK(a)[1])));
  I fd = connectTo(Sk(kK(a)[0]), port);
  if (fd == -2 && !errorClear()) return nullptr;
  if (fd < 0) return kerr("domain");
  if (!newTape(fd)) {
    close(static_cast<int>(fd));
    return kerr("wsfull");
  }
  return Ki(fd);
}

// ---- Messages from the language ----

static bool isAssignVerbValue(K f) {
  if (f->t != T_FUNC || f->n != KIND_DERIVED) return false;
  K code = DerivedView(f).code();
  return code && code->t == -T_SYM && code->n >= 1 && codeItems(code)[0] == offsetColon;
}

// Bound arguments missing in the same places, all the way down. Match does not tell a
// missing argument from a bound nil, which print alike.
static bool sameGaps(K a, K b) {
  std::vector<std::pair<K, K>> pending{{a, b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (!x || !y) {
      if (x != y) return false;
      continue;
    }
    if (x->t == T_FUNC && y->t == T_FUNC && isCallableKind(x->n) && isCallableKind(y->n)) {
      x = CallableView(x).boundArguments();
      y = CallableView(y).boundArguments();
      if (!x || !y) {
        if (x != y) return false;
        continue;
      }
    }
    if ((x->t == T_LIST || x->t == T_DICT) && x->t == y->t && x->n == y->n)
      for (I i = 0; i < x->n; i++) pending.push_back({kK(x)[i], kK(y)[i]});
  }
  return true;
}

// The printed form of f, floats in their shortest exact digits, when it reads back as f; else
// null with "nyi" and a detail line. Reading it back runs no function: the printer writes
// literals, lambdas and projections only.
static K faithfulText(K f) {
  K printed;
  {
    I digits = PP;
    PP = 0;
    printed = repr(f);
    PP = digits;
  }
  if (!printed) return nullptr;
  bool same;
  {
    ApartScope scope;
    K back = KX(printed);
    same = back && matchI(back, f) && sameGaps(back, f);
    if (back) cd(back);
  }
  if (same) return printed;
  std::string shown(kC(printed), static_cast<size_t>(std::min<I>(printed->n, 60)));
  if (printed->n > 60) shown += "...";
  cd(printed);
  return kerrDetail("nyi", "no text defines %s: it does not read back as the same function",
                    shown.c_str());
}

// (name; (); f) or (name; (); :; f): the text "name:{body}" or "name:verb" that defines f; a
// projection's text holds its bound arguments.
static K definitionText(K y) {
  if (y->t != T_LIST || (y->n != 3 && y->n != 4)) return nullptr;
  K name = kK(y)[0], index = kK(y)[1], f = kK(y)[y->n - 1];
  if (name->t != T_SYM || index->t != T_LIST || index->n != 0) return nullptr;
  if (y->n == 4 && !isAssignVerbValue(kK(y)[2])) return nullptr;
  if (f->t != T_FUNC) return nullptr;
  std::string text = Sk(name);
  if (f->n == KIND_LAMBDA && !CallableView(f).boundArguments()) {
    K body = LambdaView(f).text();
    if (!body || body->t != -T_CHAR) return nullptr;
    text += ":{";
    text.append(kC(body), static_cast<size_t>(body->n));
    text += "}";
  } else if (f->n == KIND_DERIVED || f->n == KIND_LAMBDA) {
    K printed = faithfulText(f);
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
  if (y->t == -T_CHAR) {
    message = ci(y);
  } else if (y->t == T_CHAR) {
    // A one-character text is an atom; it is sent as the string it was typed as.
    message = newK(-T_CHAR, 1);
    if (!message) return nullptr;
    kC(message)[0] = Ck(y);
  } else {
    message = definitionText(y);
    if (!message) return errorClear() ? kerr("nyi") : nullptr;
  }
  I r = ksender(Ik(h), message, MSG_ASYNC);
  cd(message);
  if (r != 0) return errorClear() ? kerr("domain") : nullptr;
  return _n();
}

// Gives up the request waiting on fd: its answer, when it comes, is not taken for the next.
static void abandon(I fd) {
  if (M0* t = tapeAt(fd)) t->abandoned++;
}

K request(K h, K y) {
  if (!isHandle(h)) return kerr("domain");
  I fd = Ik(h);
  if (!isConnection(fd)) {
    std::perror("conn: send error");
    return kerr("domain");
  }
  if (!tapeAt(fd) && !newTape(fd)) return kerr("wsfull");
  K m = _bd(y);
  if (!m) return nullptr;
  kC(m)[7] = static_cast<C>(MSG_REQUEST);
  bool partial;
  Sent sent = sendMessage(fd, m, &partial);
  if (sent == Sent::Interrupted) return brokenSend(fd, partial);
  if (sent == Sent::Dropped) return kerr("domain");
  if (sent == Sent::Failed) {
    std::perror("conn: send error");
    return kerr("domain");
  }
  // The state is looked up afresh each time: a message handled meanwhile may close fd. On an
  // accepted connection the request itself, and the answers to what the peer asks meanwhile,
  // may be waiting to go: they are sent as the peer reads, and a peer that stops reading is
  // given up after the stall interval.
  for (;;) {
    if (state.unwind.leaving == Unwind::Error) {
      abandon(fd);
      return nullptr;
    }
    M0* t = tapeAt(fd);
    if (t && t->out && !flushQueue(fd)) return kerr("domain");
    t = tapeAt(fd);
    bool waiting = t && t->out;
    Wait w = awaitConnection(static_cast<int>(fd), waiting ? POLLIN | POLLOUT : POLLIN,
                             waiting ? t->lastSent + stallSeconds : HUGE_VAL);
    if (w == Wait::TimedOut) {
      diagnose(t, "stopped reading");
      close_tape(fd);
      return kerr("timeout");
    }
    if (w == Wait::Interrupted) {
      abandon(fd);
      return kerr("break");
    }
    if (w == Wait::Failed) {
      abandon(fd);
      return kerr("domain");
    }
    K z = read_tape(fd, 1);
    if (z == tapeClosed()) return kerr("domain");
    if (z || answered) return z;
  }
}

// ---- The one-shot text exchange ----

// The quiet interval: how long the exchange waits for the next byte, connecting included.
constexpr double ONE_SHOT_QUIET = 30;

// Seconds as an integer or float atom, more than 0.
static bool seconds(K x, double* s) {
  if (x->t == T_INT && Ik(x) != IN) *s = static_cast<double>(Ik(x));
  else if (x->t == T_FLOAT && !std::isnan(Fk(x))) *s = Fk(x);
  else {
    kerr(x->t == T_INT || x->t == T_FLOAT ? "domain" : "type");
    return false;
  }
  if (!(*s > 0)) {
    kerr("domain");
    return false;
  }
  return true;
}

// Reads until the peer closes. Null with "timeout" when nothing came within the quiet
// interval, "wsfull" beyond the limit, "break" on the interrupt key.
static K receiveAll(int fd, double quiet, I limit) {
  C* buffer = nullptr;
  I size = 0, capacity = 0;
  double last = monotonicSeconds();
  cS failure = nullptr;
  for (;;) {
    if (size == capacity) {
      if (size > limit) {
        failure = "wsfull";
        break;
      }
      I grown = capacity ? 2 * capacity : BODY_STEP;
      if (grown > limit + 1) grown = limit + 1;
      C* more = static_cast<C*>(std::realloc(buffer, static_cast<size_t>(grown)));
      if (!more) {
        failure = "wsfull";
        break;
      }
      buffer = more;
      capacity = grown;
    }
    ssize_t got = recv(fd, buffer + size, static_cast<size_t>(capacity - size), MSG_DONTWAIT);
    if (got > 0) {
      size += got;
      last = monotonicSeconds();
      continue;
    }
    if (got == 0) break;
    if (errno == EINTR) continue;
    if (!wouldBlock()) {
      failure = "read";
      break;
    }
    Wait w = waitFor(fd, POLLIN, last + quiet);
    if (w == Wait::Interrupted) {
      failure = "break";
      break;
    }
    if (w == Wait::Failed) {
      failure = "read";
      break;
    }
    // A peer that goes quiet without closing has said all it will.
    if (w == Wait::TimedOut) {
      if (size == 0) failure = "timeout";
      break;
    }
  }
  if (size > limit) failure = "wsfull";
  K z = nullptr;
  if (failure) kerr(failure);
  else if (size == 0) z = _n();
  else if (size == 1) z = Kc(buffer[0]);
  else if ((z = newK(-T_CHAR, size))) std::memcpy(kC(z), buffer, static_cast<size_t>(size));
  std::free(buffer);
  return z;
}

K _4d_(K a, K b) {
  C port[32];
  cS host;
  double quiet = ONE_SHOT_QUIET;
  I limit = MESSAGE_MAX;
  if (a->t == -T_SYM && a->n == 2) {
    host = kS(a)[0];
    std::snprintf(port, sizeof port, "%s", kS(a)[1]);
    if (std::strlen(kS(a)[1]) >= sizeof port) return kerr("write");
  } else if (a->t == T_LIST && a->n >= 2 && a->n <= 4 && kK(a)[0]->t == T_SYM &&
             ((kK(a)[1]->t == T_INT && Ik(kK(a)[1]) >= 0) || kK(a)[1]->t == T_SYM)) {
    host = Sk(kK(a)[0]);
    K p = kK(a)[1];
    if (p->t == T_SYM) {
      if (std::strlen(Sk(p)) >= sizeof port) return kerr("write");
      std::snprintf(port, sizeof port, "%s", Sk(p));
    } else if (std::snprintf(port, 6, "%lld", static_cast<long long>(Ik(p))) > 5) {
      return kerr("write");
    }
    if (a->n >= 3 && !seconds(kK(a)[2], &quiet)) return nullptr;
    if (a->n == 4) {
      K l = kK(a)[3];
      if (l->t != T_INT) return kerr("type");
      if (Ik(l) <= 0) return kerr("domain");
      limit = Ik(l);
    }
  } else {
    return kerr("type");
  }
  if (b->t != -T_CHAR) return kerr("type");
  ninit();

  addrinfo* list = resolve(host, port, Report::OutcomeOnly);
  if (!list) return kerr("domain");
  int fd = -1, last = 0;
  Link link = Link::Refused;
  for (addrinfo* p = list; p; p = p->ai_next) {
    link = connectWithin(p, quiet, &fd, &last);
    if (link == Link::Open || link == Link::Interrupted) break;
  }
  freeaddrinfo(list);
  if (link == Link::Interrupted) return kerr("break");
  if (link != Link::Open) {
    std::fflush(stdout);
    std::fprintf(stderr, "conn: cannot connect to %s port %s (%d)\n", host, port, last);
    return kerr(link == Link::TimedOut ? "timeout" : "domain");
  }
  noDelay(fd);
  std::string text(kC(b), static_cast<size_t>(b->n));
  text += "\r\n\r\n";
  bool partial;
  Sent sent = sendAll(fd, text.data(), static_cast<I>(text.size()), &partial);
  if (sent != Sent::All) {
    int e = errno;
    if (sent == Sent::Failed) std::printf("errno:%d\n", e);
    if (close(fd) != 0) return kerr("file");
    return kerr(sent == Sent::Interrupted ? "break" : "write");
  }
  K z = receiveAll(fd, quiet, limit);
  if (close(fd) != 0) {
    if (z) cd(z);
    return kerr("file");
  }
  return z;
}

}  // namespace w
