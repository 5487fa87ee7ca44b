// The worker pool. One job runs at a time: the caller publishes it under the pool's mutex,
// wakes the workers and takes parts itself; parts are claimed through an atomic counter, so a
// worker that is slow to wake (the machine is shared) simply takes fewer of them.
#include "core/workers.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace w {

namespace {

constexpr int THREADS_MAX = 64;

// A job as the workers see it: copied under the mutex when they wake, so that a worker that
// wakes late reads a consistent description even if newer jobs have been published since.
struct Job {
  PartFunction fn = nullptr;
  void* context = nullptr;
  I n = 0, parts = 0, align = 1;
  uint64_t generation = 0;
};

// Parts are claimed from `ticket`, which holds the job's generation in its high bits and the
// next part in its low 16: a claim names the generation it belongs to, so a worker still
// holding an old job can never take a part of a newer one.
constexpr int PART_BITS = 16;

struct Pool {
  std::mutex mutex;
  std::condition_variable wake;  // a new job was published
  std::condition_variable done;  // the last part of the job finished
  Job job;                       // the latest job, written under the mutex
  std::atomic<uint64_t> published{0};
  std::atomic<uint64_t> ticket{0};
  std::atomic<I> completed{0};
  bool callerWaiting = false;
};

// Created once and never destroyed: the workers sleep in it until the process ends.
Pool* pool = nullptr;
int threadCount = 0;               // 0 until decided
std::atomic<bool> running{false};  // a job is in progress

int cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int c = CPU_COUNT(&set);
    if (c > 0) return c;
  }
  unsigned h = std::thread::hardware_concurrency();
  return h ? static_cast<int>(h) : 1;
}

int decideThreads() {
  int limit = std::min(cores(), THREADS_MAX);
  const char* setting = std::getenv("WEXL_THREADS");
  if (setting && *setting) {
    char* end = nullptr;
    long v = std::strtol(setting, &end, 10);
    if (end && *end == 0 && v >= 1) return static_cast<int>(std::min<long>(v, limit));
  }
  return limit;
}

I partBegin(const Job& j, I part) {
  if (part >= j.parts) return j.n;
  I base = j.n / j.parts, extra = j.n % j.parts;
  I b = part * base + std::min(part, extra);
  return part == 0 ? 0 : b - b % j.align;
}

// Takes parts of job j until none is left; the one who finishes the last part wakes the caller.
void takeParts(Pool& p, const Job& j) {
  uint64_t mine = j.generation << PART_BITS;
  for (;;) {
    uint64_t t = p.ticket.load(std::memory_order_relaxed);
    I part;
    for (;;) {
      if ((t & ~((uint64_t(1) << PART_BITS) - 1)) != mine) return;
      part = static_cast<I>(t & ((uint64_t(1) << PART_BITS) - 1));
      if (part >= j.parts) return;
      if (p.ticket.compare_exchange_weak(t, t + 1, std::memory_order_acquire, std::memory_order_relaxed)) break;
    }
    j.fn(j.context, part, partBegin(j, part), partBegin(j, part + 1));
    if (p.completed.fetch_add(1, std::memory_order_acq_rel) + 1 == j.parts) {
      std::lock_guard<std::mutex> lock(p.mutex);
      if (p.callerWaiting) p.done.notify_one();
    }
  }
}

// After a job a worker watches for the next one for a moment before it sleeps: vector verbs
// often come in runs, and waking a sleeping thread costs tens of microseconds.
constexpr int WATCH_SPINS = 4000;

void workerMain() {
  Pool& p = *pool;
  uint64_t seen = 0;
  for (;;) {
    for (int i = 0; i < WATCH_SPINS && p.published.load(std::memory_order_acquire) == seen; i++) relax();
    Job j;
    {
      std::unique_lock<std::mutex> lock(p.mutex);
      p.wake.wait(lock, [&] { return p.published.load(std::memory_order_relaxed) != seen; });
      j = p.job;
    }
    seen = j.generation;
    takeParts(p, j);
  }
}

// Workers start with the signals that come from outside blocked, so that the interrupt key
// and the timer always reach the evaluating thread. Faults stay open: a worker reading a
// mapped file that was cut short must reach the handler that repairs the mapping.
bool startPool() {
  pool = new Pool;
  sigset_t all, saved;
  sigfillset(&all);
  for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  int started = 1;
  for (int i = 1; i < threadCount; i++) {
    try {
      std::thread(workerMain).detach();
      started++;
    } catch (...) {
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  threadCount = started;
  return started > 1;
}

}  // namespace

int workerThreads() {
  if (!threadCount) threadCount = decideThreads();
  return threadCount;
}

I runParts(I n, const Split& split, PartFunction fn, void* context) {
  if (n <= 0) return 0;
  int threads = workerThreads();
  I grain = std::max<I>(split.grain, 1);
  I most = std::min<I>({split.parts, MAX_PARTS, static_cast<I>(threads) * 4, (n + grain - 1) / grain});
  bool expected = false;
  if (n < split.minimum || threads == 1 || most < 2 || !running.compare_exchange_strong(expected, true)) {
    fn(context, 0, 0, n);
    return 1;
  }
  if (!pool && !startPool()) {
    running.store(false);
    fn(context, 0, 0, n);
    return 1;
  }
  Pool& p = *pool;
  Job j;
  j.fn = fn;
  j.context = context;
  j.n = n;
  j.parts = most;
  j.align = split.align > 0 ? split.align : 1;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    j.generation = p.job.generation + 1;
    p.job = j;
    p.completed.store(0, std::memory_order_relaxed);
    p.ticket.store(j.generation << PART_BITS, std::memory_order_relaxed);
    p.published.store(j.generation, std::memory_order_release);
  }
  p.wake.notify_all();
  takeParts(p, j);
  // Every part is claimed; wait for those still running on workers. The context they use
  // lives in the caller's frame, so nothing may return before they finish.
  for (int i = 0; i < WATCH_SPINS && p.completed.load(std::memory_order_acquire) != most; i++) relax();
  if (p.completed.load(std::memory_order_acquire) != most) {
    std::unique_lock<std::mutex> lock(p.mutex);
    p.callerWaiting = true;
    p.done.wait(lock, [&] { return p.completed.load(std::memory_order_acquire) == most; });
    p.callerWaiting = false;
  }
  running.store(false);
  return most;
}

}  // namespace w
