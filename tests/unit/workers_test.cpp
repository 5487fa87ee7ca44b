// The worker pool: parts cover a job exactly once on aligned boundaries, a job started from
// inside another runs on its caller instead of waiting for the busy pool, a loop is split only
// where splitting it measured faster, and idle workers sleep.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "core/workers.h"

using namespace w;

namespace {

TEST(Workers, PartsCoverEveryElementOnceOnAlignedBoundaries) {
  struct Case {
    I n, minimum, grain, parts, align;
  } cases[] = {
      {1, 1, 1, 64, 1},           // a single element
      {1000, 1, 1, 7, 1},         // uneven parts
      {1000003, 1, 1000, 64, 8},  // many parts, boundaries on whole lines
      {100, 1000, 1, 64, 1},      // below the minimum: one part on the caller
      {4096, 1, 4096, 64, 1},     // one grain: one part
      {1 << 20, 1, 1, 3, 512},    // few parts, wide alignment
  };
  // Jobs back to back: each thread takes its own range first and then the others', and a
  // worker still finishing one job must take nothing of the next.
  for (int round = 0; round < 40; round++)
    for (const Case& c : cases) {
      std::vector<std::atomic<int>> seen(static_cast<size_t>(c.n));
      std::vector<I> begins(MAX_PARTS + 1, -1);
      struct Context {
        std::vector<std::atomic<int>>* seen;
        std::vector<I>* begins;
      } context{&seen, &begins};
      Split split;
      split.minimum = c.minimum;
      split.grain = c.grain;
      split.parts = c.parts;
      split.align = c.align;
      split.choice = Choice::Always;
      I parts = runParts(
          c.n, split,
          [](void* p, I part, I begin, I end) {
            Context& k = *static_cast<Context*>(p);
            (*k.begins)[static_cast<size_t>(part)] = begin;
            for (I i = begin; i < end; i++) (*k.seen)[static_cast<size_t>(i)]++;
          },
          &context);
      ASSERT_GE(parts, 1) << "n " << c.n;
      ASSERT_LE(parts, std::min<I>(c.parts, MAX_PARTS)) << "n " << c.n;
      if (c.n < c.minimum) { EXPECT_EQ(parts, 1); }
      for (I i = 0; i < c.n; i++)
        ASSERT_EQ(seen[static_cast<size_t>(i)].load(), 1) << "n " << c.n << " element " << i;
      EXPECT_EQ(begins[0], 0);
      for (I p = 1; p < parts; p++) {
        EXPECT_EQ(begins[static_cast<size_t>(p)] % c.align, 0) << "n " << c.n << " part " << p;
        EXPECT_GT(begins[static_cast<size_t>(p)], begins[static_cast<size_t>(p - 1)]);
      }
    }
}

TEST(Workers, AJobStartedInsideAJobRunsOnItsCaller) {
  std::atomic<I> inner{0}, innerParts{0};
  struct Context {
    std::atomic<I>* inner;
    std::atomic<I>* innerParts;
  } context{&inner, &innerParts};
  Split split;
  split.minimum = 1;
  split.grain = 1;
  runParts(
      64, split,
      [](void* p, I, I begin, I end) {
        Context& k = *static_cast<Context*>(p);
        for (I i = begin; i < end; i++) {
          I count = 0;
          Split nested;
          nested.minimum = 1;
          nested.grain = 1;
          I parts = runParts(
              100, nested, [](void* c, I, I b, I e) { *static_cast<I*>(c) += e - b; }, &count);
          *k.inner += count;
          *k.innerParts += parts;
        }
      },
      &context);
  EXPECT_EQ(inner.load(), 64 * 100);
  EXPECT_EQ(innerParts.load(), 64);
}

// A loop whose parts take `split` microseconds each when it is cut and `alone` in all when it
// runs as one part.
struct Timed {
  I n;
  int64_t alone, split;
};

void busy(int64_t microseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
  while (std::chrono::steady_clock::now() < end) {}
}

I runTimed(Timed& t) {
  Split split;
  split.minimum = 1;
  split.grain = 1;
  return runParts(
      t.n, split,
      [](void* c, I, I begin, I end) {
        Timed& timed = *static_cast<Timed*>(c);
        busy(end - begin == timed.n ? timed.alone : timed.split);
      },
      &t);
}

TEST(Workers, ALoopIsSplitOnlyWhereThatMeasuredFaster) {
  if (workerThreads() < 2) GTEST_SKIP() << "one thread: nothing is split";
  // Sizes of their own, so that each loop is measured afresh. The first loop's parts, even all
  // run by the calling thread while a loaded machine keeps the workers off their cores, take
  // less than a third of its time whole (at most 64 parts of 100 µs against 20 ms). Cut, the
  // second loop costs tens of microseconds more than whole: what handing over small work costs.
  Timed slowAlone{1 << 10, 20000, 100}, slowSplit{1 << 12, 0, 10};
  I lastSlowAlone = 0, lastSlowSplit = 0;
  for (int call = 0; call < 30; call++) {
    lastSlowAlone = runTimed(slowAlone);
    lastSlowSplit = runTimed(slowSplit);
  }
  EXPECT_GT(lastSlowAlone, 1);
  EXPECT_EQ(lastSlowSplit, 1);
}

double cpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(Workers, IdleWorkersSleep) {
  if (workerThreads() < 2) GTEST_SKIP() << "one thread: no workers";
  std::vector<I> v(1 << 20);
  parallelFor(
      static_cast<I>(v.size()),
      [&](I begin, I end) {
        for (I i = begin; i < end; i++) v[static_cast<size_t>(i)] = i;
      },
      1);
  usleep(20000);  // the workers stop watching for a next job
  double before = cpuSeconds();
  usleep(200000);
  EXPECT_LT(cpuSeconds() - before, 0.02);
}

}  // namespace
