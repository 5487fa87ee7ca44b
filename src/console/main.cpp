// The entry point of w. Evaluation runs on a thread with a very large stack so that deeply
// nested values can be printed, compared and serialised by plain recursion.
#include <pthread.h>

#include <cstdio>

#include "console/repl.h"
#include "console/startup.h"
#include "console/stdlib.h"

namespace {

struct Arguments {
  int count;
  char** words;
};

void* run(void* p) {
  auto* a = static_cast<Arguments*>(p);
  w::kinit();
  w::installStandardLibrary();
  w::args(a->count, a->words);
  w::prompt(0);
  w::attend();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments a{argc, argv};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, static_cast<size_t>(1) << 32);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, run, &a) != 0) {
    // Without the large stack the interpreter still works, with a shallower nesting limit.
    run(&a);
  }
  pthread_join(thread, nullptr);
  return 0;
}
