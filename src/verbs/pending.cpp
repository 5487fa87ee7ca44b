// Verbs not built yet: each fails with "nyi" until its area lands and its stub is removed here.
#include "verbs/verbs.h"

namespace w {

K _1m(K) { return kerr("nyi"); }
K _1d(K, K) { return kerr("nyi"); }
K _2m(K) { return kerr("nyi"); }
K _2d(K, K) { return kerr("nyi"); }
K _3m(K) { return kerr("nyi"); }
K _5d(K, K) { return kerr("nyi"); }
K _bd(K) { return kerr("nyi"); }
K _db(K) { return kerr("nyi"); }

}  // namespace w
