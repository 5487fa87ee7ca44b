// Language text through the compiler and the executor, as a line typed at the console.
#include <string>

#include "eval/execute.h"
#include "harness.h"

// Allocations beyond what the machine can give fail, as they would outside the sanitizer. The
// sandbox leaves the leak checker no way to stop the threads, so it is off.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=1536";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start(fuzz::Sandbox::Closed);
  if (!fuzz::harmless(data, size)) return -1;
  std::string text(reinterpret_cast<const char*>(data), size);
  w::cd(w::X(text.c_str()));
  fuzz::resetState();
  return 0;
}
