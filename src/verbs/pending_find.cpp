// Find, random draws and the random generator not built yet: each fails with "nyi" until it lands.
#include "verbs/verbs.h"

namespace w {

K what(K, K) { return kerr("nyi"); }
K _draw(K, K) { return kerr("nyi"); }
K _rand(K, K) { return kerr("nyi"); }

}  // namespace w
