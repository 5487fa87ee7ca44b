// The two small numbered verbs beside text I/O: 4: gives a value's type code and 5: its
// complete printed form.
#include "io/print.h"
#include "verbs/verbs.h"

namespace w {

K _4m(K a) { return Ki(a->t); }

K _5m(K a) { return repr(a); }

}  // namespace w
