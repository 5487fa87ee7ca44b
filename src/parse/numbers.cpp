// Text to number for literals, casts and record fields.
#include "parse/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace w {

namespace {

inline bool isDigit(C c) { return c >= '0' && c <= '9'; }
// Narrower than isSpace: newlines and carriage returns may precede an ordinary number but not
// follow it, so "12\n" is rejected while "\n12" reads as 12.
inline bool isBlank(C c) { return c == ' ' || c == '\t'; }
// The runtime's space class, which the platform conversions skip before a number.
inline bool isSpace(C c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

I parseNI(cS s, I n) {
  enum { START, MINUS, ZERO, ZERO_AFTER_MINUS, DONE } state = START;
  I index = 0;
  for (I i = 0; i < n; i++) {
    C c = s[i];
    switch (state) {
      case START:
        if (isBlank(c)) continue;
        if (c == '-') {
          state = MINUS;
          continue;
        }
        if (c == '0') {
          state = ZERO;
          continue;
        }
        return 0;
      case MINUS:
        if (c == '-') {
          state = START;
          continue;
        }
        if (c == '0') {
          state = ZERO_AFTER_MINUS;
          continue;
        }
        return 0;
      case ZERO:
      case ZERO_AFTER_MINUS: {
        bool minus = state == ZERO_AFTER_MINUS;
        switch (c) {
          case 'N': index = 1; break;
          case 'I': index = minus ? 2 : 3; break;
          case 'n': index = 4; break;
          case 'i': index = minus ? 5 : 6; break;
          default: return 0;
        }
        state = DONE;
        continue;
      }
      case DONE:
        if (isBlank(c)) continue;
        return 0;
    }
  }
  return state == DONE ? index : 0;
}

// Only a text whose first character is a blank, a minus or a zero can be a special literal:
// most numbers are settled without looking for one.
inline bool maySpecial(cS s, I n) { return n > 0 && (s[0] == '0' || s[0] == '-' || isBlank(s[0])); }

I parseInt(cS s, I n, I* ok) {
  *ok = 1;
  I special = maySpecial(s, n) ? parseNI(s, n) : 0;
  if (special) return NI[special];
  I p = 0;
  while (p < n && isSpace(s[p])) p++;
  if (p == n) return IN;
  bool negative = false;
  if (s[p] == '+' || s[p] == '-') negative = s[p++] == '-';
  if (p == n || !isDigit(s[p])) {
    *ok = 0;
    return 0;
  }
  // Saturates like the platform conversion: too large gives 0I, too small the null, and the
  // null itself then becomes -0I.
  constexpr uint64_t LIMIT = uint64_t(1) << 63;
  uint64_t m = 0;
  bool over = false;
  for (; p < n && isDigit(s[p]); p++) {
    unsigned digit = static_cast<unsigned>(s[p] - '0');
    if (!over && m > (LIMIT - digit) / 10) over = true;
    if (!over) m = m * 10 + digit;
  }
  if (p < n && !isBlank(s[p])) {
    *ok = 0;
    return 0;
  }
  I v;
  if (negative) v = over || m >= LIMIT ? IN : -static_cast<I>(m);
  else v = over || m >= LIMIT ? II : static_cast<I>(m);
  return v == IN ? NII : v;
}

F parseFloat(cS s, I n, I* ok) {
  *ok = 1;
  I special = maySpecial(s, n) ? parseNI(s, n) : 0;
  if (special) return ni[special];
  I p = 0;
  while (p < n && isSpace(s[p])) p++;
  if (p == n) return FN;
  cS begin = s + p, end = s + n, q = begin;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (q == end || *q == '+' || *q == '-') {
    *ok = 0;
    return 0;
  }
  // Plain decimals first: digits with at most one point and nothing after but a blank. A
  // mantissa up to 2^53 and a power of ten up to 1e22 are both exact, so one division gives
  // the correctly rounded value, the one from_chars gives.
  {
    static constexpr F powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t m = 0;
    int digits = 0, fraction = -1;
    cS r = q;
    for (; r < end && digits < 20; r++) {
      if (isDigit(*r)) m = m * 10 + static_cast<uint64_t>(*r - '0'), digits++;
      else if (*r == '.' && fraction < 0) fraction = digits;
      else break;
    }
    if (digits > 0 && digits < 20 && (r == end || isBlank(*r)) && m <= (uint64_t(1) << 53)) {
      I scale = fraction < 0 ? 0 : digits - fraction;
      if (scale <= 22) {
        F v = static_cast<F>(m) / powers[scale];
        return negative ? -v : v;
      }
    }
  }
  bool hex = end - q >= 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X');
  F v = 0;
  cS stop = q;
  std::from_chars_result r{q, std::errc()};
  if (!hex) r = std::from_chars(q, end, v);
  if (hex || r.ec == std::errc::result_out_of_range) {
    // Hexadecimal text and values beyond the range: the platform conversion, on a copy.
    I length = end - begin;
    C small[256];
    C* copy = length < static_cast<I>(sizeof small)
                  ? small
                  : static_cast<C*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!copy) {
      *ok = 0;
      return 0;
    }
    std::memcpy(copy, begin, static_cast<size_t>(length));
    copy[length] = 0;
    C* after;
    v = std::strtod(copy, &after);
    I used = after - copy;
    if (copy != small) std::free(copy);
    if (!used) {
      *ok = 0;
      return 0;
    }
    stop = begin + used;
  } else if (r.ec != std::errc()) {
    *ok = 0;
    return 0;
  } else {
    stop = r.ptr;
    if (negative) v = -v;
  }
  if (stop < end && !isBlank(*stop)) {
    *ok = 0;
    return 0;
  }
  return std::isnan(v) ? FN : v;
}

}  // namespace w
