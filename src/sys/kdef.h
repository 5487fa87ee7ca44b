// Reserved functions written in the language itself: each text is compiled on its first call,
// cached in its _KVAR global and kept alive for the process by KFIXED.
#pragma once

#include "core/k.h"

namespace w {

// The compiled definitions, null until first used. The globals hold no reference of their
// own: KFIXED does.
extern K gtime_KVAR, inv_KVAR, binl_KVAR, dvl_KVAR, di_KVAR, dv_KVAR, in_KVAR, lin_KVAR, mul_KVAR,
    sv_KVAR, hat_KVAR, ssr_KVAR;

enum KdefName : int {
  KDEF_GTIME,
  KDEF_INV,
  KDEF_BINL,
  KDEF_DVL,
  KDEF_DI,
  KDEF_DV,
  KDEF_IN,
  KDEF_LIN,
  KDEF_MUL,
  KDEF_SV,
  KDEF_HAT,
  KDEF_SSR,
  KDEF_COUNT
};

// Applies the text-defined function to one, two or three arguments (as many as are not
// null, from a). Arguments borrowed; null with the definition's error on failure.
[[nodiscard]] K kdefApply(KdefName f, K a, K b = nullptr, K c = nullptr);

// For the primitive-table row of a text-defined reserved function, a freshly compiled copy of
// its definition (owned by the caller); null for any other row.
[[nodiscard]] K kdef(I n);

}  // namespace w
