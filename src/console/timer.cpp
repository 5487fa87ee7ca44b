// The timer thread. The callback runs under the execution lock, so it never overlaps a line, and
// with this thread's own evaluation state, so the console never sees the timer's errors.
#include "console/timer.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "console/startup.h"
#include "core/outofmemory.h"
#include "core/process.h"
#include "core/stack.h"
#include "core/state.h"
#include "core/tree.h"
#include "verbs/verbs.h"

namespace w {

// Set by \t on the console's thread, read by the timer's.
PROCESS volatile I tmr_ival = 0;

// Any interval the console accepts: a count of microseconds in 32 bits would wrap after about
// 71 minutes and make the timer fire far more often than asked.
static void sleepMilliseconds(I ms) {
  timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

static void tick() {
  std::lock_guard<std::recursive_mutex> lock(execute_mutex);
  K* slot = denameD(&KTREE, ".w.ts", 0);
  if (!slot || slot == &NIL || !*slot || (*slot)->t == T_NIL) return;
  state = FRESH_STATE;  // this thread's own: what the last tick left does not carry over
  K function = ci(*slot);
  K argument = _n();
  K result = guardMemory([&] { return at(function, argument); });
  cd(result);
  cd(argument);
  cd(function);
  releaseDeferred();
}

static void* timer_thread(void* stackSize) {
  markStack(reinterpret_cast<size_t>(stackSize));
  for (;;) {
    if (tmr_ival == 0) {
      sleepMilliseconds(10);
      continue;
    }
    tick();
    I interval = tmr_ival;
    sleepMilliseconds(interval ? interval : 10);
  }
  return nullptr;
}

// The thread is made when an interval is first set, and not before the main loop begins: a
// session that never uses the timer pays nothing for it. The callback may nest deeply, so the
// stack is large; when memory is short a smaller one will do, and without any the session goes
// on without a timer.
// Changed by the console's thread only.
PROCESS static bool timerAllowed = false, timerRunning = false;

static void createTimerThread() {
  timerRunning = true;
  // The interrupt key is for the console's thread; the timer inherits a mask without it.
  sigset_t interrupt, previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
  int failed = 0;
  for (size_t size : {size_t(1) << 30, size_t(64) << 20, size_t(8) << 20}) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    failed = pthread_create(&thread, &attributes, timer_thread, reinterpret_cast<void*>(size));
    pthread_attr_destroy(&attributes);
    if (!failed) break;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (failed) {
    errno = failed;
    std::perror("Create timer thread");
  }
}

void startTimer() {
  timerAllowed = true;
  if (tmr_ival && !timerRunning) createTimerThread();
}

void setTimerInterval(I milliseconds) {
  tmr_ival = milliseconds;
  if (milliseconds && timerAllowed && !timerRunning) createTimerThread();
}

}  // namespace w
