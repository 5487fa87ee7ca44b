// JSON and regular expressions under allocation failure: every failure is "wsfull" and releases
// everything the call had built.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/startup.h"
#include "core/state.h"
#include "fail_each.h"
#include "verbs/verbs.h"

namespace w {
namespace {

struct TextLibraries : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void SetUp() override {
    clearError();
    state.unwind.leaving = Unwind::None;
  }
  // The failures leave their error behind, which the next suite must not see.
  void TearDown() override {
    clearError();
    state.unwind.leaving = Unwind::None;
  }
};

K chars(const std::string& s) {
  K z = newK(-3, static_cast<I>(s.size()));
  std::memcpy(kC(z), s.data(), s.size());
  return z;
}

// Symbols and the libraries' own buffers are made once, outside the count.
void failEachAllocationAfterWarming(const std::function<K()>& operation) {
  cd(operation());
  failEachAllocation(operation);
}

#ifdef W_HAVE_SIMDJSON
TEST_F(TextLibraries, JsonReadAndWriteReleaseEverythingOnFailure) {
  K text = chars(R"({"a":[1,2,3],"b":[1.5,"x",null,{"c":[]}],"d":"text","a":[true]})");
  failEachAllocationAfterWarming([&] { return _fromjson(text); });
  K value = _fromjson(text);
  ASSERT_NE(value, nullptr);
  failEachAllocationAfterWarming([&] { return _tojson(value); });
  cd(value);
  cd(text);
}
#endif

#ifdef W_HAVE_PCRE2
TEST_F(TextLibraries, MatchAndReplaceReleaseEverythingOnFailure) {
  K text = chars("x=1, y=22, z=");
  K pattern = chars("([a-z])=([0-9]+)?");
  K with = chars("<$2>");
  failEachAllocationAfterWarming([&] { return _rx(text, pattern); });
  failEachAllocationAfterWarming([&] { return _rxr(text, pattern, with); });
  cd(text);
  cd(pattern);
  cd(with);
}
#endif

}  // namespace
}  // namespace w
