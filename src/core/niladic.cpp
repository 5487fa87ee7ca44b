// The values behind the reserved niladic names: arguments, directory, host, build date,
// nil, the clocks and the version.
#include "core/niladic.h"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/process.h"
#include "core/symbols.h"

namespace w {

static K cachedString(K* cache, cS text) {
  if (!*cache) {
    size_t n = std::strlen(text);
    *cache = newK(-T_CHAR, static_cast<I>(n));
    if (!*cache) return nullptr;
    std::memcpy(kC(*cache), text, n);
  }
  return ci(*cache);
}

// Days since the epoch with the fraction of the day, from the UTC calendar date.
static K daysNow() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  std::time_t seconds = tv.tv_sec;
  std::tm parts{};
  I day = -49309;
  I secondsOfDay = 0;
  if (gmtime_r(&seconds, &parts)) {
    I m = parts.tm_mon + 1, d = parts.tm_mday, y = parts.tm_year + 1900;
    I a = (14 - m) / 12, Y = y + 4800 - a, M = m + 12 * a - 3;
    day = d + (153 * M + 2) / 5 + 365 * Y + Y / 4 - Y / 100 + Y / 400 - 2496374;
    secondsOfDay = parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
  }
  return Kf(static_cast<F>(day) +
            (static_cast<F>(secondsOfDay) + static_cast<F>(tv.tv_usec) / 1e6) / 86400.0);
}

static K secondsNow() { return Ki(static_cast<I>(std::time(nullptr)) + k_epoch_offset); }

static K hostName() {
  char buffer[256];
  if (gethostname(buffer, sizeof buffer) != 0) return kerr(std::strerror(errno));
  buffer[sizeof buffer - 1] = 0;
  S s = sp(buffer);
  return s ? Ks(s) : nullptr;
}

NiladicReader niladicReader(C letter) {
  switch (letter) {
    case 'h': return hostName;
    case 't': return secondsNow;
    case 'T': return daysNow;
    default: return nullptr;
  }
}

K niladic(C letter) {
  if (NiladicReader read = niladicReader(letter)) return read();
  static K version = nullptr, buildDate = nullptr, directory = nullptr;
  switch (letter) {
    case 'a': return WEXL_ARGS ? ci(WEXL_ARGS) : _n();
    case 'd': {
      if (directory) return ci(directory);
      char buffer[1024];
      if (!getcwd(buffer, sizeof buffer)) buffer[0] = 0;
      return cachedString(&directory, buffer);
    }
    case 'm': return cachedString(&buildDate, "Aug 19 2018");
    case 'n': return _n();
    case 'v': return cachedString(&version, "0.0.8");
    default: return kerr("reserved");
  }
}

}  // namespace w
