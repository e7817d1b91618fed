#include "engine/store/token_readers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/char_classes.h"
#include "engine/store/object_list.h"
#include "engine/store/security/string_decrypter.h"

namespace morvane::pdf::store {

namespace {

constexpr std::string_view kMaxInt32Text = "2147483647";
constexpr std::string_view kMaxInt64Text = "9223372036854775807";
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Whether the digits fit under the limit written as text of the same length
// or shorter.
bool FitsUnder(std::string_view digits, std::string_view limit) {
  return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

std::int64_t DigitsValue(std::string_view digits) {
  std::int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// The length of the run of bytes at the cursor, from the byte at from on,
// up to the first byte in the class: scanned in place when the buffer holds
// the byte that ends it, as it nearly always does; else as the stream finds
// it across blocks.
std::size_t RunUntilClass(data_io::BufferedStream& stream, const std::uint8_t*& out,
                          std::size_t from, int mask) {
  const std::uint8_t* p;
  const std::size_t available = stream.Peek(p, 1);
  for (std::size_t k = from; k < available; ++k) {
    if (HasClass(p[k], mask)) {
      out = p;
      return k;
    }
  }
  return stream.PeekUntilClass(out, from, kCharClasses, mask);
}

}  // namespace

void DecryptString(MorvaneContext& context, security::StringDecrypter* decrypter,
                   ByteStringData* data) {
  if (!decrypter) return;
  std::size_t length = data->length;
  decrypter->Decrypt(context, data->bytes(), data->length, data->bytes(), length);
  data->length = std::min<std::uint64_t>(length, data->length);
}

NumberToken ReadNumber(data_io::BufferedStream& stream) {
  NumberToken token;
  bool negative = false;
  if (stream.EnsureAvailable(false)) {
    const std::uint8_t c = CursorByte(stream);
    if (c == '-' || c == '+') {
      negative = c == '-';
      stream.AdvanceOne();
    }
  }
  const std::uint8_t* p = nullptr;
  const std::size_t run = RunUntilClass(stream, p, 0, kNotDecimalDigit);
  std::string_view digits(reinterpret_cast<const char*>(p), run);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  bool clamped = false;
  if (FitsUnder(digits, kMaxInt32Text)) {
    token.kind = ObjectKind::kInteger;
    token.integer = DigitsValue(digits);
  } else if (FitsUnder(digits, kMaxInt64Text)) {
    token.kind = ObjectKind::kInteger64;
    token.integer = DigitsValue(digits);
  } else {
    token.kind = ObjectKind::kInteger64;
    token.integer = negative ? std::numeric_limits<std::int64_t>::min()
                             : std::numeric_limits<std::int64_t>::max();
    clamped = true;
  }
  stream.Advance(run);

  if (!clamped && stream.EnsureAvailable(false) && CursorByte(stream) == '.') {
    stream.AdvanceOne();
    const std::size_t count = RunUntilClass(stream, p, 0, kNotDecimalDigit);
    const std::size_t used = std::min<std::size_t>(count, 9);
    // The decimal text read as the nearest double, as a writer meant it:
    // the integer part plus the fraction divided by a power of ten is off
    // by a unit in the last place (8.759989 read back as
    // 8.759989000000001), and a rewrite would then change the number.
    char text[48];
    char* end = std::to_chars(text, text + 24, token.integer).ptr;
    *end++ = '.';
    std::memcpy(end, p, used);
    end += used;
    double value = 0;
    if (std::from_chars(text, end, value).ec != std::errc()) {
      const auto fraction =
          static_cast<double>(DigitsValue(std::string_view(reinterpret_cast<const char*>(p), used)));
      value = static_cast<double>(token.integer) + fraction / kPowersOfTen[used];
    }
    stream.Advance(count);
    token.real = value;
    if (negative) token.real = -token.real;
    token.kind = ObjectKind::kReal;
    token.integer = 0;
  } else if (!clamped && negative) {
    token.integer = -token.integer;
  }
  // A number runs to the next white space or delimiter.
  if (stream.EnsureAvailable(false) && !HasClass(CursorByte(stream), kTokenEnd))
    stream.SkipUntilClass(kCharClasses, kTokenEnd);
  return token;
}

std::int32_t ReadInteger(data_io::BufferedStream& stream) {
  const NumberToken token = ReadNumber(stream);
  if (token.kind != ObjectKind::kInteger) throw mvk::corrupt_data();
  return static_cast<std::int32_t>(token.integer);
}

void ParseNumber(MorvaneContext& context, data_io::BufferedStream& stream, ObjectList& list) {
  (void)context;
  const NumberToken token = ReadNumber(stream);
  switch (token.kind) {
    case ObjectKind::kInteger:
      list.AppendInteger(static_cast<std::int32_t>(token.integer));
      break;
    case ObjectKind::kInteger64:
      list.AppendInteger64(token.integer);
      break;
    default:
      list.AppendReal(token.real);
      break;
  }
}

ByteStringData* ReadLiteralString(MorvaneContext& context, data_io::BufferedStream& stream,
                                  mvk::transient_heap& arena,
                                  security::StringDecrypter* decrypter) {
  // Find the closing parenthesis, counting nesting and skipping escaped
  // bytes, over a window that doubles until it holds the whole string (so
  // that a long string across many blocks is joined once, not byte by
  // byte). A string longer than the stream's join limit is refused.
  const std::uint8_t* p = nullptr;
  std::size_t want = 256;
  std::size_t have = stream.Peek(p, want);
  std::size_t i = 1;  // p[0] is "("
  int depth = 1;
  for (;;) {
    while (i < have) {
      const std::uint8_t c = p[i];
      if (HasClass(c, kLiteralStringSpecial)) {
        if (c == '\\') {
          i += 2;
          continue;
        }
        depth += c == '(' ? 1 : -1;
        if (depth == 0) break;
      }
      ++i;
    }
    if (i < have) break;
    if (have < want) throw mvk::corrupt_data();  // the data ended first
    if (want > data_io::kMaxJoinedRun) throw mvk::corrupt_data();
    want *= 2;
    have = stream.Peek(p, want);
  }
  const std::size_t close = i;
  const std::size_t raw_length = close - 1;

  ByteStringData* data = ByteStringData::Allocate(arena, std::uint64_t{raw_length} + 1);
  std::uint8_t* out = data->bytes();
  std::size_t n = 0;
  const std::uint8_t* raw = p + 1;
  for (std::size_t k = 0; k < raw_length;) {
    const std::uint8_t c = raw[k++];
    if (c == '\r') {
      if (k < raw_length && raw[k] == '\n') ++k;
      out[n++] = '\n';
      continue;
    }
    if (c != '\\') {
      out[n++] = c;
      continue;
    }
    if (k == raw_length) break;  // a final backslash gives nothing
    const std::uint8_t e = raw[k++];
    switch (e) {
      case 'n':
        out[n++] = '\n';
        break;
      case 'r':
        out[n++] = '\r';
        break;
      case 't':
        out[n++] = '\t';
        break;
      case 'b':
        out[n++] = '\b';
        break;
      case 'f':
        out[n++] = '\f';
        break;
      case '\r':
        if (k < raw_length && raw[k] == '\n') ++k;
        break;
      case '\n':
        break;
      default:
        if (HasClass(e, kOctalDigit)) {
          int value = e - '0';
          for (int digits = 1; digits < 3 && k < raw_length && HasClass(raw[k], kOctalDigit);
               ++digits)
            value = value * 8 + (raw[k++] - '0');
          out[n++] = static_cast<std::uint8_t>(value);
        } else {
          out[n++] = e;
        }
        break;
    }
  }
  data->length = n;
  DecryptString(context, decrypter, data);
  data->bytes()[data->length] = 0;
  stream.Advance(close + 1);
  return data;
}

ByteStringData* ReadHexString(MorvaneContext& context, data_io::BufferedStream& stream,
                              mvk::transient_heap& arena, security::StringDecrypter* decrypter) {
  const std::uint8_t* p = nullptr;
  const std::size_t run = stream.PeekUntilClass(p, 0, kCharClasses, kEndsHexRun);
  ByteStringData* data = ByteStringData::Allocate(arena, std::uint64_t{run} / 2 + 1);
  std::uint8_t* out = data->bytes();
  std::size_t n = 0;
  bool high = true;
  for (std::size_t k = 0; k < run; ++k) {
    const std::uint8_t c = p[k];
    if (HasClass(c, kWhiteSpace)) continue;
    const int value = HexDigitValue(c);
    if (high) {
      out[n++] = static_cast<std::uint8_t>(value << 4);
    } else {
      out[n - 1] = static_cast<std::uint8_t>(out[n - 1] + value);
    }
    high = !high;
  }
  data->length = n;
  DecryptString(context, decrypter, data);
  data->SetHexadecimal();
  // The byte that ended the run is the closing delimiter, whatever it is.
  stream.Advance(run);
  if (stream.EnsureAvailable(false)) stream.AdvanceOne();
  return data;
}

ByteStringData* ReadName(data_io::BufferedStream& stream, mvk::transient_heap& arena) {
  const std::uint8_t* p = nullptr;
  const std::size_t run = RunUntilClass(stream, p, 1, kTokenEnd);
  const std::size_t raw_length = run == 0 ? 0 : run - 1;
  const std::uint8_t* raw = p + 1;
  ByteStringData* data = ByteStringData::Allocate(arena, std::uint64_t{raw_length} + 1);
  std::uint8_t* out = data->bytes();
  std::size_t n = 0;
  for (std::size_t k = 0; k < raw_length;) {
    const std::uint8_t c = raw[k++];
    if (c != '#') {
      out[n++] = c;
      continue;
    }
    // "#" and two digits is a byte; one digit gives its value; none a zero
    // byte, the next byte then read as it stands.
    int value = 0;
    for (int digits = 0; digits < 2 && k < raw_length && IsHexDigit(raw[k]); ++digits)
      value = value * 16 + HexDigitValue(raw[k++]);
    out[n++] = static_cast<std::uint8_t>(value);
  }
  out[n] = 0;
  data->length = n;
  stream.Advance(run);
  return data;
}

}  // namespace morvane::pdf::store
