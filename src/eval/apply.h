// Applying verbs and function values to argument lists: valence checks, projections, primitive
// calls through the table, lambda calls in their frames, native functions; and the adverbs.
#pragma once

#include "core/k.h"

namespace w {

// Items of compiled code live in the S slots of a type -4 vector.
inline V* codeItems(K code) { return reinterpret_cast<V*>(kS(code)); }

[[nodiscard]] K vf_ex(V q, K g);              // q a row or a slot; g borrowed
[[nodiscard]] K callDyadic(V q, K a, K b);    // the dyadic row q with both arguments present
[[nodiscard]] K dv_ex(K a, V* p, K b);        // the item at p, with its adverbs before it
[[nodiscard]] K bv_ex(V* p, K k);             // an adverb applied to bracket arguments

// The lambda whose body is running on this thread, or null.
K runningFunction();
// A copy of the lambda f whose frame holds its parameters and then the variables of outer's
// frame as they are now: a function made inside another sees that one's variables.
[[nodiscard]] K closeOver(K f, K outer);

// The amend forms reached from application and assignment.
[[nodiscard]] K what_triadic(K a, K b, K c);
[[nodiscard]] K at_tetradic(K a, K b, K c, K d);
[[nodiscard]] K dot_tetradic(K a, K b, K c, K d);
[[nodiscard]] K dot_tetradic_2(K* g, K b, K c, K d);
[[nodiscard]] K of(K a, K b);  // the part of a just assigned at index b: what an assignment yields

}  // namespace w
