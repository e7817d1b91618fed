/*
 * Backs the viewer's utilities with small functions that keep no state, apart from the screen
 * scale cached by the first caller. The two rectangle conversions share that scale, and the two
 * zoom comparisons share one truncation, so equal and less can't contradict each other. Null input
 * is handled per function: the comparisons call it unequal, splitting adds nothing, and the uft
 * bridges throw. Text crosses between string types by pointer and length, so a zero byte inside it
 * isn't taken for the end.
 */
#include "viewer/core/kn_utils.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "docapi/nq/utilities.h"
#include "engine/store/security/md5.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "viewer/core/viewer_assert.h"

namespace nq {

// The local static is initialised once, even when several threads make the first call together. A
// scale that changes later isn't picked up.
double getScreenScale() {
  static const double scale = platform::ui::Screen::Main().scale();
  return scale;
}

}  // namespace nq

namespace folivo::utils {
namespace {

constexpr std::int32_t kPrecisionFactor = 10'000;

// Truncates instead of rounding: 0.12345 and 0.12349 both become 1234. The product has to fit 32
// bits, so values must stay below about 214,748 in magnitude.
std::int32_t atPrecision(double value) { return static_cast<std::int32_t>(value * kPrecisionFactor); }

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// The arguments are untyped, so the caller must pass exactly count C string pointers.
nq::String combineKeys(int count, ...) {
  std::string joined;
  joined.reserve(64);
  va_list keys;
  va_start(keys, count);
  for (int i = 1; i <= count; ++i) {
    const char* key = va_arg(keys, const char*);
    if (!key) continue;
    joined += key;
    // The separator depends on the position, not on whether a later key is present: "A", "B", null
    // gives "A /B /".
    if (i < count) joined += " /";
  }
  va_end(keys);
  KN_ASSERT(count <= 0 || !joined.empty());
  return nq::String(joined.data(), joined.size());
}

nq::String fileURL(const nq::String& path) {
  // The limit is inclusive and counts bytes, not characters.
  if (path.isNull() || path.length() > kMaxFileURLPathBytes) return nq::String();
  const std::string url = platform::files::FileURLForPath(path.view());
  return url.empty() ? nq::String() : nq::String(url.data(), url.size());
}

bool hasKnownURLScheme(const nq::String& text) {
  const std::string_view view = text.view();
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
    if (view.size() < scheme.size()) continue;
    bool same = true;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // UTF-8 bytes become where char is signed.
    for (std::size_t i = 0; i < scheme.size() && same; ++i)
      same = std::toupper(static_cast<unsigned char>(view[i])) == std::toupper(static_cast<unsigned char>(scheme[i]));
    if (same) return true;
  }
  return false;
}

bool isEqualNQString(const nq::String& a, const nq::String& b) {
  // Null equals nothing, not even another null.
  if (a.isNull() || b.isNull()) return false;
  // Up to the terminating zero, as the text is read as a C string.
  const std::string_view x = a.view(), y = b.view();
  return x.substr(0, x.find('\0')) == y.substr(0, y.find('\0'));
}

bool isEqualNQData(const nq::Data& a, const nq::Data& b) {
  // Data without a manager counts as null and equals nothing; two non-null empty blocks are equal,
  // decided by length without calling memcmp.
  if (!a.pair().m_manager || !b.pair().m_manager) return false;
  return a.length() == b.length() && (a.length() == 0 || std::memcmp(a.data(), b.data(), a.length()) == 0);
}

bool isEqualIgnoringLineEnds(const nq::String& a, const nq::String& b) {
  if (a.isNull() || b.isNull()) return false;
  const std::string_view x = a.view(), y = b.view();
  std::size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    // Steps over the CR of a CR LF pair, leaving the LF to stand for the whole line end. For
    // "a\r\nb" against "a\rb", the LF then meets the CR and both count as line ends.
    if (x.size() - i >= 2 && x[i] == '\r' && x[i + 1] == '\n') ++i;
    if (y.size() - j >= 2 && y[j] == '\r' && y[j + 1] == '\n') ++j;
    if (x[i] != y[j] && !(isLineEnd(x[i]) && isLineEnd(y[j]))) return false;
    ++i;
    ++j;
  }
  // Both texts must be used up, otherwise a prefix such as "ab" would equal "abc".
  return i == x.size() && j == y.size();
}

void split(const nq::String& text, uft::Vector& out, const char* delimiters) {
  if (text.isNull()) return;
  const std::string_view view = text.view();
  // Null delimiters act as an empty set: nothing cuts, and the whole text becomes one token.
  const std::string_view cuts = delimiters ? std::string_view(delimiters) : std::string_view();
  std::size_t start = 0;
  while (start < view.size()) {
    start = view.find_first_not_of(cuts, start);
    // Only delimiters were left, so no empty last token is added.
    if (start == std::string_view::npos) break;
    std::size_t end = view.find_first_of(cuts, start);
    if (end == std::string_view::npos) end = view.size();
    out.append(uft::String(view.data() + start, end - start));
    start = end;
  }
}

std::size_t boundedLength(const char* text, std::size_t limit) {
  if (!text) return 0;
  return strnlen(text, limit);
}

bool isEqualAtPrecision(double a, double b) { return atPrecision(a) == atPrecision(b); }
bool isLessAtPrecision(double a, double b) { return atPrecision(a) < atPrecision(b); }

// Upper bounds are inclusive and tested on the fractional size: 102,400 bytes is exactly 100 KB
// and stays in the first class, while 102,401 falls in the second.
nq::String fileSizeBucket(std::int64_t bytes) {
  const double k = static_cast<double>(bytes) / 1024, m = k / 1024;
  const char* label = k <= 100    ? "0KB - 100KB"
                      : k <= 500  ? "101KB - 500KB"
                      : k <= 1024 ? "501KB - 1MB"
                      : m <= 5    ? "1MB - 5MB"
                      : m <= 10   ? "5MB - 10MB"
                      : m <= 50   ? "10MB - 50MB"
                      : m <= 100  ? "50MB - 100MB"
                      : m <= 500  ? "100MB - 500MB"
                                  : "Greater than 500MB";
  return nq::String(label);
}

platform::ui::Rect pixelRectToPointRect(const nq::IntegralRect& pixels) {
  const double s = nq::getScreenScale();
  // Widening to double before subtracting keeps a very wide rectangle from overflowing the integer
  // difference.
  return {pixels.xMin / s, pixels.yMin / s, (static_cast<double>(pixels.xMax) - pixels.xMin) / s,
          (static_cast<double>(pixels.yMax) - pixels.yMin) / s};
}

// Origin and size are truncated separately. At scale 2, x 10.6 and width 100.9 give 21 and 201, so
// the right edge is 222, although the edge itself, 111.5 points, would be 223.
nq::IntegralRect pointRectToPixelRect(const platform::ui::Rect& points) {
  const double s = nq::getScreenScale();
  const auto x = static_cast<std::int32_t>(points.origin.x * s);
  const auto y = static_cast<std::int32_t>(points.origin.y * s);
  return {x, y, x + static_cast<std::int32_t>(points.size.width * s),
          y + static_cast<std::int32_t>(points.size.height * s)};
}

std::optional<std::string> md5StringForFileWithPath(const std::string& path) {
  constexpr std::size_t kChunk = 616'448;
  // The owner closes the file on every way out, including the read error below.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[kChunk]);
  mvk::md5_context context;
  mvk::md5_init(context);
  for (;;) {
    const std::size_t n = std::fread(chunk.get(), 1, kChunk, file.get());
    if (n > 0) mvk::md5_update(context, chunk.get(), n);
    // fread returns less than asked only at the end or on an error, so ferror has to tell them
    // apart; otherwise a failed read would yield the digest of a partial file.
    if (n < kChunk) {
      if (std::ferror(file.get())) return std::nullopt;
      break;
    }
  }
  mvk::md5_final(context);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : context.digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

std::string stringWithNQString(const nq::String& text) {
  if (text.isNull()) return {};
  return std::string(text.view());
}

std::string stringWithUFTString(const uft::String& text) {
  if (text.isNull()) throw std::invalid_argument("a null string");
  return std::string(text.data(), text.length());
}

std::string stringWithUFTValue(const uft::Value& value) {
  if (value.isNull()) throw std::invalid_argument("a null value");
  // A conversion that gives a null string throws as well, through the call below.
  return stringWithUFTString(value.toString());
}

nq::String nqString(const std::string& text) { return nq::String(text.data(), text.size()); }
uft::String uftString(const std::string& text) { return uft::String(text.data(), text.size()); }

platform::ui::Color selectedChoiceTextColor() {
  // The components are single-precision values widened to double, so they compare equal to 0.18f
  // but not to the double 0.18.
  return platform::ui::Color::Rgb(static_cast<double>(0.18f), static_cast<double>(0.31f),
                                  static_cast<double>(0.53f), 1.0);
}

}  // namespace folivo::utils
