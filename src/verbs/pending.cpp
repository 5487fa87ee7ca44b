// Verbs not built yet: each fails with "nyi" until its area lands and its stub is removed here.
#include "verbs/verbs.h"

namespace w {


}  // namespace w
