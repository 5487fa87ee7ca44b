// Indexing and amend with @ and .: what the area offers beyond the verbs of verbs/verbs.h and
// the amend forms of eval/apply.h. Arguments are borrowed and results are new references.
#pragma once

#include "core/k.h"

namespace w {

[[nodiscard]] K at_verb(K a, K b);  // top-level indexing of a by b
I atomI(K a);                       // 1 for atoms, dictionaries, nil and functions
[[nodiscard]] K make(K a);          // a dictionary from a list of (name;value[;attributes])
I makeable(K a);                    // whether make accepts a

// The value to store when amending with c: the new value itself when c is the bare colon (nil
// when args holds no new value), otherwise c applied to args, which is (old) or (old;new).
[[nodiscard]] K specialAmendDot(K c, K args);
I isBareColon(K c);  // c is the colon alone, with nothing bound

// Amends the value in slot g as dot_tetradic_2 does, answering only 1 (done) or 0 (failed, the
// error set); an assignment can then read the assigned part from *g itself.
I amendInPlace(K* g, K b, K c, K y);
// x,y stored back into the slot p holding x, growing x where it stands when only the slot holds
// it and the result keeps x's type: 1 when done, 0 when the caller must join, -1 on failure.
I appendInPlace(K* p, K y);

// A general list whose items are atoms of one type as a vector of that type, the count kept;
// anything else unchanged. Consumes x. The change is optional, so a failed allocation is not an
// error: x comes back as it was and the error state is left untouched.
[[nodiscard]] K uniform(K x);

// The value slot of the variable a symbol names, from the current directory; null with
// "domain" for a name that cannot be one.
K* variableSlot(K s, I create);

// One level of a walk that recurses along the nesting of an index. An index is normally as
// deep as the program text that wrote it, but one can be built deeper at run time, so each
// walk counts its depth in its own per-thread counter and refuses with "stack" past its limit,
// long before the C stack runs out.
struct DepthGuard {
  I& depth;
  I limit;
  DepthGuard(I& counter, I most) : depth(counter), limit(most) { depth++; }
  ~DepthGuard() { depth--; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool tooDeep() const { return depth > limit; }
};

}  // namespace w
