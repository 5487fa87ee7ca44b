// What belongs to the whole process rather than to one area: the lock that evaluating threads
// hold and the values describing this process. They live here so that every layer can take
// the lock or read the arguments without reaching up to the console, which sets them.
#pragma once

#include <mutex>

#include "core/k.h"

// Marks a mutable variable that the whole process shares, one for every thread; it expands to
// nothing. Each such variable says on the line above who changes it. A variable each thread has
// its own of is thread_local instead. tests/processstate.sh fails on a mutable variable at
// namespace scope that is neither, and docs/ARCHITECTURE.md lists them all.
#define PROCESS

namespace w {

// Serialises evaluation between threads (console, timer, message handling). The memory pools,
// the symbols and the global tree have no lock of their own: only its holder touches them.
// Recursive, because a wait under it may evaluate received messages, which take it again.
PROCESS inline std::recursive_mutex execute_mutex;

// Values describing this process, set by start-up: the command line as a list of strings; the
// messaging state (0, nil, nil at start) and the description of this host.
PROCESS inline K WEXL_ARGS = nullptr;
PROCESS inline K WEXL_WHO = nullptr, WEXL_GSET = nullptr, WEXL_IDX = nullptr, WEXL_CLIENT = nullptr;

}  // namespace w
