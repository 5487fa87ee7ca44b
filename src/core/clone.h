// Deep copies and the normalisations between general lists and typed vectors.
#pragma once

#include "core/k.h"

namespace w {

// A deep copy sharing nothing but interned names; the trailing arguments are unused.
[[nodiscard]] K kcloneI(K a, cS f, int n);
#define kclone(a) kcloneI((a), __FILE__, __LINE__)

[[nodiscard]] K collapse(K x);  // consumes x
// The atom type (1 to 4) every item of the list x shares, or 0; and the vector of such a list's
// values (x not consumed).
I commonAtomType(K x);
[[nodiscard]] K gather(K x, I t);
[[nodiscard]] K delist(K x);  // consumes x
[[nodiscard]] K demote(K a);  // consumes a when it converts, else returns a itself
// As demote, but one integer stays a one-item vector: what take and drop of a list give.
[[nodiscard]] K demoteToVector(K a);  // consumes a when it converts, else returns a itself
[[nodiscard]] K promote(K a);         // borrows a

}  // namespace w
