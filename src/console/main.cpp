// The entry point of w. Evaluation runs on a thread with a very large stack so that deeply
// nested values can be printed, compared and serialised by plain recursion; when memory is too
// short for it, a smaller stack is taken, and the nesting allowed shrinks with it.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "console/repl.h"
#include "console/startup.h"
#include "console/stdlib.h"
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

}  // namespace

int main(int argc, char** argv) {
  Arguments a{argc, argv, 0};
  for (size_t size : {size_t(1) << 32, size_t(1) << 30, size_t(256) << 20, size_t(64) << 20}) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size);
    a.stackSize = size;
    pthread_t thread;
    int failed = pthread_create(&thread, &attributes, run, &a);
    pthread_attr_destroy(&attributes);
    if (!failed) {
      pthread_join(thread, nullptr);
      return 0;
    }
  }
  a.stackSize = w::mainStackSize();
  run(&a);
  return 0;
}
