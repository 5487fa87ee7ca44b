// Data files mapped (1:) and loaded (2:), raw vectors of each element type, and appends of each
// kind of value (which find the stored value's end themselves); every value read is encoded
// again, which walks it all.
#include <initializer_list>

#include "core/symbols.h"
#include "harness.h"
#include "io/datafile.h"
#include "verbs/verbs.h"

static void walk(w::K v) {
  if (v) w::cd(w::_bd(v));
  w::cd(v);
}

// Allocations beyond what the machine can give fail, as they would outside the sanitizer.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=1536";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start(fuzz::Sandbox::Files);
  if (!fuzz::writeFile("input.l", data, size)) return 0;
  w::K name = w::Ks(w::sp("input.l"));
  if (!name) return 0;
  walk(w::_1m(name));
  walk(w::_2m(name));
  for (w::I t : {-1, -2, -3}) walk(w::readVector(name, t));
  // One of these matches the stored type, if any does; the file is then loaded again.
  w::K items[] = {w::newK(-1, 1), w::newK(-3, 1), w::newK(-4, 1), w::newK(0, 1)};
  if (items[0] && items[1] && items[2] && items[3]) {
    w::kI(items[0])[0] = 7;
    w::kC(items[1])[0] = 'a';
    w::kS(items[2])[0] = w::sp("a");
    w::kK(items[3])[0] = w::Ki(1);
    for (w::K y : items) walk(w::_5d_(name, y, 0));
    walk(w::_1m(name));
  }
  for (w::K y : items)
    if (y) w::cd(y);
  w::cd(name);
  fuzz::resetErrors();
  return 0;
}
