// Messages from a peer: the bytes arrive on a socket and are read with the receive step while
// a request waits, until the connection closes. Received text is evaluated, so the sandbox is
// closed and text that may not run is passed over.
#include <sys/socket.h>
#include <unistd.h>

#include "harness.h"
#include "io/network.h"

// Allocations beyond what the machine can give fail, as they would outside the sanitizer. The
// sandbox leaves the leak checker no way to stop the threads, so it is off.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=1536";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start(fuzz::Sandbox::Closed);
  if (!fuzz::harmless(data, size, fuzz::Bytes::Binary)) return -1;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
  bool sent = size == 0 || write(pair[1], data, size) == static_cast<ssize_t>(size);
  close(pair[1]);
  // The peer has closed its end, so the reads end with the connection closed.
  if (sent && w::newTape(pair[0])) {
    for (;;) {
      w::K z = w::read_tape(pair[0], 1);
      if (z == w::tapeClosed()) break;
      w::cd(z);
    }
  } else {
    close(pair[0]);
  }
  fuzz::resetState();
  return 0;
}
