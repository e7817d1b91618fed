// One tagged value type for settings, managed configuration and JSON
// models: null, boolean, integer, real, string, bytes, date, array and
// dictionary. Arrays and dictionaries are held by shared pointers, as a
// platform's mutable containers are: copying a Value shares them, so a
// nested model can own the very dictionary its parent stores (DeepCopy
// parts them). Equality compares contents, and numbers (booleans, integers
// and reals) compare by value: true equals 1 equals 1.0.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::settings {

// Seconds since 1970-01-01 00:00:00 UTC.
struct Date {
  double seconds = 0;
  friend bool operator==(const Date&, const Date&) = default;
};

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;
using Bytes = std::vector<std::uint8_t>;

class Value {
 public:
  enum class Kind { kNull, kBool, kInteger, kReal, kString, kBytes, kDate, kArray, kDictionary };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(int i) : data_(std::int64_t{i}) {}
  Value(long i) : data_(std::int64_t{i}) {}
  Value(long long i) : data_(static_cast<std::int64_t>(i)) {}
  Value(unsigned i) : data_(std::int64_t{i}) {}
  // Beyond the signed range: a real.
  Value(unsigned long i);
  Value(unsigned long long i) : Value(static_cast<unsigned long>(i)) {}
  Value(double d) : data_(d) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Bytes b) : data_(std::move(b)) {}
  Value(Date d) : data_(d) {}
  Value(Array a) : data_(std::make_shared<Array>(std::move(a))) {}
  Value(Dictionary d) : data_(std::make_shared<Dictionary>(std::move(d))) {}
  Value(std::shared_ptr<Array> a);
  Value(std::shared_ptr<Dictionary> d);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::kNull; }
  bool is_number() const;
  bool is_string() const { return kind() == Kind::kString; }

  // Numbers only (else 0): the value converted as C's casts do, reals
  // out of range clamped.
  bool AsBool() const;
  std::int64_t AsInteger() const;
  double AsReal() const;

  // The held value of that kind, or null.
  const std::string* string() const { return std::get_if<std::string>(&data_); }
  const Bytes* bytes() const { return std::get_if<Bytes>(&data_); }
  const Date* date() const { return std::get_if<Date>(&data_); }
  const std::shared_ptr<Array>* array() const {
    return std::get_if<std::shared_ptr<Array>>(&data_);
  }
  const std::shared_ptr<Dictionary>* dictionary() const {
    return std::get_if<std::shared_ptr<Dictionary>>(&data_);
  }

  // A copy sharing no container with this one.
  Value DeepCopy() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, Date,
               std::shared_ptr<Array>, std::shared_ptr<Dictionary>>
      data_;
};

// The kind's name, for messages ("dictionary").
std::string_view KindName(Value::Kind kind);

// A text's leading number, as settings and models read strings: blanks
// skipped, then a sign and digits (integers clamped to 64 bits; reals with
// fraction and exponent, POSIX digits whatever the locale); 0 when the
// text does not begin with a number.
std::int64_t LeadingInteger(std::string_view text);
double LeadingReal(std::string_view text);
// The text without its leading blanks (spaces, tabs, line ends).
std::string_view SkipLeadingBlanks(std::string_view text);

// Containers nested deeper than this are refused by the decoders below
// (hostile input must not exhaust the stack).
inline constexpr int kMaxNesting = 200;

// The store's binary form: a tag byte, then the payload (little-endian
// fixed-size numbers, 32-bit lengths and counts).
std::string Encode(const Value& value);
// Nothing for bytes that are not exactly one encoded value.
std::optional<Value> Decode(std::string_view bytes);

// JSON text: objects become dictionaries, integers that fit 64 bits
// integers, other numbers reals. Nothing, with the reason in *error, for
// text that is not JSON or nests deeper than kMaxNesting.
std::optional<Value> ParseJson(std::string_view text, std::string* error = nullptr);
// Compact JSON; bytes are written as base64 text and dates as their UTC
// text (yyyy-MM-ddTHH:mm:ssZ); invalid UTF-8 is replaced.
std::string ToJson(const Value& value);

}  // namespace platform::settings
