// The worker pool. One job runs at a time: the caller publishes it, wakes the workers if they
// sleep and takes parts itself; parts are claimed through an atomic counter, so a worker that
// is slow to wake (the machine is shared) simply takes fewer of them. A job goes to the pool
// only when the work it moves is worth more than handing it over, which the pool measures.
#include "core/workers.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <thread>

#include "core/process.h"

namespace w {

namespace {

constexpr int THREADS_MAX = 64;

// Each thread has a range of a job's parts of its own, the same range in every job of the same
// size, so that a loop run again and again finds each part's data in the cache of the core that
// had it last; a thread that is done with its range takes parts from the others' (the machine
// is shared, and a thread may be slow to wake). A range's next part is claimed from its ticket,
// which holds the job's generation in its high bits and the next part in its low 16: a claim
// names the generation it belongs to, so a worker still holding an old job can never take a
// part of a newer one.
constexpr int PART_BITS = 16;

struct alignas(64) Ticket {
  std::atomic<uint64_t> value{0};
};

// A job as the workers see it. The fields are written only while `sequence` is odd, between
// jobs; a worker copies them and keeps the copy only if `sequence` did not move meanwhile.
struct Job {
  PartFunction fn = nullptr;
  void* context = nullptr;
  I n = 0, parts = 0, align = 1;
  uint64_t generation = 0;
};

struct Pool {
  alignas(64) std::atomic<uint64_t> sequence{0};  // 2g: job g published; odd: being written
  std::atomic<PartFunction> fn{nullptr};
  std::atomic<void*> context{nullptr};
  std::atomic<I> n{0}, parts{0}, align{1};
  Ticket tickets[THREADS_MAX];  // by thread: the calling one is 0, the workers from 1
  alignas(64) std::atomic<I> completed{0};
  alignas(64) std::atomic<uint32_t> wakeWord{0};  // moves at every job; sleepers wait on it
  std::atomic<int> sleepers{0};
};

// Created once and never destroyed: the workers sleep in it until the process ends. Set by the
// first loop that splits, on the thread that evaluates; `running` guards a job in progress.
PROCESS Pool* pool = nullptr;
PROCESS int threadCount = 0;               // 0 until decided
PROCESS std::atomic<bool> running{false};  // a job is in progress

int64_t now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

long futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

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

// Runs a part claimed.
void runPart(Pool& p, const Job& j, I part) {
  j.fn(j.context, part, partBegin(j, part), partBegin(j, part + 1));
  p.completed.fetch_add(1, std::memory_order_acq_rel);
}

// The first part of thread t's range.
I rangeStart(const Job& j, int t) { return j.parts * t / threadCount; }

// Claims the next part of thread t's range: the part, or -1 when the range is used up, or -2
// when a newer job has begun (so this one is all claimed).
I claim(Pool& p, const Job& j, int t) {
  const uint64_t mine = j.generation << PART_BITS, low = (uint64_t(1) << PART_BITS) - 1;
  std::atomic<uint64_t>& ticket = p.tickets[t].value;
  I first = rangeStart(j, t), size = rangeStart(j, t + 1) - first;
  uint64_t v = ticket.load(std::memory_order_relaxed);
  for (;;) {
    if ((v & ~low) != mine) return -2;
    I k = static_cast<I>(v & low);
    if (k >= size) return -1;
    if (ticket.compare_exchange_weak(v, v + 1, std::memory_order_acquire,
                                     std::memory_order_relaxed))
      return first + k;
  }
}

// Takes parts of job j until none is left, its own range first (self is its thread).
void takeParts(Pool& p, const Job& j, int self) {
  for (int v = 0; v < threadCount; v++) {
    int t = (self + v) % threadCount;
    I part;
    while ((part = claim(p, j, t)) >= 0) runPart(p, j, part);
    if (part == -2) return;
  }
}

// After a job a worker watches for the next one this long before it sleeps: vector verbs
// often come in runs, and waking a sleeping thread costs tens of microseconds. Longer would
// burn the cores of a machine that is shared between steps that come less often.
constexpr int64_t WATCH_NS = 30000;

// The published job, copied consistently; false when none is published or it is being written.
bool readJob(Pool& p, uint64_t sequence, Job* j) {
  if (sequence & 1) return false;
  j->fn = p.fn.load(std::memory_order_relaxed);
  j->context = p.context.load(std::memory_order_relaxed);
  j->n = p.n.load(std::memory_order_relaxed);
  j->parts = p.parts.load(std::memory_order_relaxed);
  j->align = p.align.load(std::memory_order_relaxed);
  j->generation = sequence / 2;
  std::atomic_thread_fence(std::memory_order_acquire);
  return p.sequence.load(std::memory_order_relaxed) == sequence;
}

void workerMain(int self) {
  Pool& p = *pool;
  uint64_t seen = p.sequence.load(std::memory_order_acquire);
  for (;;) {
    uint64_t s = p.sequence.load(std::memory_order_acquire);
    if (s == seen || (s & 1)) {
      int64_t deadline = now() + WATCH_NS;
      for (int i = 0; (s = p.sequence.load(std::memory_order_acquire)) == seen || (s & 1); i++) {
        relax();
        if ((i & 63) == 63 && now() > deadline) break;
      }
    }
    if (s == seen || (s & 1)) {
      // Sleep until the word moves; a job published between the check and the wait moves it.
      uint32_t word = p.wakeWord.load(std::memory_order_acquire);
      p.sleepers.fetch_add(1, std::memory_order_seq_cst);
      s = p.sequence.load(std::memory_order_seq_cst);
      if (s == seen || (s & 1)) futex(&p.wakeWord, FUTEX_WAIT_PRIVATE, word);
      p.sleepers.fetch_sub(1, std::memory_order_relaxed);
      continue;
    }
    Job j;
    if (!readJob(p, s, &j)) continue;
    seen = s;
    takeParts(p, j, self);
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
      std::thread(workerMain, started).detach();
      started++;
    } catch (...) { break; }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  threadCount = started;
  return started > 1;
}

// Publishes a job, runs parts of it and waits for the rest. Called with `running` held.
void runJob(Pool& p, const Job& job) {
  Job j = job;
  uint64_t s = p.sequence.load(std::memory_order_relaxed);
  j.generation = s / 2 + 1;
  p.sequence.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  p.fn.store(j.fn, std::memory_order_relaxed);
  p.context.store(j.context, std::memory_order_relaxed);
  p.n.store(j.n, std::memory_order_relaxed);
  p.parts.store(j.parts, std::memory_order_relaxed);
  p.align.store(j.align, std::memory_order_relaxed);
  p.completed.store(0, std::memory_order_relaxed);
  for (int t = 0; t < threadCount; t++)
    p.tickets[t].value.store(j.generation << PART_BITS, std::memory_order_relaxed);
  p.sequence.store(2 * j.generation, std::memory_order_seq_cst);
  p.wakeWord.fetch_add(1, std::memory_order_seq_cst);
  if (p.sleepers.load(std::memory_order_seq_cst) > 0)
    futex(&p.wakeWord, FUTEX_WAKE_PRIVATE, INT_MAX);
  takeParts(p, j, 0);
  // Every part is claimed; wait for those still running on workers. The context they use
  // lives in the caller's frame, so nothing may return before they finish.
  for (int i = 0; p.completed.load(std::memory_order_acquire) != j.parts; i++) {
    relax();
    if (i >= 4096) sched_yield();
  }
}

// How fast a loop runs on one thread and split, per element, as measured: by call site (a
// part function is one loop) and by size, in powers of two. Handing a job over costs a few
// microseconds when the workers are watching and tens when they sleep, and parts run on
// cores whose caches may not hold the data, so only measuring both ways tells which is
// faster. A way is measured over a run of calls, of which the first ones are not counted:
// right after the other way the data sits in the other caches, and the first calls pay for
// moving it.
struct Site {
  PartFunction fn;
  int size;        // the power of two of the element count
  double alone;    // nanoseconds per element on the calling thread, 0 until measured
  double split;    // the same, split over the pool
  bool way;        // split, or alone: the way taken outside runs
  bool measuring;  // the way being measured in a run
  int left;        // calls left in the run, 0 when none is going on
  int settle;      // calls after a run that are not counted either
  int calls;       // since the way not taken was last measured
  int interval;    // calls between measurements of the way not taken
  double best;     // the fastest of the counted calls of the run so far
};
constexpr int SITES = 512;
// The first run splits for longer: a loop called a few times only (as a benchmark calls its
// work) is not worth measuring alone, and splitting was the way to bet.
constexpr int RUN = 6, COUNTED = 3, FIRST_RUN = 16;
constexpr int INTERVAL_FIRST = 256, INTERVAL_MOST = 16384;
// The other way must be this much faster to be taken: a change of ways costs a few calls.
constexpr double MARGIN = 0.9;
// The timings of each splitting loop, changed by the thread that runs the loop.
PROCESS Site sites[SITES];

Site* siteOf(PartFunction fn, int size) {
  uint64_t h = ((reinterpret_cast<uintptr_t>(fn) >> 4) + static_cast<uint64_t>(size) * 131) *
               0x9E3779B97F4A7C15u;
  for (uint64_t i = 0; i < 8; i++) {
    Site& s = sites[((h >> 52) + i) % SITES];
    if (s.fn == fn && s.size == size) return &s;
    if (!s.fn) {
      s = Site{fn, size, 0, 0, true, true, 0, 0, 0, INTERVAL_FIRST, 0};
      return &s;
    }
  }
  return nullptr;
}

// A run is cut short when its second call is this many times slower than the other way: a
// long job measured the slow way costs a lot. The first call is not judged: it pays for moving
// the data out of the other caches, which can cost several times the work itself.
constexpr double HOPELESS = 4;

// Whether to split this call: split is measured first, then alone; after that the way taken,
// except that now and then the other is measured again, less often each time it is still the
// slower.
bool chooseSplit(Site* s) {
  if (!s) return true;
  if (s->left > 0) return s->measuring;
  bool run = true, way;
  if (s->split == 0) way = true;
  else if (s->alone == 0) way = false;
  else if (++s->calls >= s->interval) way = !s->way;
  else run = false, way = s->way;
  if (run) {
    s->calls = 0;
    s->measuring = way;
    s->left = s->split == 0 ? FIRST_RUN : RUN;
    s->best = 0;
  }
  return way;
}

void learn(Site* s, bool split, I n, int64_t ns) {
  if (!s) return;
  double c = static_cast<double>(ns) / static_cast<double>(n);
  double& cost = split ? s->split : s->alone;
  if (s->left == 0) {
    // A call the machine held up (another process took the core) moves the average little.
    if (s->settle > 0) s->settle--;
    else cost = 0.75 * cost + 0.25 * std::min(c, 1.5 * cost);
    if (s->split != 0 && s->alone != 0 &&
        (s->way ? s->alone < MARGIN * s->split : s->split < MARGIN * s->alone)) {
      s->way = !s->way;
      s->settle = RUN - COUNTED;
    }
    return;
  }
  double other = split ? s->alone : s->split;
  if (s->left == RUN - 1 && s->measuring == split && other != 0 && c > HOPELESS * other) {
    cost = c;
    s->left = 0;
    s->interval = std::min(s->interval * 2, INTERVAL_MOST);
    s->settle = RUN - COUNTED;
    return;
  }
  if (--s->left >= COUNTED) return;
  s->best = s->best == 0 ? c : std::min(s->best, c);
  if (s->left > 0) return;
  // The fastest counted call of a run replaces what was known of that way: a slower one was
  // held up by something else.
  cost = s->best;
  s->settle = RUN - COUNTED;
  if (s->split == 0 || s->alone == 0) return;
  bool way = s->way ? !(s->alone < MARGIN * s->split) : s->split < MARGIN * s->alone;
  s->interval = way == s->way ? std::min(s->interval * 2, INTERVAL_MOST) : INTERVAL_FIRST;
  s->way = way;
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
  I most =
      std::min<I>({split.parts, MAX_PARTS, static_cast<I>(threads) * 4, (n + grain - 1) / grain});
  bool expected = false;
  if (n < split.minimum || threads == 1 || most < 2 ||
      !running.compare_exchange_strong(expected, true)) {
    fn(context, 0, 0, n);
    return 1;
  }
  if (!pool && !startPool()) {
    running.store(false);
    fn(context, 0, 0, n);
    return 1;
  }
  Site* site = split.choice == Choice::Measured
                   ? siteOf(fn, 63 - __builtin_clzll(static_cast<uint64_t>(n)))
                   : nullptr;
  bool parts = chooseSplit(site);
  int64_t start = site ? now() : 0;
  if (parts) {
    Job j;
    j.fn = fn;
    j.context = context;
    j.n = n;
    j.parts = most;
    j.align = split.align > 0 ? split.align : 1;
    runJob(*pool, j);
  } else {
    fn(context, 0, 0, n);
  }
  if (site) learn(site, parts, n, now() - start);
  running.store(false);
  return parts ? most : 1;
}

}  // namespace w
