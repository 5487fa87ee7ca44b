// Client TCP connections: opening and closing them, messages of one value behind a 16-byte
// header (asynchronous, synchronous requests and their responses), and the one-shot text
// exchange that HTTP requests are built on. This interpreter only connects; it never listens.
#pragma once

#include "core/k.h"

namespace w {

// The message header: a is 1 when the sender is little-endian, d the kind, n the body size.
struct M1 {
  UC a;
  UC b;
  UC c[5];
  UC d;
  I n;
};
static_assert(sizeof(M1) == 16, "the message header is 16 bytes on the wire");

// Message kinds.
enum : I { MSG_ASYNC = 0, MSG_REQUEST = 1, MSG_RESPONSE = 2 };

// Receive state of one connection slot: the header so far, the bytes of the current message
// received so far (header included), the whole message once its header is in, and a client
// value of an accepting side (kept by wipe_tape, cleared by close_tape).
struct M0 {
  M1 m1;
  I r;
  K k;
  I a;
};

// Every connection this interpreter opens receives into slot 64; only one request waits at
// a time, so they can share it.
constexpr I CLIENT_SLOT = 64;
extern M0 CP[65];

// The largest message body accepted from a peer; a larger announced size ends the connection.
constexpr I MESSAGE_MAX = static_cast<I>(1) << 30;

// What read_tape returns when the connection failed or was closed.
inline K tapeClosed() { return reinterpret_cast<K>(static_cast<intptr_t>(-1)); }

I ninit();     // once; later calls return 1 at once
void nfinish();  // at exit; safe to call more than once

// Sends y as one message of kind t: 0, or -1 after a send error (printed with perror) or
// when y cannot be encoded (its error recorded).
I ksender(I sockfd, K y, I t);

// One receive step on socket j into slot i; type 1 while a request of this interpreter
// waits. Returns the response value once it is complete (a new reference), null when more is
// to come or a message was handled (a failed response leaves its error recorded), and
// tapeClosed() after the connection failed or closed (slot cleared, socket closed, .w.c run).
[[nodiscard]] K read_tape(I i, I j, I type);
void wipe_tape(I i);
// Clears slot i, closes the socket and runs the text of .w.c: 1 when .w.c is neither nil
// nor text, else 0.
I close_tape(I i, I sockfd);

// The connection forms of the numbered verbs: h 3: y with h an integer atom, h 4: y with h
// an integer atom, and the one-shot exchange (host; port) 4: text or `host`port 4: text.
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
