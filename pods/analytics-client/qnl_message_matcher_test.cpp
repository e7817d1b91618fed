/*
 * Checks the operators through the public factory, from a JSON definition to the answer of
 * matchesInDictionaries. One test runs a table of definitions against a single value in a single
 * dictionary. The other keeps the values simple and varies the dictionaries: keys that are absent,
 * a null or an empty one in front, and one key held by two of them.
 */
#include "pods/analytics-client/qnl_message_matcher.h"

#include <gtest/gtest.h>

namespace pods {
namespace {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::ParseJson;
using platform::settings::Value;

// Both dereferences are unchecked, so the text must be valid JSON with an object at the top.
Dictionary Json(const std::string& text) { return **ParseJson(text)->dictionary(); }

// The parsed definition is a temporary that is gone when this returns, so the tests also rely on
// the matcher keeping its own key and operands.
std::shared_ptr<const QNLMessageMatcherBase> Matcher(const std::string& json) {
  return QNLMessageMatcherBase::messageMatcherWithDictionary(Json(json));
}

TEST(MessageMatchers, EveryOperatorOnOneValue) {
  struct Row {
    const char* matcher;
    const char* value;  // JSON of the value under "k"
    bool expected;
  };
  // The rows to keep in mind when changing a comparison are those where types differ. The number 3
  // equals "  3abc" because blanks are skipped and reading stops at the a, yet the text "3" does
  // not equal "3.0". In the same way "gt" reads a text value "7" but ignores a text operand "5".
  const Row rows[] = {
      {R"({"key":"k","matches":"eq","values":["home"]})", R"("HOME")", true},
      {R"({"key":"k","matches":"eq","values":["home"]})", R"("homes")", false},
      {R"({"key":"k","matches":"eq","values":[3]})", R"("3.0")", true},
      {R"({"key":"k","matches":"eq","values":[3]})", R"("  3abc")", true},
      {R"({"key":"k","matches":"eq","values":[3]})", R"("abc3")", false},
      {R"({"key":"k","matches":"eq","values":[3]})", "3", true},
      {R"({"key":"k","matches":"eq","values":["3"]})", "3", true},
      {R"({"key":"k","matches":"eq","values":["3"]})", R"("3.0")", false},
      {R"({"key":"k","matches":"eq","values":["a", 7]})", "7.0", true},
      {R"({"key":"k","matches":"eq","values":[]})", R"("a")", false},
      {R"({"key":"k","matches":"eq","values":["a"]})", R"(["a"])", false},
      {R"({"key":"k","matches":"ne","values":["home"]})", R"("Home")", false},
      {R"({"key":"k","matches":"ne","values":["home"]})", R"("away")", true},
      {R"({"key":"k","matches":"co","values":["ELL"]})", R"("hello")", true},
      {R"({"key":"k","matches":"co","values":["23"]})", "1234", true},
      {R"({"key":"k","matches":"co","values":[23]})", "1234", false},
      {R"({"key":"k","matches":"co","values":["x"]})", R"({"x":1})", false},
      {R"({"key":"k","matches":"nc","values":["ell"]})", R"("hello")", false},
      {R"({"key":"k","matches":"nc","values":["zz"]})", R"("hello")", true},
      {R"({"key":"k","matches":"sw","values":["HE"]})", R"("hello")", true},
      {R"({"key":"k","matches":"sw","values":["lo"]})", R"("hello")", false},
      {R"({"key":"k","matches":"ew","values":["LO"]})", R"("hello")", true},
      {R"({"key":"k","matches":"ew","values":["he"]})", R"("hello")", false},
      {R"({"key":"k","matches":"gt","values":[5]})", "7", true},
      {R"({"key":"k","matches":"gt","values":[5]})", R"("7")", true},
      {R"({"key":"k","matches":"gt","values":["5"]})", "7", false},
      {R"({"key":"k","matches":"gt","values":[7]})", "7", false},
      {R"({"key":"k","matches":"ge","values":[7]})", "7", true},
      {R"({"key":"k","matches":"lt","values":[7]})", R"("6.5 pages")", true},
      {R"({"key":"k","matches":"lt","values":[7]})", "7", false},
      {R"({"key":"k","matches":"le","values":[7]})", "7", true},
      {R"({"key":"k","matches":"le","values":[7]})", R"("seven")", false},
      {R"({"key":"k","matches":"gt","values":[-1]})", R"("-0.5e0")", true},
      {R"({"key":"k","matches":"ex"})", "0", true},
      {R"({"key":"k","matches":"nx"})", "0", false},
      {R"({"key":"k","matches":"zz","values":["a"]})", R"("a")", false},
      {R"({"key":"k","values":["a"]})", R"("a")", false},
  };
  for (const Row& row : rows) {
    // The value always sits under the lower-case "k" that the definitions name, so only the
    // operator and the types decide.
    const Dictionary data = {{"k", *ParseJson(row.value)}};
    EXPECT_EQ(Matcher(row.matcher)->matchesInDictionaries({&data}), row.expected) << row.matcher << " on " << row.value;
  }
}

// "ne" and "nc" belong in the list of codes that fail on an absent key: they negate the comparison
// of a found value, not the lookup.
TEST(MessageMatchers, MissingKeysAndTheFirstDictionaryDecide) {
  const Dictionary empty;
  const Dictionary variables = {{"pagename", Value("home")}};
  const Dictionary context = {{"pagename", Value("away")}, {"other", Value("x")}};
  // Absent everywhere: only "nx" holds.
  for (const char* code : {"eq", "ne", "co", "nc", "gt", "ge", "lt", "le", "sw", "ew", "ex"})
    EXPECT_FALSE(Matcher(std::string(R"({"key":"missing","values":["a"],"matches":")") + code + "\"}")
                     ->matchesInDictionaries({&variables, &context}))
        << code;
  EXPECT_TRUE(Matcher(R"({"key":"missing","matches":"nx"})")->matchesInDictionaries({&variables, &context}));
  EXPECT_TRUE(Matcher(R"({"key":"missing","matches":"nx"})")->matchesInDictionaries({nullptr}));
  // The null first dictionary ends the value lookup although the second holds "x" under this key.
  // The next check shows that "ex" does not stop there.
  EXPECT_FALSE(Matcher(R"({"key":"other","matches":"eq","values":["x"]})")->matchesInDictionaries({nullptr, &context}));
  EXPECT_TRUE(Matcher(R"({"key":"other","matches":"ex"})")->matchesInDictionaries({nullptr, &context}));
  // The variables hide the context's value; the key is lower-cased when built.
  EXPECT_TRUE(Matcher(R"({"key":"PageName","matches":"eq","values":["HOME"]})")
                  ->matchesInDictionaries({&variables, &context}));
  // "away" is in the second dictionary, but the lookup ends at "home" in the first and does not go
  // on after a failed comparison.
  EXPECT_FALSE(Matcher(R"({"key":"pagename","matches":"eq","values":["away"]})")
                   ->matchesInDictionaries({&variables, &context}));
  // Unlike a null one, an empty first dictionary lets the search move on to the next.
  EXPECT_TRUE(Matcher(R"({"key":"other","matches":"eq","values":["x"]})")->matchesInDictionaries({&empty, &context}));
  // The operands are given as a bare string here, not as an array: the key is still taken over and
  // the operand list stays empty.
  EXPECT_EQ(Matcher(R"({"key":"PageName","matches":"eq","values":"x"})")->key(), "pagename");
  EXPECT_TRUE(Matcher(R"({"key":"PageName","matches":"eq","values":"x"})")->values().empty());
}

}  // namespace
}  // namespace pods
