// The clock and the calendar on the language's epoch (day 0 is 2035-01-01): the current time,
// conversions between day numbers and dates, the breakdown of a time into date and time of day,
// the time-zone shift and the formatted local time.
#include "sys/clock.h"

#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "core/niladic.h"
#include "sys/kdef.h"
#include "sys/vectors.h"
#include "verbs/format.h"
#include "verbs/verbs.h"

namespace w {

K _dot_t() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return Kf(static_cast<F>(k_epoch_offset + tv.tv_sec) + static_cast<F>(tv.tv_usec) / 1e6);
}

namespace {

// Wrapping arithmetic: out-of-range inputs give some number, never undefined behaviour. Every
// division below is by a positive constant, so it cannot trap either.
inline I wadd(I a, I b) {
  return static_cast<I>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline I wmul(I a, I b) {
  return static_cast<I>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// yyyymmdd to a day number. Months and days out of range carry into the next unit.
inline I dayOfDate(I v) {
  I m = (v / 100) % 100, d = v % 100, y = v / 10000;
  I a = (14 - m) / 12, Y = y + 4800 - a, M = m + 12 * a - 3;
  return d + (153 * M + 2) / 5 + 365 * Y + Y / 4 - Y / 100 + Y / 400 - 2496374;
}

// A day number to yyyymmdd.
inline I dateOfDay(I n) {
  I a = wadd(n, 2496373);
  I b = wadd(wmul(4, a), 3) / 146097;
  I c = wadd(a, -(wmul(146097, b) / 4));
  I d = wadd(wmul(4, c), 3) / 1461;
  I e = wadd(c, -(wmul(1461, d) / 4));
  I m = wadd(wmul(5, e), 2) / 153;
  I day = e - (153 * m + 2) / 5 + 1;
  I month = m + 3 - 12 * (m / 10);
  I year = wadd(wadd(wmul(100, b), d), -4800 + m / 10);
  return wadd(wadd(wmul(year, 10000), month * 100), day);
}

// An integer atom or vector with op applied to each element; anything else is a type error.
template <I (*op)(I)>
K integers(K x, V) {
  if (x->t == T_INT) return Ki(op(Ik(x)));
  if (x->t != -T_INT) return kerr("type");
  K z = newK(-T_INT, x->n);
  if (!z) return nullptr;
  const I* s = kI(x);
  I* d = kI(z);
  for (I i = 0, n = x->n; i < n; i++) d[i] = op(s[i]);
  return z;
}

// Local time at a time counted from the epoch: the C library's offset of that moment, daylight
// saving included; the standard offset where the moment is beyond what the library can break
// down.
inline I localTime(I t) {
  std::time_t unixTime = static_cast<std::time_t>(wadd(t, -k_epoch_offset));
  std::tm parts{};
  I shift =
      localtime_r(&unixTime, &parts) ? static_cast<I>(parts.tm_gmtoff) : -static_cast<I>(timezone);
  return wadd(t, shift);
}

}  // namespace

K _jd(K a) { return mapLeaves(a, integers<dayOfDate>); }
K _dj(K a) { return mapLeaves(a, integers<dateOfDay>); }

K _lt(K a) {
  tzset();
  return mapLeaves(a, integers<localTime>);
}

K _gtime(K a) { return kdefApply(KDEF_GTIME, a); }

K _ltime(K a) {
  K local = _lt(a);
  if (!local) return nullptr;
  K z = kdefApply(KDEF_GTIME, local);
  cd(local);
  return z;
}

// The buffer grows until the expansion fits; a format that expands to nothing, or to more than
// the largest buffer, gives the empty string.
K _gett(K a) {
  S format = CSK(a);
  if (!format) return kerr("type");
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (!localtime_r(&now, &parts)) return newK(-T_CHAR, 0);
  std::string buffer;
  size_t n = 0;
  for (size_t size = 64; size <= (size_t{1} << 20) && n == 0; size *= 4) {
    buffer.resize(size);
    // The user's format is the point of _gett; strftime writes no more than size.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    n = std::strftime(buffer.data(), size, format, &parts);
#pragma GCC diagnostic pop
  }
  K z = newK(-T_CHAR, static_cast<I>(n));
  if (z && n) std::memcpy(kC(z), buffer.data(), n);
  return z;
}

}  // namespace w
