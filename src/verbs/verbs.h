// Every function the primitive table dispatches to, by area. Arguments are borrowed and the
// result is a new reference, or null with the error set. Most are defined here in verbs/;
// indexing, application and return are the evaluator's, the numbered verbs and trace io's, the
// reserved verbs sys's. The table's rows in eval bind them all.
#pragma once

#include "core/k.h"
#include "verbs/format.h"  // format and dollar, the verb $

namespace w {

// Arithmetic and comparison.
[[nodiscard]] K plus(K a, K b);
[[nodiscard]] K negate(K a);
[[nodiscard]] K minus(K a, K b);
[[nodiscard]] K times(K a, K b);
[[nodiscard]] K reciprocal(K a);
[[nodiscard]] K divide(K a, K b);
[[nodiscard]] K max_or(K a, K b);
[[nodiscard]] K min_and(K a, K b);
[[nodiscard]] K power(K a, K b);
// Chooses by operand types: symbols with a general list of equal count build a dictionary, an
// integer atom rotates a vector or list, and a numeric atom on the right goes to mod. Rotating 0 1
// 2 by -1 reduces -1 to 2 modulo the count, giving 2 0 1.
[[nodiscard]] K rotate_mod(K a, K b);
[[nodiscard]] K less(K a, K b);
[[nodiscard]] K more(K a, K b);
[[nodiscard]] K equals(K a, K b);
[[nodiscard]] K not_attribute(K a);
[[nodiscard]] K match(K a, K b);
[[nodiscard]] K floor_verb(K a);

// Shape and restructuring.
[[nodiscard]] K flip(K a);
// An atom comes back as itself with one more reference; an empty vector gives the fill atom of its
// type.
[[nodiscard]] K first(K a);
[[nodiscard]] K reverse(K a);
// Repeats each index by its count, so 2 0 3 gives 0 0 2 2 2. Negative counts add nothing, and an
// overflowing total fails with "wsfull".
[[nodiscard]] K where(K a);
// Keeps the leading levels on which all nodes agree: rows 1 2 3 and 4 5 6 give 2 3, but rows 1 2 3
// and 4 5 give just 2.
[[nodiscard]] K shape(K a);
[[nodiscard]] K enumerate(K a);
[[nodiscard]] K drop_cut(K a, K b);
[[nodiscard]] K enlist(K a);
// Integer 1 2 joined with float 3.0 becomes a general list of three atoms, since differing types
// are not converted.
[[nodiscard]] K join(K a, K b);
[[nodiscard]] K count(K a);
[[nodiscard]] K take_reshape(K a, K b);

// Grading, grouping, finding.
[[nodiscard]] K grade_up(K a);
[[nodiscard]] K grade_down(K a);
[[nodiscard]] K group(K a);
[[nodiscard]] K range(K a);
[[nodiscard]] K what(K a, K b);
[[nodiscard]] K _hash(K a);

// Indexing, application and assignment.
[[nodiscard]] K atom(K a);
[[nodiscard]] K at(K a, K b);
[[nodiscard]] K dot_monadic(K a);
[[nodiscard]] K dot(K a, K b);
[[nodiscard]] K colon_monadic(K a);
[[nodiscard]] K colon_dyadic(K a, K b);

// Fast paths of dyadic verbs under adverbs.
[[nodiscard]] K plus_over(K a, K b);
[[nodiscard]] K plus_scan(K a, K b);
[[nodiscard]] K minus_eachpair(K a, K b);
[[nodiscard]] K times_over(K a, K b);
[[nodiscard]] K max_or_over(K a, K b);
[[nodiscard]] K min_and_over(K a, K b);
[[nodiscard]] K join_over(K a, K b);

// Numbered I/O verbs.
[[nodiscard]] K _0m(K a);
[[nodiscard]] K _0d(K a, K b);
[[nodiscard]] K _1m(K a);
[[nodiscard]] K _1d(K a, K b);
[[nodiscard]] K _2m(K a);
[[nodiscard]] K _2d(K a, K b);
[[nodiscard]] K _3m(K a);
[[nodiscard]] K _3d(K a, K b);
[[nodiscard]] K _4m(K a);
[[nodiscard]] K _4d(K a, K b);
[[nodiscard]] K _5m(K a);
[[nodiscard]] K _5d(K a, K b);
[[nodiscard]] K _6m(K a);
[[nodiscard]] K _6d(K a, K b);

// Reserved verbs, monadic.
[[nodiscard]] K _acos(K a);
[[nodiscard]] K _asin(K a);
[[nodiscard]] K _atan(K a);
[[nodiscard]] K _ceil(K a);
[[nodiscard]] K _cos(K a);
[[nodiscard]] K _cosh(K a);
[[nodiscard]] K _exp(K a);
[[nodiscard]] K _floor(K a);
// Zero gives negative infinity and a negative number NaN; neither raises an error.
[[nodiscard]] K _log(K a);
[[nodiscard]] K _sin(K a);
[[nodiscard]] K _sinh(K a);
// Integers are converted before multiplying, so large squares lose precision instead of wrapping.
[[nodiscard]] K _sqr(K a);
[[nodiscard]] K _sqrt(K a);
[[nodiscard]] K _tan(K a);
[[nodiscard]] K _tanh(K a);
// Unlike its neighbours it keeps integers as integers.
[[nodiscard]] K _abs(K a);
[[nodiscard]] K _bd(K a);
[[nodiscard]] K _ceiling(K a);
[[nodiscard]] K _getch(K a);
[[nodiscard]] K _ci(K a);
// Decodes the serialised form that _bd produces.
[[nodiscard]] K _db(K a);
[[nodiscard]] K _dj(K a);
[[nodiscard]] K _wexl_exit(K a);
[[nodiscard]] K _getenv(K a);
[[nodiscard]] K _gtime(K a);
[[nodiscard]] K _host(K a);
[[nodiscard]] K _ic(K a);
[[nodiscard]] K _inv(K a);
[[nodiscard]] K _jd(K a);
[[nodiscard]] K _lt(K a);
[[nodiscard]] K _ltime(K a);
[[nodiscard]] K _size(K a);
[[nodiscard]] K _incl(K a);
[[nodiscard]] K _ue(K a);
[[nodiscard]] K _gett(K a);

// Reserved verbs, dyadic and triadic.
[[nodiscard]] K _bin(K a, K b);
[[nodiscard]] K _binl(K a, K b);
[[nodiscard]] K _di(K a, K b);
[[nodiscard]] K _dot(K a, K b);
[[nodiscard]] K _draw(K a, K b);
[[nodiscard]] K _dv(K a, K b);
[[nodiscard]] K _dvl(K a, K b);
[[nodiscard]] K _hat(K a, K b);
[[nodiscard]] K _in(K a, K b);
[[nodiscard]] K _lin(K a, K b);
[[nodiscard]] K _lsq(K a, K b);
[[nodiscard]] K _mul(K a, K b);
[[nodiscard]] K _setenv(K a, K b);
[[nodiscard]] K _rand(K a, K b);
[[nodiscard]] K _sm(K a, K b);
[[nodiscard]] K _ss(K a, K b);
[[nodiscard]] K _sv(K a, K b);
[[nodiscard]] K _vsx(K a, K b);
[[nodiscard]] K _vs(K a, K b);
[[nodiscard]] K _ssr(K a, K b, K c);

// JSON text and values; regular expressions.
[[nodiscard]] K _fromjson(K a);
[[nodiscard]] K _tojson(K a);
[[nodiscard]] K _rx(K a, K b);
[[nodiscard]] K _rxr(K a, K b, K c);

// Return and trace/stop.
[[nodiscard]] K rtrn(K a);
[[nodiscard]] K tr_st(K a);

}  // namespace w
