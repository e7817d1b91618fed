/*
 * Turns, greys, fits and encodes decoded images. Both turning functions end in Remap, which walks
 * the target and asks SourceOf where each pixel comes from, so a quarter turn is just another EXIF
 * code. Turning puts the orientation into the pixels, whereas GrayImage leaves it as a tag that
 * EncodeImageJpeg later writes into the file. The grey mark set by GrayImage and kept by Remap is
 * what makes EncodeImageJpeg write a single channel.
 */
#include "platform/image/image_transforms.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "platform/image/image_encoders.h"

namespace platform {
namespace {

// The source pixel of target pixel (u, v) for an EXIF orientation code,
// the source being w × h.
inline void SourceOf(int code, std::uint32_t u, std::uint32_t v, std::uint32_t w, std::uint32_t h,
                     std::uint32_t* x, std::uint32_t* y) {
  // For codes 5 to 8 the target is h wide and w high, so u < h and v < w and the unsigned
  // subtractions cannot wrap. With code 6, target (0, 0) reads source (0, h - 1): the bottom left
  // corner moves to the top left, a clockwise turn.
  switch (code) {
    case 2: *x = w - 1 - u; *y = v; break;
    case 3: *x = w - 1 - u; *y = h - 1 - v; break;
    case 4: *x = u; *y = h - 1 - v; break;
    case 5: *x = v; *y = u; break;
    case 6: *x = v; *y = h - 1 - u; break;
    case 7: *x = w - 1 - v; *y = h - 1 - u; break;
    case 8: *x = w - 1 - v; *y = u; break;
    default: *x = u; *y = v; break;
  }
}

Image Remap(const Image& image, int code) {
  const std::uint32_t w = image.width(), h = image.height();
  const bool swap = code >= 5 && code <= 8;
  const std::uint32_t tw = swap ? h : w, th = swap ? w : h;
  std::vector<std::uint8_t> rgba(image.rgba().size());
  // A pixel moves as one 32-bit word, so its channels and premultiplied alpha arrive unchanged.
  const auto* src = reinterpret_cast<const std::uint32_t*>(image.rgba().data());
  auto* dst = reinterpret_cast<std::uint32_t*>(rgba.data());
  for (std::uint32_t v = 0; v < th; ++v)
    for (std::uint32_t u = 0; u < tw; ++u) {
      std::uint32_t x, y;
      SourceOf(code, u, v, w, h, &x, &y);
      // The index is widened to size_t before multiplying, since y * w could overflow 32 bits in a
      // large image.
      dst[std::size_t{v} * tw + u] = src[std::size_t{y} * w + x];
    }
  Image out(tw, th, std::move(rgba));
  // EXIF data and the grey mark are carried over but the orientation code is not: the pixels are
  // already turned, and keeping it would have them turned again.
  out.set_exif(image.exif());
  out.set_gray(image.is_gray());
  return out;
}

}  // namespace

Image OrientationUpImage(const Image& image) {
  const int code = image.orientation();
  // Codes outside 2 to 8 mean no turn. Code 1 returns a plain copy; another code, or an empty
  // image with a code to undo, gets a copy whose code is set to 1.
  if (code < 2 || code > 8 || image.empty()) {
    if (image.orientation() == 1) return image;
    Image same = image;
    same.set_orientation(1);
    return same;
  }
  return Remap(image, code);
}

Image RotateImageQuarterTurnsCW(const Image& image, int turns) {
  Image up = OrientationUpImage(image);
  // The EXIF codes that mean 0, 90, 180 and 270 degrees clockwise. They hold for upright pixels,
  // hence the call to OrientationUpImage first.
  static constexpr int kCodeForTurns[4] = {1, 6, 3, 8};
  // In C++ -1 % 4 is -1, so 4 is added before the second modulo: -1 becomes 3, and 5 becomes 1.
  const int reduced = ((turns % 4) + 4) % 4;
  if (reduced == 0 || up.empty()) return up;
  return Remap(up, kCodeForTurns[reduced]);
}

Image GrayImage(const Image& image) {
  std::vector<std::uint8_t> rgba(image.rgba().size());
  const std::uint8_t* src = image.rgba().data();
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    // The weights add up to 256, so white stays 255 and the sum fits the byte after the shift; 128
    // rounds to nearest. Pure red gives (19635 + 128) >> 8 = 77.
    const auto luma = static_cast<std::uint8_t>((77 * src[i] + 150 * src[i + 1] + 29 * src[i + 2] + 128) >> 8);
    rgba[i] = rgba[i + 1] = rgba[i + 2] = luma;
    rgba[i + 3] = 255;
  }
  Image out(image.width(), image.height(), std::move(rgba));
  out.set_exif(image.exif());
  // The pixels are still in stored order, so the code must stay with them.
  out.set_orientation(image.orientation());
  out.set_gray(true);
  return out;
}

FittedSize AspectFitSize(double width, double height, double max_width, double max_height) {
  // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
  if (!(width > 0) || !(height > 0) || !(max_width > 0) || !(max_height > 0)) return {};
  // The smaller ratio keeps both sides inside the box. It may exceed 1, so small images are
  // enlarged.
  const double scale = std::min(max_width / width, max_height / height);
  return {width * scale, height * scale};
}

// An empty fit also comes out as 1 × 1, because the floor of 1 is applied after rounding.
void AspectFitPixels(std::uint32_t width, std::uint32_t height, double max_width, double max_height,
                     std::uint32_t* fitted_width, std::uint32_t* fitted_height) {
  const FittedSize fit = AspectFitSize(width, height, max_width, max_height);
  *fitted_width = static_cast<std::uint32_t>(std::max(1.0, std::round(fit.width)));
  *fitted_height = static_cast<std::uint32_t>(std::max(1.0, std::round(fit.height)));
}

int JpegQualityFromFraction(double quality) {
  // NaN passes through clamping unpredictably, since lround has no defined result for it, so it is
  // settled first.
  if (!(quality == quality)) return 1;  // NaN
  return static_cast<int>(std::clamp(std::lround(quality * 100), 1L, 100L));
}

std::vector<std::uint8_t> EncodeImageJpeg(const Image& image, double quality) {
  const int q = JpegQualityFromFraction(quality);
  std::vector<std::uint8_t> jpeg;
  if (!image.is_gray()) {
    jpeg = EncodeJpeg(image.width(), image.height(), PixelLayout::kRgba, image.rgba().data(), q);
  } else {
    std::vector<std::uint8_t> gray(std::size_t{image.width()} * image.height());
    // The channels of a grey image are equal, so the red byte stands for the pixel.
    for (std::size_t i = 0; i < gray.size(); ++i) gray[i] = image.rgba()[4 * i];
    jpeg = EncodeJpeg(image.width(), image.height(), PixelLayout::kGray, gray.data(), q);
  }
  const int orientation = image.orientation();
  if (orientation < 2 || orientation > 8) return jpeg;
  // The orientation travels in an EXIF block after the JFIF one: a big-endian
  // TIFF header and IFD0 holding the one tag.
  const std::uint8_t app1[] = {0xFF, 0xE1, 0x00, 34, 'E', 'x', 'i', 'f', 0, 0,
                               'M', 'M', 0, 42, 0, 0, 0, 8,                   // TIFF header
                               0, 1,                                          // one entry
                               0x01, 0x12, 0, 3, 0, 0, 0, 1,                  // Orientation, SHORT, 1
                               0, static_cast<std::uint8_t>(orientation), 0, 0,
                               0, 0, 0, 0};                                   // no next IFD
  std::size_t at = 2;
  // The JFIF segment's length is big-endian and counts its own two bytes, which start at offset 4:
  // a length of 16 puts the insertion at 20. Without such a segment the block goes right after the
  // two-byte start marker.
  if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + (std::size_t{jpeg[4]} << 8 | jpeg[5]);
  if (at > jpeg.size()) at = 2;
  // The block is 36 bytes; its length field says 34 because the two marker bytes are not counted.
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), std::begin(app1), std::end(app1));
  return jpeg;
}

}  // namespace platform
