// Data files mapped (1:) and loaded (2:), and raw vectors of each element type; every value
// read is encoded again, which walks it all.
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
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=1536"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start(fuzz::Sandbox::Files);
  if (!fuzz::writeFile("input.l", data, size)) return 0;
  w::K name = w::Ks(w::sp("input.l"));
  if (!name) return 0;
  walk(w::_1m(name));
  walk(w::_2m(name));
  for (w::I t : {-1, -2, -3}) walk(w::readVector(name, t));
  w::cd(name);
  fuzz::resetErrors();
  return 0;
}
