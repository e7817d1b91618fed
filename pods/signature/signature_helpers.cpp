// The signature panel's helpers.
#include "pods/signature/signature_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/files/files.h"

namespace pods {

namespace {

// The UTF-8 sequences of a text, one a character.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    // Starting at 1 keeps the loop moving even when the text opens with a stray continuation byte
    // (10xxxxxx). "é" is C3 A9, so n becomes 2 and both bytes go out as one view into the caller's
    // text.
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// Folds ASCII letters only, whatever the locale; the bytes of longer UTF-8 sequences pass through
// unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNewline(char c) { return c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

template <class Test>
bool Any(std::string_view text, Test test) {
  return std::any_of(text.begin(), text.end(), test);
}
// True for an empty text, which is why the "only" tests below accept "" while the "has" tests,
// built on Any, refuse it.
template <class Test>
bool All(std::string_view text, Test test) {
  return std::all_of(text.begin(), text.end(), test);
}

}  // namespace

std::optional<platform::Image> SSPHelpers::resizeImageProportionally(const platform::Image& image, double width,
                                                                     double height, double* scale_used) {
  if (image.empty()) return std::nullopt;
  const double w = image.width(), h = image.height();
  double s = std::min(width / w, std::min(height / h, 1.0));
  // A negative side would give a negative scale; at 0 the size test below turns it into no image.
  if (!std::isfinite(s) || s < 0) s = 0;
  // Written before the size test, so the caller learns the scale even without an image: 10000×1
  // into 2500×500 gives 0.25, and the height floors to 0. An empty image has already returned and
  // leaves the variable untouched.
  if (scale_used) *scale_used = s;
  const double out_w = std::floor(w * s), out_h = std::floor(h * s);
  if (out_w < 1 || out_h < 1) return std::nullopt;
  // An image that already fits is handed back without resampling.
  if (out_w == w && out_h == h) return image;
  return platform::ResizeImage(image, static_cast<std::uint32_t>(out_w), static_cast<std::uint32_t>(out_h));
}

std::optional<platform::Image> SSPHelpers::cropImage(const platform::Image& image, const SSPRect& rect) {
  if (image.empty() || rect.null || !std::isfinite(rect.x) || !std::isfinite(rect.y)) return std::nullopt;
  const double limit = 1 << 16;
  // Stated as a negated conjunction so that NaN sides are refused too. The upper limit of 65536
  // keeps the casts to 32 bits in range.
  if (!(rect.width >= 1 && rect.height >= 1 && rect.width <= limit && rect.height <= limit)) return std::nullopt;
  const auto w = static_cast<std::uint32_t>(rect.width), h = static_cast<std::uint32_t>(rect.height);
  // The origin is floored, not truncated, so a negative one moves outward: x = -2.5 starts at
  // column -3. The sides above are truncated.
  const auto x0 = static_cast<std::int64_t>(std::floor(rect.x)), y0 = static_cast<std::int64_t>(std::floor(rect.y));
  // Zero bytes are transparent pixels, so the rows and columns skipped below need no writing.
  std::vector<std::uint8_t> out(std::size_t{4} * w * h, 0);
  const std::vector<std::uint8_t>& in = image.rgba();
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::int64_t sy = y0 + y;
    if (sy < 0 || sy >= image.height()) continue;
    // from and to bound the output columns that have a source pixel. With a 200-pixel-wide image
    // and w = 10, x0 = -3 gives 3 to 10, and x0 = 195 gives 0 to 5.
    const std::int64_t from = std::max<std::int64_t>(0, -x0);
    const std::int64_t to = std::min<std::int64_t>(w, std::int64_t{image.width()} - x0);
    // The rectangle lies wholly to the left or right of the image; going on would turn a negative
    // length into a huge unsigned one.
    if (from >= to) continue;
    std::memcpy(&out[(std::size_t{y} * w + from) * 4], &in[(sy * image.width() + x0 + from) * 4],
                static_cast<std::size_t>(to - from) * 4);
  }
  return platform::Image(w, h, std::move(out));
}

std::optional<platform::Image> SSPHelpers::imageFromPixels(const std::uint8_t* bytes, std::uint32_t width,
                                                           std::uint32_t height) {
  if (!bytes || width == 0 || height == 0) return std::nullopt;
  // The buffer must hold this many bytes; the product is formed in size_t, not in 32 bits.
  const std::size_t size = std::size_t{4} * width * height;
  return platform::Image(width, height, std::vector<std::uint8_t>(bytes, bytes + size));
}

bool SSPHelpers::stringIsEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }
bool SSPHelpers::stringHasUppercase(std::string_view text) { return Any(text, IsUpper); }
bool SSPHelpers::stringHasNumeric(std::string_view text) { return Any(text, IsDigit); }
bool SSPHelpers::stringIsUppercaseOnly(std::string_view text) { return All(text, IsUpper); }
bool SSPHelpers::stringIsNumericOnly(std::string_view text) { return All(text, IsDigit); }
bool SSPHelpers::stringIsNewlineOnly(std::string_view text) { return All(text, IsNewline); }

// Whole sequences are compared, not bytes: "é" (C3 A9) and "è" (C3 A8) share their first byte and
// must not match. An empty argument on either side gives false.
bool SSPHelpers::searchCharacters(std::string_view characters, std::string_view text) {
  const auto wanted = Characters(characters);
  for (std::string_view c : Characters(text))
    if (std::find(wanted.begin(), wanted.end(), c) != wanted.end()) return true;
  return false;
}

// The text after the last dot of the file name, nothing when the name has
// no dot or only a leading one.
static std::optional<std::string_view> SignaturePathExtension(std::string_view path) {
  // The folders are cut off first, so the dot in "a.png/noextension" does not count.
  const std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // "sig." gives an empty view here, not nullopt; both callers treat the two cases alike.
  return name.substr(dot + 1);
}

// The extension is given without its dot and compared without regard to ASCII case. An empty one
// matches a file that has no extension, a missing one matches nothing.
bool SSPHelpers::isFileExtension(std::string_view path, const std::optional<std::string>& extension) {
  if (!extension) return false;
  const std::optional<std::string_view> found = SignaturePathExtension(path);
  if (!found) return extension->empty();
  return Lower(*found) == Lower(*extension);
}

bool SSPHelpers::mimeTypeFile(std::string_view path, std::string_view media_type) {
  const std::optional<std::string_view> extension = SignaturePathExtension(path);
  if (!extension || extension->empty()) return false;
  const std::optional<std::string> type = platform::files::MediaTypeForExtension(*extension);
  return type && *type == media_type;
}

bool SSPHelpers::isImageJPGType(std::string_view path) {
  return isFileExtension(path, "jpg") || isFileExtension(path, "jpeg");
}

double SSPHelpers::scalePathWidth(double width, double factor) {
  const float result = static_cast<float>(width * factor);
  // Zero stays zero instead of being raised to 1. An infinite or NaN product gives 1, not the
  // upper bound.
  if (result == 0 || !std::isfinite(result)) return result == 0 ? 0 : 1;
  return std::clamp(result, 1.0f, 5.0f);
}

SSPColor colorFromInt(std::uint32_t value) {
  auto channel = [&](int shift) { return static_cast<double>(static_cast<float>((value >> shift) & 0xff) / 255.0f); };
  return {channel(16), channel(8), channel(0), channel(24), 4};
}

std::uint32_t intFromColor(const SSPColor& color) {
  // Only a four-component colour has separate channels to pack.
  if (color.components != 4) return 0;
  auto byte = [](double c) {
    if (!std::isfinite(c)) return 0u;
    // The fraction is cut off, so 0.5 gives 127. Going through a signed type keeps negative values
    // defined, and the mask keeps a channel out of its neighbours' bits: 2.0 gives 510, stored as
    // 254.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(c * 255)) & 0xffu;
  };
  return byte(color.alpha) << 24 | byte(color.red) << 16 | byte(color.green) << 8 | byte(color.blue);
}

std::optional<SSPColor> colorFromHex(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars stops quietly at the first character that is no hex digit, so "12G4" would read as
  // 12 without the check that the whole text was used.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  // Six digits carry no alpha, so it is filled in: "FF0000" becomes FFFF0000.
  if (text.size() == 6) value |= 0xff000000u;
  return colorFromInt(value);
}

SSPRect baselineAdjustedRectForCroppingRect(const SSPRect& rect, double baseline) {
  if (rect.null) return rect;
  SSPRect out = rect;
  const double line = rect.y + 0.64 * rect.height;
  if (line < baseline) {
    // The line lies too high: the top stays and the height grows downwards. For y 35, height 20
    // and baseline 64 the line is at 47.8, and the new height is 29 / 0.64 = 45.3125.
    out.height = (baseline - rect.y) / 0.64;
  } else if (line > baseline) {
    // The line lies too low: the bottom stays and the top rises, solving baseline = top + 0.64 ×
    // (bottom - top). For y 35, height 70 and baseline 64 the line is at 79.8, so the top moves up
    // by 15.8 / 0.36, about 43.9.
    const double top = rect.y + (baseline - rect.y - 0.64 * rect.height) / 0.36;
    const double bottom = std::max(rect.y + rect.height, top);
    out.y = std::min(rect.y, top);
    out.height = bottom - out.y;
  }
  return out;
}

}  // namespace pods

#include "platform/image/image_encoders.h"

namespace pods {

std::optional<std::vector<std::uint8_t>> EncodeSignaturePng(const platform::Image& image) {
  if (image.empty()) return std::nullopt;
  std::vector<std::uint8_t> straight = image.rgba();
  // PNG stores colour unmultiplied, so each channel is divided by alpha, rounding to nearest: 64
  // at alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 is handled apart to avoid dividing by
  // zero, and the cap at 255 covers a colour larger than its alpha.
  for (std::size_t i = 0; i + 3 < straight.size(); i += 4) {
    const unsigned a = straight[i + 3];
    for (int c = 0; c < 3; ++c)
      straight[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (straight[i + c] * 255 + a / 2) / a));
  }
  try {
    return platform::EncodePng(image.width(), image.height(), platform::PixelLayout::kRgba, straight.data());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<platform::Image> DecodeSignatureImage(const std::uint8_t* bytes, std::size_t size,
                                                    std::uint64_t max_pixels) {
  if (!bytes || size == 0) return std::nullopt;
  try {
    platform::Image image = platform::Image::Decode(bytes, size);
    // Multiplied in 64 bits, since 65536 × 65536 would wrap to 0 in 32.
    if (image.empty() || std::uint64_t{image.width()} * image.height() > max_pixels) return std::nullopt;
    return image;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace pods
