// Arithmetic, comparison and mathematics verbs not built yet: each fails with "nyi" until it lands.
#include "verbs/verbs.h"

namespace w {

// Each stub leaves its operands unread and unreleased, which fits the borrowed arguments promised
// in verbs.h, and hands back what kerr returns. Signatures must match the header exactly: a
// different parameter list would define an overload and leave the declared verb undefined at link
// time.
K plus(K, K) { return kerr("nyi"); }
K negate(K) { return kerr("nyi"); }
K minus(K, K) { return kerr("nyi"); }
K times(K, K) { return kerr("nyi"); }
K reciprocal(K) { return kerr("nyi"); }
K divide(K, K) { return kerr("nyi"); }
K max_or(K, K) { return kerr("nyi"); }
K min_and(K, K) { return kerr("nyi"); }
K power(K, K) { return kerr("nyi"); }
K less(K, K) { return kerr("nyi"); }
K more(K, K) { return kerr("nyi"); }
K equals(K, K) { return kerr("nyi"); }
K not_attribute(K) { return kerr("nyi"); }
K match(K, K) { return kerr("nyi"); }
K floor_verb(K) { return kerr("nyi"); }
// From here to _ceiling the names match the functions of math.cpp, and one program can link just
// one definition of each.
K _acos(K) { return kerr("nyi"); }
K _asin(K) { return kerr("nyi"); }
K _atan(K) { return kerr("nyi"); }
K _ceil(K) { return kerr("nyi"); }
K _cos(K) { return kerr("nyi"); }
K _cosh(K) { return kerr("nyi"); }
K _exp(K) { return kerr("nyi"); }
K _floor(K) { return kerr("nyi"); }
K _log(K) { return kerr("nyi"); }
K _sin(K) { return kerr("nyi"); }
K _sinh(K) { return kerr("nyi"); }
K _sqr(K) { return kerr("nyi"); }
K _sqrt(K) { return kerr("nyi"); }
K _tan(K) { return kerr("nyi"); }
K _tanh(K) { return kerr("nyi"); }
K _abs(K) { return kerr("nyi"); }
K _ceiling(K) { return kerr("nyi"); }
K _dot(K, K) { return kerr("nyi"); }

}  // namespace w
