/*
 * Checks Value and its two codecs through their public calls. One dictionary holding every kind
 * feeds the binary tests: it must come back equal, and each shortened copy of its encoding must be
 * refused. The remaining tests use small literals to pin down equality between kinds, the sharing
 * of containers, and the JSON reader and writer.
 */
#include "platform/settings/value.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace platform::settings {
namespace {

// The key "nul\0key" is built with its length, 7, because a plain C string would end at the zero
// byte and leave "nul".
Value EveryKind() {
  return Value(Dictionary{
      {"null", Value()},
      {"yes", true},
      {"int", -42},
      {"big", Value(static_cast<long>(std::numeric_limits<std::int64_t>::min()))},
      {"real", 2.5},
      {"text", "quote ' \" and \xc3\xa9"},
      {"bytes", Bytes{0, 1, 2, 255}},
      {"date", Date{1488371400.25}},
      {"array", Array{1, "two", Array{}, Dictionary{}}},
      {"dict", Dictionary{{std::string("nul\0key", 7), "v"}}},
  });
}

TEST(SettingsValue, EveryKindRoundTripsThroughTheBinaryForm) {
  const Value v = EveryKind();
  const std::optional<Value> back = Decode(Encode(v));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, v);
  EXPECT_EQ((**back->dictionary()).at("date").kind(), Value::Kind::kDate);
  EXPECT_EQ((**back->dictionary()).at("bytes").kind(), Value::Kind::kBytes);
}

TEST(SettingsValue, NumbersCompareByValue) {
  EXPECT_EQ(Value(true), Value(1));
  EXPECT_EQ(Value(1), Value(1.0));
  EXPECT_EQ(Value(false), Value(0.0));
  EXPECT_FALSE(Value(1) == Value(1.5));
  EXPECT_FALSE(Value(1) == Value("1"));
  EXPECT_FALSE(Value() == Value(0));
  // 2^53 + 1 is no real: an exact comparison, not one through rounding.
  EXPECT_FALSE(Value(9007199254740993L) == Value(9007199254740992.0));
  // 2^53 itself is exactly representable as a double, so this pair is equal while its neighbour
  // above is not.
  EXPECT_EQ(Value(9007199254740992L), Value(9007199254740992.0));
  EXPECT_FALSE(Value(1) == Value(Date{1}));
}

TEST(SettingsValue, CopiesShareContainersDeepCopiesDoNot) {
  Value a(Dictionary{{"k", 1}});
  // The copy holds the same dictionary pointer, so the write through a below shows in shared but
  // not in deep.
  Value shared = a;
  Value deep = a.DeepCopy();
  (**a.dictionary())["k"] = 2;
  EXPECT_EQ((**shared.dictionary()).at("k"), Value(2));
  EXPECT_EQ((**deep.dictionary()).at("k"), Value(1));
}

TEST(SettingsValue, DamagedBinaryFormsAreRefused) {
  const std::string good = Encode(EveryKind());
  // Starts at 0, so empty input must be refused too.
  for (std::size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_FALSE(Decode(std::string_view(good).substr(0, cut))) << cut;
  EXPECT_FALSE(Decode(good + "x"));
  EXPECT_FALSE(Decode(std::string("\x09", 1)));             // unknown tag
  EXPECT_FALSE(Decode(std::string("\x01\x02", 2)));         // a boolean of 2
  EXPECT_FALSE(Decode(std::string("\x07\xff\xff\xff\xff", 5)));  // a count past the end
  // Nesting deeper than the limit ends in a refusal, not a deep recursion.
  std::string deep;
  // Each five bytes are an array tag and a little-endian count of 1, so each array's sole element
  // is the next one. The zero byte added afterwards is the innermost null.
  for (int i = 0; i < 100000; ++i) deep += std::string("\x07\x01\x00\x00\x00", 5);
  deep += '\0';
  EXPECT_FALSE(Decode(deep));
}

TEST(SettingsValue, JsonParsesAndWrites) {
  // 18446744073709551615 is 2^64 - 1, past the signed 64-bit range, so it is read as a real and
  // written back as 1.8446744073709552e+19.
  const std::optional<Value> v =
      ParseJson(R"({"a": [1, 2.5, "x", null, true], "b": {"c": 18446744073709551615}})");
  ASSERT_TRUE(v);
  const Dictionary& d = **v->dictionary();
  EXPECT_EQ((**d.at("a").array())[0].kind(), Value::Kind::kInteger);
  EXPECT_EQ((**d.at("a").array())[1].kind(), Value::Kind::kReal);
  EXPECT_TRUE((**d.at("a").array())[3].is_null());
  EXPECT_EQ(ToJson(*v), R"({"a":[1,2.5,"x",null,true],"b":{"c":1.8446744073709552e+19}})");
  EXPECT_EQ(ToJson(Value(Bytes{'M', 'a', 'n'})), "\"TWFu\"");
  EXPECT_EQ(ToJson(Value(Date{1488371400})), "\"2017-03-01T12:30:00Z\"");
  // The byte ff cannot occur in UTF-8; ef bf bd is U+FFFD encoded.
  EXPECT_EQ(ToJson(Value("bad \xff")), "\"bad \xef\xbf\xbd\"");
}

TEST(SettingsValue, BadJsonIsAClearError) {
  std::string error;
  EXPECT_FALSE(ParseJson("{\"a\": ", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ParseJson(std::string(100000, '['), &error));
  EXPECT_FALSE(ParseJson("[1] trailing"));
}

}  // namespace
}  // namespace platform::settings
