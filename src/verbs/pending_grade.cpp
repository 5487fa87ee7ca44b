// Grading, grouping and hashing verbs not built yet: each fails with "nyi" until it lands.
#include "verbs/verbs.h"

namespace w {

K grade_up(K) { return kerr("nyi"); }
K grade_down(K) { return kerr("nyi"); }
K group(K) { return kerr("nyi"); }
K range(K) { return kerr("nyi"); }
K _hash(K) { return kerr("nyi"); }

}  // namespace w
