// The entry point of w. Evaluation runs on a very large stack so that deeply nested values can
// be printed, compared and serialised by plain recursion; when memory is too short for it, a
// smaller stack is taken, and the nesting allowed shrinks with it. The stack is a fresh mapping
// that the main thread switches to: a thread of its own would cost every start a clone, a
// second malloc arena and a hand-over between processors. The address sanitizer does not follow
// a switched stack reliably, so its builds keep the thread.
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "console/repl.h"
#include "console/startup.h"
#include "console/stdlib.h"
#include "core/process.h"
#include "core/stack.h"

namespace {

struct Arguments {
  int count;
  char** words;
  size_t stackSize;
};

void* run(void* p) {
  auto* a = static_cast<Arguments*>(p);
  w::markStack(a->stackSize);
  try {
    w::kinit();
    w::installStandardLibrary();
    w::args(a->count, a->words);
  } catch (const std::bad_alloc&) {
    std::fputs("out of memory\n", stderr);
    std::exit(1);
  }
  w::prompt(0);
  // The last boundary: a throw that escaped the line's own guard ends that line only.
  for (;;) {
    try {
      w::attend();
    } catch (const std::bad_alloc&) {
      w::kerr("wsfull");
      w::oerr();
      w::resetLineState();
      w::prompt(0);
    }
  }
}

constexpr size_t STACK_SIZES[] = {size_t(1) << 32, size_t(1) << 30, size_t(256) << 20,
                                  size_t(64) << 20};

#if defined(__SANITIZE_ADDRESS__)
#define W_EVALUATION_THREAD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define W_EVALUATION_THREAD 1
#endif
#endif

#ifdef W_EVALUATION_THREAD

bool runOnStack(Arguments& a, size_t size) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, size);
  a.stackSize = size;
  pthread_t thread;
  int failed = pthread_create(&thread, &attributes, run, &a);
  pthread_attr_destroy(&attributes);
  if (failed) return false;
  pthread_join(thread, nullptr);
  return true;
}

#else

// Where start-up switches to the evaluation's own stack; set once by main.
PROCESS Arguments* entered = nullptr;
PROCESS ucontext_t startContext, evaluationContext;

void enter() { run(entered); }

// Mapped as a thread's stack is, with a guard page below it: the mapping costs nothing until
// the pages are used, and a memory too short for the size fails here, not later.
bool runOnStack(Arguments& a, size_t size) {
  size_t guard = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* m = mmap(nullptr, size + guard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (m == MAP_FAILED) return false;
  char* base = static_cast<char*>(m) + guard;
  if (mprotect(base, size, PROT_READ | PROT_WRITE) != 0 || getcontext(&evaluationContext) != 0) {
    munmap(m, size + guard);
    return false;
  }
  a.stackSize = size;
  entered = &a;
  evaluationContext.uc_stack.ss_sp = base;
  evaluationContext.uc_stack.ss_size = size;
  evaluationContext.uc_link = &startContext;
  makecontext(&evaluationContext, enter, 0);
  bool ran = swapcontext(&startContext, &evaluationContext) == 0;
  entered = nullptr;  // a was the caller's, and the run is over
  if (!ran) {
    munmap(m, size + guard);
    return false;
  }
  return true;
}

#endif

}  // namespace

int main(int argc, char** argv) {
  Arguments a{argc, argv, 0};
  for (size_t size : STACK_SIZES)
    if (runOnStack(a, size)) return 0;
  a.stackSize = w::mainStackSize();
  run(&a);
  return 0;
}
