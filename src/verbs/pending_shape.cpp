// Shape and restructuring verbs not built yet: each fails with "nyi" until it lands.
#include "verbs/verbs.h"

namespace w {

K rotate_mod(K, K) { return kerr("nyi"); }
K flip(K) { return kerr("nyi"); }
K first(K) { return kerr("nyi"); }
K reverse(K) { return kerr("nyi"); }
K where(K) { return kerr("nyi"); }
K shape(K) { return kerr("nyi"); }
K enumerate(K) { return kerr("nyi"); }
K drop_cut(K, K) { return kerr("nyi"); }
K enlist(K) { return kerr("nyi"); }
K join(K, K) { return kerr("nyi"); }
K count(K) { return kerr("nyi"); }
K take_reshape(K, K) { return kerr("nyi"); }

}  // namespace w
