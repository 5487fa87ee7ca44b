// Clock readers: the current time counted from the language's epoch.
#include "sys/clock.h"

#include <sys/time.h>

namespace w {

K _dot_t() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return Kf(static_cast<F>(k_epoch_offset + tv.tv_sec) + static_cast<F>(tv.tv_usec) / 1e6);
}

}  // namespace w
