// Text file verbs not built yet: each fails with "nyi" until they land.
#include "verbs/verbs.h"

namespace w {

K _0m(K) { return kerr("nyi"); }
K _0d(K, K) { return kerr("nyi"); }
K _6m(K) { return kerr("nyi"); }
K _6d(K, K) { return kerr("nyi"); }

}  // namespace w
