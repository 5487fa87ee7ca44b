// Listening: w as a server for other w processes. Connections arrive on listening sockets and
// are served while the console waits for its next line; their messages are handled as the
// connecting side handles those that arrive while it waits (io/network.h).
#pragma once

#include "core/k.h"
#include "io/network.h"

namespace w {

// Listens on "[host:]port": the loopback addresses when no host is named, every address of the
// host otherwise; port 0 takes a free port and prints it on a line of its own. A listener
// already open is closed first. False, with a diagnostic on standard error, when nothing could
// be bound.
bool listenOn(cS address);
// Closes the listening sockets; accepted connections stay and are still served.
void stopListening();
bool isListener(I fd);
bool listening();  // a listening socket is open
// Wakes the wait that serves connections, for it to gather them again.
void wakeServing();

// Waits until connection fd has one of events (poll's), or the deadline (monotonic seconds;
// none when not finite) passes, or the interrupt key is pressed, serving meanwhile the
// listening sockets and the accepted connections whose messages are not being handled: a
// request to this interpreter's own port, or from a peer that connects back to ask its own
// question before it answers, is answered while the request waits.
Wait awaitConnection(int fd, short events, double deadline);

// The console command \i: "[host:]port" listens, "0" stops, nothing shows the port listened
// on. text is what follows the letter. Always true: the line was the command.
bool listenCommand(cS text);

}  // namespace w
