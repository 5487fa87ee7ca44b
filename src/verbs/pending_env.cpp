// Environment, host and linear-algebra functions not built yet: each fails with "nyi" until they land.
#include "verbs/verbs.h"

namespace w {

K _getch(K) { return kerr("nyi"); }
K _wexl_exit(K) { return kerr("nyi"); }
K _getenv(K) { return kerr("nyi"); }
K _host(K) { return kerr("nyi"); }
K _inv(K) { return kerr("nyi"); }
K _size(K) { return kerr("nyi"); }
K _ue(K) { return kerr("nyi"); }
K _lsq(K, K) { return kerr("nyi"); }
K _mul(K, K) { return kerr("nyi"); }
K _setenv(K, K) { return kerr("nyi"); }

}  // namespace w
