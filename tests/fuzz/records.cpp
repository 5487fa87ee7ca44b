// Delimited and fixed-width records. The first bytes choose the form: byte 0 the form and
// the delimiter, byte 1 the number of type letters, then one byte per letter (its type and,
// for fixed widths, its width); the rest is the file.
#include "io/records.h"
#include "core/symbols.h"
#include "harness.h"

using namespace w;

// Allocations beyond what the machine can give fail, as they would outside the sanitizer.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=1536";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start(fuzz::Sandbox::Files);
  if (size < 2) return -1;
  static const char letters[] = "IFCS ";
  static const char delimiters[] = ",;\t |\"";
  int form = data[0] % 4;
  C delimiter = delimiters[(data[0] / 4) % (sizeof delimiters - 1)];
  I count = data[1] % 8;
  if (size < static_cast<size_t>(2 + count)) return -1;
  K types = newK(-T_CHAR, count);
  K widths = newK(-T_INT, count);
  if (!types || !widths) return 0;
  for (I i = 0; i < count; i++) {
    kC(types)[i] = letters[data[2 + i] % 5];
    kI(widths)[i] = data[2 + i] / 5 % 9;  // 0 is refused, which is worth reaching too
  }
  const uint8_t* file = data + 2 + count;
  size_t length = size - 2 - static_cast<size_t>(count);
  if (!fuzz::writeFile("input.csv", file, length)) return 0;
  K form2;
  if (form == 0) form2 = Kc(delimiter);
  else if (form == 1) {
    form2 = newK(-T_CHAR, 1);
    if (form2) kC(form2)[0] = delimiter;
  } else form2 = ci(widths);
  K name = Ks(sp("input.csv"));
  K a = newK(T_LIST, 2);
  if (a && form2 && name) {
    kK(a)[0] = ci(types);
    kK(a)[1] = form2;
    form2 = nullptr;
    K b = name;
    if (form == 3) {
      // A byte range of the file, from the widths' bytes.
      b = newK(T_LIST, 3);
      if (b) {
        kK(b)[0] = ci(name);
        kK(b)[1] = Ki(count ? kI(widths)[0] : 0);
        kK(b)[2] = Ki(static_cast<I>(length) - (count > 1 ? kI(widths)[1] : 0));
      }
    }
    if (b) cd(parseRecords(a, b));
    if (b != name) cd(b);
  }
  cd(form2);
  cd(a);
  cd(name);
  cd(types);
  cd(widths);
  fuzz::resetErrors();
  return 0;
}
