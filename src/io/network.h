// TCP connections: opening and closing them, messages of one value behind a 16-byte header
// (asynchronous, synchronous requests and their responses), and the one-shot text exchange
// that HTTP requests are built on. The listening side lives in io/server.h; both share the
// receive state kept here, one per connection.
#pragma once

#include "core/k.h"

namespace w {

// The message header: a is 1 when the sender is little-endian, d the kind, n the body size.
struct M1 {  // message header
  UC a;      // 1 when the sender is little-endian
  UC b;      // not read
  UC c[5];   // not read
  UC d;      // the message kind
  I n;       // bytes in the body
};
static_assert(sizeof(M1) == 16, "the message header is 16 bytes on the wire");

// Message kinds.
enum : I { MSG_ASYNC = 0, MSG_REQUEST = 1, MSG_RESPONSE = 2 };

// One message waiting to be sent on an accepted connection.
struct Outgoing {
  K message;  // the whole encoded message, header included
  Outgoing* next;
};

struct ApartVectors;  // the large vectors of a message, read straight into place (network.cpp)

// Receive state of one connection, found by its descriptor. The body buffer grows as bytes
// arrive, so memory follows what a peer sent, not what its header announced; so does each large
// vector of the message, which is received into the vector itself rather than into the buffer. What
// goes to a peer this interpreter accepted is queued and sent as its socket takes it, so that a
// peer that reads slowly or not at all holds up nobody but itself.
struct M0 {
  M1 m1;    // the header so far
  I r;      // bytes of the current message so far, header included
  C* body;  // malloc'd, capacity bytes; null before the first body byte
  I capacity;
  ApartVectors* apart;  // for a large message: its large vectors, kept out of body; else null
  I abandoned;    // responses still owed to requests given up (interrupted); dropped on arrival
  bool accepted;  // the connection came in through a listening socket
  C host[48];     // the peer's address and port, for an accepted connection
  I port;
  double lastByte;  // monotonic seconds when the last byte came
  Outgoing* out;    // messages waiting to be sent, oldest first; null when none
  Outgoing* outLast;
  I outSent;        // bytes of the first waiting message already sent
  I queued;         // bytes waiting, all messages together
  double lastSent;  // monotonic seconds when a waiting byte last left (or the first one waited)
  bool readEnded;   // the peer ended its side: closed once what waits for it has gone
};

// How long a listening interpreter lets a peer it accepted stall in the middle of a message,
// or leave an answer unread, before it drops the connection: 30 seconds.
extern double stallSeconds;

double monotonicSeconds();

// How a wait for a connection ended.
enum class Wait { Ready, TimedOut, Interrupted, Failed };

// True while a message that came on connection fd is being handled: what else it sends waits
// until that one is done, so that its answers keep their order.
bool beingHandled(I fd);

// The largest message body accepted from a peer; a larger announced size ends the connection.
// Also the default limit of a one-shot reply.
constexpr I MESSAGE_MAX = static_cast<I>(1) << 30;

// How many bytes may wait to be sent on one accepted connection: 256 MiB. A message that would
// take the queue beyond it closes that connection; a message alone in the queue always waits,
// so an answer of any size reaches a peer that reads it.
extern I queueLimit;

// What read_tape returns when the connection failed or was closed.
inline K tapeClosed() { return reinterpret_cast<K>(static_cast<intptr_t>(-1)); }

I ninit();       // once; later calls return 1 at once
void nfinish();  // at exit; safe to call more than once

// The state of connection fd, or null when it has none.
M0* tapeAt(I fd);
// A fresh state for a connection just opened or accepted (the old one, if any, is dropped);
// null when out of memory.
M0* newTape(I fd);
void dropTape(I fd);
// Diagnoses that connection fd ended because of what: "conn: host port n: what" on standard
// error, for accepted connections only.
void diagnose(const M0* t, cS what);
// One past the highest descriptor that may have a state, for walking every connection.
I tapeLimit();

// Sends y as one message of kind t: 0, or -1 after a send error (printed with perror) or
// when y cannot be encoded (its error recorded). On an accepted connection it does not wait:
// what the socket does not take at once is queued (-1, the connection closed, beyond
// queueLimit).
I ksender(I sockfd, K y, I t);
// Sends what waits on accepted connection fd as far as its socket takes it, without waiting.
// False when the connection is gone: a send failed, or the peer had ended its side and all
// that waited has gone (closed through close_tape).
bool flushQueue(I fd);

// One receive step on connection j; type 1 while a request of this interpreter waits on it.
// Never blocks. Returns the response value once it is complete (a new reference), null when
// more is to come or a message was handled (a failed response leaves its error recorded),
// and tapeClosed() after the connection failed or closed (state dropped, socket closed, .w.c
// run).
[[nodiscard]] K read_tape(I j, I type);
// The same, telling whether any byte came (false: nothing was waiting).
[[nodiscard]] K receiveStep(I j, I type, bool* received);
void wipe_tape(I fd);  // back to waiting for a header
// Drops fd's state, closes the socket and runs the text of .w.c: 1 when .w.c is neither nil
// nor text, else 0.
I close_tape(I sockfd);

// While a message is handled, the global .who holds the handle of its connection (0 when none).
// Applies f to the argument list args as a handler of connection fd: with .who set to fd and
// the caller's state kept. New reference, or null when it failed; the error is shown, not left.
[[nodiscard]] K callHandler(I fd, K f, K args);

// The connection forms of the numbered verbs: h 3: y with h an integer atom, h 4: y with h
// an integer atom, and the one-shot exchange (host; port) 4: text, (host; port; seconds) 4:
// text, (host; port; seconds; bytes) 4: text or `host`port 4: text.
// _3m (open and close) is declared with the other verbs.
[[nodiscard]] K sendAsync(K h, K y);
[[nodiscard]] K request(K h, K y);
[[nodiscard]] K _4d_(K a, K b);

// The console's wait for its next input: returns once fd is readable (or an interrupt came),
// serving listening sockets and accepted connections meanwhile. Returns at once while this
// interpreter serves no connection.
void awaitInput(int fd);
// Serves the connections that have data ready without blocking, for a line editor's idle hook.
void serviceConnections();
}  // namespace w
