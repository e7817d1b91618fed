/*
 * Builds a condition from a definition and tests it against an ordered list of dictionaries.
 * messageMatcherWithDictionary picks a subclass by its operator code and fills in the key and the
 * operands; matchesInDictionaries then looks the key up and hands the value it finds to the
 * virtual matches. The existence operators override matchesInDictionaries itself and never look at
 * a value. A key found nowhere fails the negated value operators too, because their matches is not
 * reached.
 */
#include "pods/analytics-client/qnl_message_matcher.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "pods/analytics-client/analytics_helpers.h"

namespace pods {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

// ASCII letters only: other bytes pass through unchanged, so an accented capital in UTF-8 still
// differs from its small form, and the locale plays no part.
std::string LowerMatcherText(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A decimal scanner's reading of the text's start: blanks skipped, a sign,
// digits with an optional fraction, an optional exponent; nothing when no
// digit comes first.
std::optional<double> LeadingDecimal(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The sign is taken off first because from_chars accepts no leading plus. For "  -6.5 pages"
  // this marks the 6, end stops after the 5, and the sign goes back on at the return, giving -6.5.
  const std::size_t digits = i;
  std::size_t end = i;
  bool any_digit = false;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end, any_digit = true;
  if (end < text.size() && text[end] == '.') {
    ++end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end, any_digit = true;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, while "abc", "-" and "."
  // stop here.
  if (!any_digit) return std::nullopt;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t e = end + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    // An exponent counts only when a digit follows it. "2e" and "2e+x" both read as 2, with end
    // left in front of the e.
    if (e < text.size() && text[e] >= '0' && text[e] <= '9') {
      while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
      end = e;
    }
  }
  double value = 0;
  const auto result = std::from_chars(text.data() + digits, text.data() + end, value);
  if (result.ec == std::errc::result_out_of_range) {
    value = HUGE_VAL;
  } else if (result.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// A number, or text that begins with one.
std::optional<double> NumericValue(const Value& value) {
  if (value.is_number()) return value.AsReal();
  if (const std::string* text = value.string()) return LeadingDecimal(*text);
  return std::nullopt;
}

// Text, or a number's decimal text.
std::optional<std::string> TextValue(const Value& value) {
  if (value.is_string()) return *value.string();
  if (value.is_number()) return QNLStringFromValue(value);
  return std::nullopt;
}

// The operand's type, not the value's, chooses the comparison. Text "3" against the value "3.0"
// compares as text and fails; the number 3 against the same value reads it as 3 and holds. A value
// that is a list or a dictionary equals nothing.
bool EqualsOne(const Value& operand, const Value& value) {
  if (const std::string* m = operand.string()) {
    if (const std::string* v = value.string()) return LowerMatcherText(*m) == LowerMatcherText(*v);
    if (value.is_number()) return LowerMatcherText(*m) == LowerMatcherText(QNLStringFromValue(value).value_or(""));
    return false;
  }
  if (operand.is_number()) {
    if (const auto v = NumericValue(value)) return *v == operand.AsReal();
  }
  return false;
}

class Equals : public QNLMessageMatcherBase {
 public:
  bool matches(const Value& value) const override {
    // One equal operand is enough. An empty operand list never holds, which makes "ne" hold for
    // whatever value is found.
    return std::any_of(values().begin(), values().end(), [&](const Value& m) { return EqualsOne(m, value); });
  }
};

class NotEquals final : public Equals {
 public:
  // Holds when none of the operands is equal: with "a" and "b" as operands, the value "b" fails
  // and "c" passes.
  bool matches(const Value& value) const override { return !Equals::matches(value); }
};

enum class Anchor { kAnywhere, kStart, kEnd };

// The anchor is a template argument, so each text operator is a type of its own that Make can
// build without arguments.
template <Anchor anchor>
class TextMatcher : public QNLMessageMatcherBase {
 public:
  bool matches(const Value& value) const override {
    const auto text = TextValue(value);
    // Neither text nor number: the test fails here, and so "nc" holds for a list or a dictionary.
    if (!text) return false;
    const std::string v = LowerMatcherText(*text);
    return std::any_of(values().begin(), values().end(), [&](const Value& operand) {
      const std::string* m = operand.string();
      // A numeric operand is skipped, not turned into text: 23 is not found in 1234, though "23"
      // is.
      if (!m) return false;
      const std::string needle = LowerMatcherText(*m);
      switch (anchor) {
        case Anchor::kAnywhere:
          return v.find(needle) != std::string::npos;
        case Anchor::kStart:
          return v.starts_with(needle);
        case Anchor::kEnd:
          return v.ends_with(needle);
      }
      return false;
    });
  }
};

using Contains = TextMatcher<Anchor::kAnywhere>;

class NotContains final : public Contains {
 public:
  bool matches(const Value& value) const override { return !Contains::matches(value); }
};

template <typename Compare>
class Comparison final : public QNLMessageMatcherBase {
 public:
  bool matches(const Value& value) const override {
    const auto v = NumericValue(value);
    if (!v) return false;
    // One operand that compares is enough: "gt" with 5 and 10 holds for 7 because of the 5. Text
    // operands are skipped, even though the value itself may be text such as "7".
    return std::any_of(values().begin(), values().end(),
                       [&](const Value& m) { return m.is_number() && Compare()(*v, m.AsReal()); });
  }
};

class Exists : public QNLMessageMatcherBase {
 public:
  // Replaces the lookup through Find, so a null first dictionary does not end the search here.
  bool matchesInDictionaries(const std::vector<const Dictionary*>& dictionaries) const override {
    return AnyHolds(dictionaries);
  }
};

class NotExists final : public Exists {
 public:
  bool matchesInDictionaries(const std::vector<const Dictionary*>& dictionaries) const override {
    return !AnyHolds(dictionaries);
  }
};

// Gives the constructors one common signature, so that the operator table can hold plain function
// pointers.
template <typename T>
std::shared_ptr<QNLMessageMatcherBase> Make() {
  return std::make_shared<T>();
}

}  // namespace

std::shared_ptr<const QNLMessageMatcherBase> QNLMessageMatcherBase::messageMatcherWithDictionary(
    const Dictionary& definition) {
  using Maker = std::shared_ptr<QNLMessageMatcherBase> (*)();
  // Built once, on the first call. Codes are looked up exactly as written, so "EQ" finds nothing
  // and falls to the base condition.
  static const std::map<std::string, Maker> kOperators = {
      {"eq", &Make<Equals>},
      {"ne", &Make<NotEquals>},
      {"co", &Make<Contains>},
      {"nc", &Make<NotContains>},
      {"gt", &Make<Comparison<std::greater<double>>>},
      {"ge", &Make<Comparison<std::greater_equal<double>>>},
      {"lt", &Make<Comparison<std::less<double>>>},
      {"le", &Make<Comparison<std::less_equal<double>>>},
      {"sw", &Make<TextMatcher<Anchor::kStart>>},
      {"ew", &Make<TextMatcher<Anchor::kEnd>>},
      {"ex", &Make<Exists>},
      {"nx", &Make<NotExists>},
  };
  std::shared_ptr<QNLMessageMatcherBase> matcher;
  const auto code = definition.find("matches");
  if (code != definition.end() && code->second.is_string()) {
    if (const auto found = kOperators.find(*code->second.string()); found != kOperators.end())
      matcher = found->second();
  }
  // The base constructor is protected and out of make_shared's reach; this member function may
  // call it.
  if (!matcher) matcher.reset(new QNLMessageMatcherBase());
  // Only the definition's key is lower-cased. Find and AnyHolds look it up exactly, so callers
  // must pass dictionaries whose keys are already lower-case.
  if (const auto key = definition.find("key"); key != definition.end() && key->second.is_string())
    matcher->key_ = LowerMatcherText(*key->second.string());
  // Operands that are not in an array are ignored and leave the list empty.
  if (const auto values = definition.find("values"); values != definition.end() && values->second.array())
    matcher->values_ = **values->second.array();
  return matcher;
}

bool QNLMessageMatcherBase::matches(const Value&) const { return false; }

// The result points into one of the caller's dictionaries and is good only as long as that entry
// stays in place.
const Value* QNLMessageMatcherBase::Find(const std::vector<const Dictionary*>& dictionaries) const {
  if (dictionaries.empty() || !dictionaries.front()) return nullptr;
  for (const Dictionary* dictionary : dictionaries) {
    if (!dictionary) continue;
    if (const auto found = dictionary->find(key_); found != dictionary->end()) return &found->second;
  }
  return nullptr;
}

bool QNLMessageMatcherBase::AnyHolds(const std::vector<const Dictionary*>& dictionaries) const {
  return std::any_of(dictionaries.begin(), dictionaries.end(),
                     [&](const Dictionary* dictionary) { return dictionary && dictionary->contains(key_); });
}

bool QNLMessageMatcherBase::matchesInDictionaries(const std::vector<const Dictionary*>& dictionaries) const {
  const Value* value = Find(dictionaries);
  return value && matches(*value);
}

}  // namespace pods
