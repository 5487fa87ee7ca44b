// How much stack an evaluating thread has left. Evaluation recurses along the nesting of the
// program and its values; a thread states its stack size once, and the deep paths ask
// stackLow() so that they fail with "stack" well before the stack overflows.
#pragma once

#include <cstddef>

namespace w {

// The lowest frame address allowed; null: no limit known. Set once when the thread starts
// (markStack). Not in state: it describes the thread's stack, not an evaluation, and the timer
// gives its thread a fresh state at every tick.
extern __thread const char* stackFloor __attribute__((tls_model("local-exec")));

// The calling thread's stack holds `size` bytes below (about) the current frame.
void markStack(std::size_t size);

// The stack of the main thread, from its resource limit.
std::size_t mainStackSize();

inline bool stackLow() { return static_cast<const char*>(__builtin_frame_address(0)) < stackFloor; }

}  // namespace w
