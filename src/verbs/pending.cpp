// Verbs not built yet: each fails with "nyi" until its area lands and its stub is removed here.
#include "verbs/verbs.h"

namespace w {

K grade_up(K) { return kerr("nyi"); }
K grade_down(K) { return kerr("nyi"); }
K group(K) { return kerr("nyi"); }
K range(K) { return kerr("nyi"); }
K what(K, K) { return kerr("nyi"); }
K _hash(K) { return kerr("nyi"); }
K _0m(K) { return kerr("nyi"); }
K _0d(K, K) { return kerr("nyi"); }
K _1m(K) { return kerr("nyi"); }
K _1d(K, K) { return kerr("nyi"); }
K _2m(K) { return kerr("nyi"); }
K _2d(K, K) { return kerr("nyi"); }
K _3m(K) { return kerr("nyi"); }
K _3d(K, K) { return kerr("nyi"); }
K _4d(K, K) { return kerr("nyi"); }
K _5d(K, K) { return kerr("nyi"); }
K _6m(K) { return kerr("nyi"); }
K _6d(K, K) { return kerr("nyi"); }
K _bd(K) { return kerr("nyi"); }
K _getch(K) { return kerr("nyi"); }
K _ci(K) { return kerr("nyi"); }
K _db(K) { return kerr("nyi"); }
K _dj(K) { return kerr("nyi"); }
K _wexl_exit(K) { return kerr("nyi"); }
K _getenv(K) { return kerr("nyi"); }
K _gtime(K) { return kerr("nyi"); }
K _host(K) { return kerr("nyi"); }
K _ic(K) { return kerr("nyi"); }
K _inv(K) { return kerr("nyi"); }
K _jd(K) { return kerr("nyi"); }
K _lt(K) { return kerr("nyi"); }
K _ltime(K) { return kerr("nyi"); }
K _size(K) { return kerr("nyi"); }
K _ue(K) { return kerr("nyi"); }
K _gett(K) { return kerr("nyi"); }
K _bin(K, K) { return kerr("nyi"); }
K _binl(K, K) { return kerr("nyi"); }
K _di(K, K) { return kerr("nyi"); }
K _draw(K, K) { return kerr("nyi"); }
K _dv(K, K) { return kerr("nyi"); }
K _dvl(K, K) { return kerr("nyi"); }
K _hat(K, K) { return kerr("nyi"); }
K _in(K, K) { return kerr("nyi"); }
K _lin(K, K) { return kerr("nyi"); }
K _lsq(K, K) { return kerr("nyi"); }
K _mul(K, K) { return kerr("nyi"); }
K _setenv(K, K) { return kerr("nyi"); }
K _rand(K, K) { return kerr("nyi"); }
K _sm(K, K) { return kerr("nyi"); }
K _ss(K, K) { return kerr("nyi"); }
K _sv(K, K) { return kerr("nyi"); }
K _vsx(K, K) { return kerr("nyi"); }
K _vs(K, K) { return kerr("nyi"); }
K _ssr(K, K, K) { return kerr("nyi"); }

}  // namespace w
