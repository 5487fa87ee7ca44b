// Reserved functions on time, text and vectors not built yet: each fails with "nyi" until it lands.
#include "verbs/verbs.h"

namespace w {

K _ci(K) { return kerr("nyi"); }
K _dj(K) { return kerr("nyi"); }
K _gtime(K) { return kerr("nyi"); }
K _ic(K) { return kerr("nyi"); }
K _jd(K) { return kerr("nyi"); }
K _lt(K) { return kerr("nyi"); }
K _ltime(K) { return kerr("nyi"); }
K _gett(K) { return kerr("nyi"); }
K _bin(K, K) { return kerr("nyi"); }
K _binl(K, K) { return kerr("nyi"); }
K _di(K, K) { return kerr("nyi"); }
K _dv(K, K) { return kerr("nyi"); }
K _dvl(K, K) { return kerr("nyi"); }
K _hat(K, K) { return kerr("nyi"); }
K _in(K, K) { return kerr("nyi"); }
K _lin(K, K) { return kerr("nyi"); }
K _sm(K, K) { return kerr("nyi"); }
K _ss(K, K) { return kerr("nyi"); }
K _sv(K, K) { return kerr("nyi"); }
K _vsx(K, K) { return kerr("nyi"); }
K _vs(K, K) { return kerr("nyi"); }
K _ssr(K, K, K) { return kerr("nyi"); }

}  // namespace w
