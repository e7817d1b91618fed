/*
 * Implements the Value variant that settings are made of, with its number conversions, equality, a
 * binary form for storage and a JSON form. Encode writes a tag byte and a payload, recursing into
 * arrays and dictionaries, and Decode runs a bounds-checked Reader over the same layout. ParseJson
 * builds a JSON tree with nlohmann::json and converts it to Values. ToJson goes the other way but
 * is lossy, because bytes and dates become plain strings. Both readers limit nesting by
 * kMaxNesting, since the conversions recurse.
 */
#include "platform/settings/value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace platform::settings {

// Integers are held as signed 64-bit, so anything above 9223372036854775807 becomes a real and may
// be rounded: 18446744073709551615 is kept as about 1.8446744073709552e19.
Value::Value(unsigned long i) {
  if (i <= static_cast<unsigned long>(std::numeric_limits<std::int64_t>::max()))
    data_ = static_cast<std::int64_t>(i);
  else
    data_ = static_cast<double>(i);
}

// A null pointer leaves data_ at its default, so the double dereferences elsewhere, such as **a in
// DeepCopy, do not meet an empty pointer from here. A non-null array is shared with the caller,
// not copied.
Value::Value(std::shared_ptr<Array> a) {
  if (a) data_ = std::move(a);
}

Value::Value(std::shared_ptr<Dictionary> d) {
  if (d) data_ = std::move(d);
}

// Booleans count as numbers, which is why true and 1 compare equal and the typed reads of the
// store accept both.
bool Value::is_number() const {
  const Kind k = kind();
  return k == Kind::kBool || k == Kind::kInteger || k == Kind::kReal;
}

bool Value::AsBool() const {
  switch (kind()) {
    case Kind::kBool: return std::get<bool>(data_);
    case Kind::kInteger: return std::get<std::int64_t>(data_) != 0;
    case Kind::kReal: return std::get<double>(data_) != 0;
    default: return false;
  }
}

std::int64_t Value::AsInteger() const {
  switch (kind()) {
    case Kind::kBool: return std::get<bool>(data_) ? 1 : 0;
    case Kind::kInteger: return std::get<std::int64_t>(data_);
    case Kind::kReal: {
      const double d = std::get<double>(data_);
      // Converting NaN or an out-of-range double to an integer is undefined, so those cases are
      // settled before the cast, which then truncates toward zero: 2.75 gives 2 and -2.75 gives
      // -2.
      if (std::isnan(d)) return 0;
      // The literal rounds to 2^63 as a double, one more than the largest integer, so equality has
      // to clamp too.
      if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
      if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(d);
    }
    default: return 0;
  }
}

double Value::AsReal() const {
  switch (kind()) {
    case Kind::kBool: return std::get<bool>(data_) ? 1 : 0;
    case Kind::kInteger: return static_cast<double>(std::get<std::int64_t>(data_));
    case Kind::kReal: return std::get<double>(data_);
    default: return 0;
  }
}

// Copying a Value shares its array or dictionary through the shared_ptr. This rebuilds each
// container at every level, so a change inside the copy does not reach the original.
Value Value::DeepCopy() const {
  if (const auto* a = array()) {
    Array copy;
    copy.reserve((*a)->size());
    for (const Value& v : **a) copy.push_back(v.DeepCopy());
    return Value(std::move(copy));
  }
  if (const auto* d = dictionary()) {
    Dictionary copy;
    for (const auto& [k, v] : **d) copy.emplace(k, v.DeepCopy());
    return Value(std::move(copy));
  }
  return *this;
}

namespace {

bool NumbersEqual(const Value& a, const Value& b) {
  using K = Value::Kind;
  if (a.kind() == K::kReal || b.kind() == K::kReal) {
    // An integer beyond 2^53 and a real compare exactly, not through a
    // rounded conversion.
    if (a.kind() == K::kReal && b.kind() == K::kReal) return a.AsReal() == b.AsReal();
    // Brings the real back to an integer instead of the reverse: 9007199254740993 and
    // 9007199254740992.0 would be equal after conversion to double, but differ here.
    const Value& real = a.kind() == K::kReal ? a : b;
    const Value& other = a.kind() == K::kReal ? b : a;
    const double d = real.AsReal();
    // Written as a negation so that NaN fails it too. The upper bound is strict because 2^63 does
    // not fit the cast below.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
    // A real with a fraction equals no integer; without this test 2.5 would be truncated and match
    // 2.
    if (d != std::trunc(d)) return false;
    return static_cast<std::int64_t>(d) == other.AsInteger();
  }
  return a.AsInteger() == b.AsInteger();
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
  // Tested before the kinds are compared, so that true, 1 and 1.0 are equal to one another.
  if (a.is_number() && b.is_number()) return NumbersEqual(a, b);
  if (a.kind() != b.kind()) return false;
  if (const auto* x = a.array()) {
    const auto& y = *b.array();
    // Compares the shared pointers first, which spares walking an array that both sides share, and
    // then the elements, recursively.
    return *x == y || **x == *y;
  }
  if (const auto* x = a.dictionary()) {
    const auto& y = *b.dictionary();
    return *x == y || **x == *y;
  }
  return a.data_ == b.data_;
}

// The range from tab to carriage return covers the five ASCII control blanks; the test does not
// depend on the locale.
std::string_view SkipLeadingBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
    text.remove_prefix(1);
  return text;
}

std::int64_t LeadingInteger(std::string_view text) {
  text = SkipLeadingBlanks(text);
  // std::from_chars takes a minus sign but not a plus, so the plus is removed by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t v = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
  // A number that does not fit is clamped by its sign: "99999999999999999999" gives the largest
  // integer. Text without leading digits leaves v at 0, and " 12abc" gives 12.
  if (result.ec == std::errc::result_out_of_range)
    return !text.empty() && text.front() == '-' ? std::numeric_limits<std::int64_t>::min()
                                                 : std::numeric_limits<std::int64_t>::max();
  return v;
}

double LeadingReal(std::string_view text) {
  text = SkipLeadingBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  // Reads as far as the text forms a number, so "1.5x" gives 1.5, and text that does not start
  // with one leaves v at 0. The decimal point is a dot in every locale.
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

std::string_view KindName(Value::Kind kind) {
  // Indexed by the numeric value of the kind, so the names must follow the order of the
  // enumerators.
  static constexpr std::string_view kNames[] = {"null",   "boolean", "integer", "real",      "string",
                                                "bytes", "date",    "array",   "dictionary"};
  return kNames[static_cast<int>(kind)];
}

// The binary form.
namespace {

// Writes the lowest byte first by shifting, so the stored form is the same on any machine:
// 0x01020304 becomes 04 03 02 01.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void PutDouble(std::string& out, double d) {
  std::uint64_t bits;
  // Copies the bit pattern, so negative zero, infinities and NaN come back unchanged.
  std::memcpy(&bits, &d, 8);
  PutU64(out, bits);
}

void PutText(std::string& out, std::string_view text) {
  // Checked before the narrowing cast below, which would otherwise store a length that does not
  // match the bytes after it.
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("settings value over 4 GB");
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

void EncodeInto(std::string& out, const Value& value) {
  using K = Value::Kind;
  // The enumerator's number is the tag on disk, so renumbering Kind would change the meaning of
  // values already stored. The string "hi" becomes its tag, then 02 00 00 00, then the two
  // letters.
  out.push_back(static_cast<char>(value.kind()));
  switch (value.kind()) {
    case K::kNull: break;
    case K::kBool: out.push_back(value.AsBool() ? 1 : 0); break;
    case K::kInteger: PutU64(out, static_cast<std::uint64_t>(value.AsInteger())); break;
    case K::kReal: PutDouble(out, value.AsReal()); break;
    case K::kString: PutText(out, *value.string()); break;
    case K::kBytes: {
      const Bytes& b = *value.bytes();
      PutText(out, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
      break;
    }
    case K::kDate: PutDouble(out, value.date()->seconds); break;
    case K::kArray: {
      const Array& a = **value.array();
      PutU32(out, static_cast<std::uint32_t>(a.size()));
      for (const Value& v : a) EncodeInto(out, v);
      break;
    }
    case K::kDictionary: {
      const Dictionary& d = **value.dictionary();
      // The count comes first, then each key as text directly followed by its value; Reader relies
      // on this order.
      PutU32(out, static_cast<std::uint32_t>(d.size()));
      for (const auto& [k, v] : d) {
        PutText(out, k);
        EncodeInto(out, v);
      }
      break;
    }
  }
}

// Walks the encoded bytes with at_ as its position. at_ does not pass the end of bytes_, so the
// unsigned subtraction bytes_.size() - at_ cannot wrap. Each read returns false when too few bytes
// are left, and callers give up at the first false.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool done() const { return at_ == bytes_.size(); }

  bool U8(std::uint8_t& v) {
    if (bytes_.size() - at_ < 1) return false;
    v = static_cast<std::uint8_t>(bytes_[at_++]);
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (bytes_.size() - at_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<std::uint8_t>(bytes_[at_++])} << (8 * i);
    return true;
  }
  bool U64(std::uint64_t& v) {
    if (bytes_.size() - at_ < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{static_cast<std::uint8_t>(bytes_[at_++])} << (8 * i);
    return true;
  }
  bool Real(double& d) {
    std::uint64_t bits;
    if (!U64(bits)) return false;
    std::memcpy(&d, &bits, 8);
    return true;
  }
  bool Text(std::string_view& text) {
    std::uint32_t n;
    // Compares n with what is left instead of adding it to at_, a sum that could overflow where
    // size_t has 32 bits.
    if (!U32(n) || bytes_.size() - at_ < n) return false;
    // A view into the input, not a copy; ReadValue copies it before storing it in a Value.
    text = bytes_.substr(at_, n);
    at_ += n;
    return true;
  }
  // Each element takes at least one byte: a count beyond what is left is
  // refused before anything is reserved.
  bool Count(std::uint32_t& n) { return U32(n) && n <= bytes_.size() - at_; }

  // Reads exactly one value and leaves at_ just behind it. depth is the number of containers
  // around the value, so the outermost call passes 0.
  bool ReadValue(Value& out, int depth) {
    std::uint8_t tag;
    if (!U8(tag)) return false;
    using K = Value::Kind;
    switch (static_cast<K>(tag)) {
      case K::kNull: out = Value(); return true;
      case K::kBool: {
        std::uint8_t b;
        // Only 0 and 1 are written for a boolean, so another byte marks damaged data.
        if (!U8(b) || b > 1) return false;
        out = Value(b == 1);
        return true;
      }
      case K::kInteger: {
        std::uint64_t v;
        if (!U64(v)) return false;
        out = Value(static_cast<long>(static_cast<std::int64_t>(v)));
        return true;
      }
      case K::kReal: {
        double d;
        if (!Real(d)) return false;
        out = Value(d);
        return true;
      }
      case K::kString: {
        std::string_view t;
        if (!Text(t)) return false;
        out = Value(std::string(t));
        return true;
      }
      case K::kBytes: {
        std::string_view t;
        if (!Text(t)) return false;
        out = Value(Bytes(t.begin(), t.end()));
        return true;
      }
      case K::kDate: {
        double d;
        if (!Real(d)) return false;
        out = Value(Date{d});
        return true;
      }
      case K::kArray: {
        std::uint32_t n;
        // The depth test bounds the recursion on damaged input: containers are accepted at depths
        // 0 to kMaxNesting - 1.
        if (depth >= kMaxNesting || !Count(n)) return false;
        Array a;
        a.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
          Value v;
          if (!ReadValue(v, depth + 1)) return false;
          a.push_back(std::move(v));
        }
        out = Value(std::move(a));
        return true;
      }
      case K::kDictionary: {
        std::uint32_t n;
        if (depth >= kMaxNesting || !Count(n)) return false;
        Dictionary d;
        for (std::uint32_t i = 0; i < n; ++i) {
          std::string_view key;
          Value v;
          if (!Text(key) || !ReadValue(v, depth + 1)) return false;
          // If damaged or foreign data repeats a key, the later entry wins.
          d.insert_or_assign(std::string(key), std::move(v));
        }
        out = Value(std::move(d));
        return true;
      }
    }
    // Reached for a tag that matches no kind, since the switch has no default.
    return false;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::string Encode(const Value& value) {
  std::string out;
  EncodeInto(out, value);
  return out;
}

std::optional<Value> Decode(std::string_view bytes) {
  Reader reader(bytes);
  Value value;
  // Bytes left over after a complete value make the input invalid, just as missing ones do. Empty
  // input fails on reading the tag.
  if (!reader.ReadValue(value, 0) || !reader.done()) return std::nullopt;
  return value;
}

// JSON.
namespace {

using Json = nlohmann::json;

Value FromJson(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return Value();
    case Json::value_t::boolean: return Value(j.get<bool>());
    case Json::value_t::number_integer: return Value(static_cast<long>(j.get<std::int64_t>()));
    // The parser uses this type for non-negative integers; those beyond the signed range become
    // reals in the constructor for unsigned long.
    case Json::value_t::number_unsigned: return Value(static_cast<unsigned long>(j.get<std::uint64_t>()));
    case Json::value_t::number_float: return Value(j.get<double>());
    case Json::value_t::string: return Value(j.get<std::string>());
    case Json::value_t::array: {
      Array a;
      a.reserve(j.size());
      for (const Json& e : j) a.push_back(FromJson(e));
      return Value(std::move(a));
    }
    case Json::value_t::object: {
      Dictionary d;
      for (const auto& [k, v] : j.items()) d.insert_or_assign(k, FromJson(v));
      return Value(std::move(d));
    }
    default: return Value();
  }
}

std::string Base64(const Bytes& b) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < b.size(); i += 3) {
    // Packs up to three bytes into 24 bits, with zeros for missing ones, and cuts them into four
    // 6-bit indices. {0, 0, 9} gives "AAAJ"; the single byte 9 gives "CQ==", as each missing byte
    // turns one character into padding.
    const std::uint32_t n = (std::uint32_t{b[i]} << 16) |
                            (i + 1 < b.size() ? std::uint32_t{b[i + 1]} << 8 : 0) |
                            (i + 2 < b.size() ? std::uint32_t{b[i + 2]} : 0);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(i + 1 < b.size() ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < b.size() ? kAlphabet[n & 63] : '=');
  }
  return out;
}

std::string DateText(Date d) {
  // Rejects values whose cast to time_t would be undefined or whose year could overflow the fields
  // of std::tm.
  if (!std::isfinite(d.seconds) || std::fabs(d.seconds) > 1e15) return "";
  // Rounds down rather than toward zero, so times before 1970 fall in the right second: -0.5 gives
  // 1969-12-31T23:59:59Z, and 1.5 gives 1970-01-01T00:00:01Z.
  const std::time_t t = static_cast<std::time_t>(std::floor(d.seconds));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

Json ToJsonTree(const Value& value) {
  using K = Value::Kind;
  switch (value.kind()) {
    case K::kNull: return nullptr;
    case K::kBool: return value.AsBool();
    case K::kInteger: return value.AsInteger();
    case K::kReal: {
      const double d = value.AsReal();
      // JSON has no notation for NaN or infinity, so they are written as null.
      return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    case K::kString: return *value.string();
    case K::kBytes: return Base64(*value.bytes());
    case K::kDate: return DateText(*value.date());
    case K::kArray: {
      Json a = Json::array();
      for (const Value& v : **value.array()) a.push_back(ToJsonTree(v));
      return a;
    }
    case K::kDictionary: {
      Json o = Json::object();
      for (const auto& [k, v] : **value.dictionary()) o[k] = ToJsonTree(v);
      return o;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<Value> ParseJson(std::string_view text, std::string* error) {
  try {
    // Called by the parser as it goes, so text nested too deeply is abandoned before the recursive
    // FromJson sees it. The exception is caught below and becomes the error text; returning true
    // keeps the element.
    const Json::parser_callback_t limit = [](int depth, Json::parse_event_t event, Json&) {
      if (depth > kMaxNesting) throw std::length_error("JSON nested too deeply");
      return true;
    };
    const Json j = Json::parse(text.begin(), text.end(), limit);
    return FromJson(j);
  } catch (const std::exception& e) {
    // Written on failure alone; after a success the caller's string is as it was.
    if (error) *error = e.what();
    return std::nullopt;
  }
}

std::string ToJson(const Value& value) {
  // An indent of -1 gives one compact line. Strings may hold any bytes, and the replace handler
  // turns invalid UTF-8 into U+FFFD where dump would otherwise throw.
  return ToJsonTree(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace platform::settings
