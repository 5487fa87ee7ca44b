// Serialised values read back with _db; whatever decodes is encoded again, which walks it all.
#include "harness.h"
#include "verbs/verbs.h"

// Allocations beyond what the machine can give fail, as they would outside the sanitizer.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=1536";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start(fuzz::Sandbox::Files);
  w::K x = fuzz::bytes(data, size);
  if (!x) return 0;
  w::K v = w::_db(x);
  if (v) w::cd(w::_bd(v));
  w::cd(v);
  w::cd(x);
  fuzz::resetErrors();
  return 0;
}
