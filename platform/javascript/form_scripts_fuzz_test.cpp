// The form scripts' fuzz harness on its seeds: runaway loops, deep
// recursion, syntax garbage, text that is not UTF-8, and the form functions
// called with hostile arguments; each case ends within its budget of CPU
// time (three evaluations of at most one budget each, and a margin).
#include <gtest/gtest.h>
#include <time.h>

#include <string>

#define FOLIVO_FORM_SCRIPTS_FUZZ_SEEDS
#include "platform/javascript/form_scripts_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)

namespace platform::javascript {
namespace {

double fuzzThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

TEST(FormScriptsFuzz, SeedsEndWithinTheirBudget) {
  SetTimeBudget(std::chrono::milliseconds(200));
  const std::string seeds[] = {
      "while (true) {}",
      "function f() { return f() + 1; } f();",
      "AFNumber_Format(1e308, 9, 9, 9, {}, []); AFNumber_Format(-1, -1, -1, -1, null, null);",
      "AFDate_FormatEx(new Array(1e4).join('mmmm')); util.printd('yyyy', {});",
      "AFSimple_Calculate('SUM', 'a,b,c,d,' + new Array(1e4).join(',')); AFSimple_Calculate({}, 5);",
      "util.printf('%' + new Array(100).join('9') + 'd', 1); util.printx('*', undefined);",
      "util.scand('mm/dd/yyyy', '99/99/99999999999'); AFRange_Validate(true, NaN, true, Infinity);",
      "AFSpecial_KeystrokeEx('[(' + new Array(50).join('\\\\')); AFSpecial_Format('x');",
      "getField('a').getArray()[0].value = getField; event.value = Symbol('s');",
      "} catch (e) {} while (true) {} try {",
      std::string("\xFF\xFE\x00\x80 var x = 1;", 15),
      "this.__proto__ = null; Object.defineProperty(this, 'event', {value: 1}); app = null;",
  };
  for (const std::string& seed : seeds) {
    const double start = fuzzThreadCpuSeconds();
    EXPECT_EQ(formScriptsFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()), 0);
    EXPECT_LT(fuzzThreadCpuSeconds() - start, 3 * 0.2 + 1.0) << seed;
  }
}

}  // namespace
}  // namespace platform::javascript
