// A pool of worker threads, started at the first large job, that splits loops over the raw
// element arrays of large vectors. Workers never allocate, count references or raise errors:
// the evaluating thread does all of that before and after a job, so the pool needs no locks
// around the object layer, and a job's result does not depend on how many threads ran it.
#pragma once

#include <type_traits>

#include "core/k.h"

namespace w {

// A pause inside a spinning wait, which lets the core run its other work meanwhile.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Threads that share a job, the calling one included: WEXL_THREADS when it is set (1 turns
// the pool off), otherwise the cores this process may run on; never more than the cores.
int workerThreads();

// Element-wise loops shorter than this run on the calling thread: below it, even handing the
// work to watching workers costs more than it saves. Above it the pool measures which is faster.
constexpr I PARALLEL_MIN = I(1) << 17;

// The most parts a job is cut into; per-part results of a reduction fit an array of this size.
constexpr I MAX_PARTS = 64;

// Whether a job large enough to split is split: Measured when the pool times the loop both
// ways (by its part function and size) and takes the faster; Always for a caller whose parts
// are each a large piece of work.
enum class Choice { Measured, Always };

// How a job over [0, n) is cut: it may run on the pool only when n is at least minimum; a part
// covers at least grain elements; at most parts parts (never more than MAX_PARTS); every inner
// boundary is a multiple of align.
struct Split {
  I minimum = PARALLEL_MIN;
  I grain = I(1) << 14;
  I parts = MAX_PARTS;
  I align = 8;
  Choice choice = Choice::Measured;
};

// Runs fn(context, part, begin, end) over consecutive parts covering [0, n) and returns the
// number of parts. Everything runs on the caller, as one part, when n is below the minimum,
// when the pool is off, or when a job is already running (from a worker or another thread).
using PartFunction = void (*)(void* context, I part, I begin, I end);
I runParts(I n, const Split& split, PartFunction fn, void* context);

// body(begin, end) over [0, n), on the pool when n is at least minimum.
template <class Body>
void parallelFor(I n, Body&& body, I minimum = PARALLEL_MIN) {
  using B = std::remove_reference_t<Body>;
  auto call = [](void* c, I, I begin, I end) { (*static_cast<B*>(c))(begin, end); };
  Split split;
  split.minimum = minimum;
  runParts(n, split, call, &body);
}

// body(part, begin, end) over at most MAX_PARTS parts; returns the part count, so that a
// reduction can combine per-part results, kept in an array of MAX_PARTS, in part order.
template <class Body>
I parallelParts(I n, Body&& body, I minimum = PARALLEL_MIN) {
  using B = std::remove_reference_t<Body>;
  auto call = [](void* c, I part, I begin, I end) { (*static_cast<B*>(c))(part, begin, end); };
  Split split;
  split.minimum = minimum;
  return runParts(n, split, call, &body);
}

}  // namespace w
