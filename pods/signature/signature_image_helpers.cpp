// The panel's image work beyond fitting and cutting (upright and limited,
// scaled, stretched, in shades of black, turned), the path-bounds check, the
// documents folder, the network test, and the date and time texts.
#include <langinfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <numbers>
#include <stdexcept>

#include "platform/files/files.h"
#include "platform/image/image_transforms.h"
#include "platform/net/reachability.h"
#include "pods/signature/signature_helpers.h"

namespace pods {

namespace {

// Whether a result of width × height pixels may be made at all.
bool AllowedPixelSize(double width, double height) {
  // NaN is refused before the comparisons, and the cap of 1048576 a side keeps the later casts to
  // 32 bits in range. The product is taken in double, so it cannot wrap before it meets the pixel
  // limit.
  return std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1 &&
         width <= (1u << 20) && height <= (1u << 20) && width * height <= double(platform::GetImagePixelLimit());
}

std::optional<platform::Image> ResizedTo(const platform::Image& image, double width, double height) {
  if (!AllowedPixelSize(width, height)) return std::nullopt;
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  // No resampling when the size already matches, so the pixels stay exact.
  if (w == image.width() && h == image.height()) return image;
  return platform::ResizeImage(image, w, h);
}

// A premultiplied pixel of the image at (x, y), transparent outside it.
void PixelOrClear(const platform::Image& image, std::int64_t x, std::int64_t y, double out[4]) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  // The index is computed in size_t, so large images do not overflow it; four bytes make a pixel.
  const std::uint8_t* p = &image.rgba()[(static_cast<std::size_t>(y) * image.width() + x) * 4];
  for (int c = 0; c < 4; ++c) out[c] = p[c];
}

}  // namespace

std::optional<platform::Image> SSPHelpers::scaleAndRotateImage(const platform::Image& image, double max_resolution) {
  // Tested before emptiness, so a bad code throws even for an empty image.
  if (image.orientation() < 1 || image.orientation() > 8) throw std::invalid_argument("Invalid image orientation");
  // The negated comparison refuses a NaN limit as well as one below 1.
  if (image.empty() || !(max_resolution >= 1)) return std::nullopt;
  const double w = image.width(), h = image.height();
  double target_w = w, target_h = h;
  if (w > max_resolution || h > max_resolution) {
    // 4000×3000 with a limit of 640 has ratio 1.333 and becomes 640×480; 3000×4000 has 0.75 and
    // becomes 480×640. A square takes the second branch. A very thin image can round to 0 on its
    // short side (4000×1 gives 0.16), which ResizedTo then refuses.
    const float ratio = static_cast<float>(w) / static_cast<float>(h);
    const float limit = static_cast<float>(max_resolution);
    if (ratio > 1) {
      target_w = limit;
      target_h = static_cast<double>(std::lround(limit / ratio));
    } else {
      target_h = limit;
      target_w = static_cast<double>(std::lround(limit * ratio));
    }
  }
  // Orientations 5 to 8 turn the photo a quarter: the sides swap.
  const bool turned = image.orientation() >= 5;
  const platform::Image upright = platform::OrientationUpImage(image);
  // The targets were worked out from the stored sides, but the upright image has them exchanged
  // when turned. Stored as 4000×3000 with orientation 6, the photo is 3000×4000 upright and must
  // become 480×640.
  return turned ? ResizedTo(upright, target_h, target_w) : ResizedTo(upright, target_w, target_h);
}

std::optional<platform::Image> SSPHelpers::scaleImage(const platform::Image& image, double factor) {
  if (image.empty()) return std::nullopt;
  const bool turned = image.orientation() >= 5 && image.orientation() <= 8;
  // resizeImage works on the upright photo, so the sides are taken as seen: 4000×3000 stored with
  // orientation 6 and factor 0.5 asks for 1500×2000.
  const double w = turned ? image.height() : image.width(), h = turned ? image.width() : image.height();
  return resizeImage(image, w * factor, h * factor);
}

std::optional<platform::Image> SSPHelpers::scaleImageToMaxWidth(const platform::Image& image, double width) {
  if (image.empty()) return std::nullopt;
  const float w = static_cast<float>(image.width()), h = static_cast<float>(image.height());
  // For an image of 200×100 and width 50 the ratio is 50 × 0.5 / 100 = 0.25, giving 50×25. The
  // stored sides are used, since this method, unlike scaleImage, does not turn the photo upright.
  const float ratio = static_cast<float>(width) * (100.0f / w) / 100.0f;
  return ResizedTo(image, std::trunc(w * ratio), std::trunc(h * ratio));
}

std::optional<platform::Image> SSPHelpers::resizeImage(const platform::Image& image, double width, double height) {
  // Only finiteness is tested here; ResizedTo refuses sizes below 1. The 1e-9 taken off before
  // rounding up absorbs arithmetic noise: 10.2 becomes 11, but 10.0000000001 stays 10.
  if (image.empty() || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  // The photo as it is seen, stretched: a turned photo is not squeezed
  // along the wrong sides.
  return ResizedTo(platform::OrientationUpImage(image), std::ceil(width - 1e-9), std::ceil(height - 1e-9));
}

std::optional<platform::Image> SSPHelpers::prepareImageForRecognition(const platform::Image& image) {
  if (image.empty()) return std::nullopt;
  std::vector<std::uint8_t> rgba = image.rgba();
  // The weights 77, 150 and 29 add up to 256, so the shift by 8 divides by their sum and 128
  // rounds. Opaque white stays 255, and opaque pure red gives 19763 >> 8 = 77.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    // Premultiplied luma never exceeds the alpha, so the pixel stays valid.
    const auto luma = static_cast<std::uint8_t>((77 * rgba[i] + 150 * rgba[i + 1] + 29 * rgba[i + 2] + 128) >> 8);
    rgba[i] = rgba[i + 1] = rgba[i + 2] = luma;
  }
  platform::Image out(image.width(), image.height(), std::move(rgba));
  // The pixels keep their stored order, so the orientation must travel along or a turned photo
  // would be shown lying on its side.
  out.set_orientation(image.orientation());
  out.set_exif(image.exif());
  return out;
}

std::optional<platform::Image> SSPHelpers::imageRotatedByDegrees(const platform::Image& image, double degrees) {
  if (image.empty() || !std::isfinite(degrees)) return std::nullopt;
  const platform::Image up = platform::OrientationUpImage(image);
  const double turns = degrees / 90;
  // Whole quarter turns take an exact path without interpolation. fmod drops full circles and
  // keeps the sign: 450 degrees is 5 turns and becomes 1, while -90 stays -1.
  if (turns == std::round(turns) && std::abs(turns) < 1e9)
    return platform::RotateImageQuarterTurnsCW(up, static_cast<int>(std::fmod(turns, 4)));
  const double angle = degrees * std::numbers::pi / 180;
  const double c = std::cos(angle), s = std::sin(angle);
  const double w = up.width(), h = up.height();
  // The sides of the turned image's bounding box: 100×50 at 30 degrees spans 111.6 by 93.3 and
  // gets a canvas of 112×94. The 1e-9 keeps rounding noise from adding an empty column or row.
  const double out_w = std::ceil(std::abs(w * c) + std::abs(h * s) - 1e-9);
  const double out_h = std::ceil(std::abs(w * s) + std::abs(h * c) - 1e-9);
  if (!AllowedPixelSize(out_w, out_h)) return std::nullopt;
  const auto ow = static_cast<std::uint32_t>(out_w), oh = static_cast<std::uint32_t>(out_h);
  std::vector<std::uint8_t> rgba(std::size_t{4} * ow * oh, 0);
  for (std::uint32_t y = 0; y < oh; ++y)
    for (std::uint32_t x = 0; x < ow; ++x) {
      // The source point under this pixel's centre, turned back.
      const double u = x + 0.5 - out_w / 2, v = y + 0.5 - out_h / 2;
      // The inverse rotation about the image's centre. The half pixel taken off turns a position
      // into an index, since pixel 0 has its centre at 0.5.
      const double sx = u * c + v * s + w / 2 - 0.5, sy = -u * s + v * c + h / 2 - 0.5;
      const double fx = std::floor(sx), fy = std::floor(sy);
      // Index -1 is let through because its right or lower neighbour may be the first column or
      // row, which makes the edge fade out. Farther out all four neighbours are clear, and the
      // canvas is so already.
      if (fx < -1 || fy < -1 || fx > w || fy > h) continue;
      const double ax = sx - fx, ay = sy - fy;
      double p00[4], p10[4], p01[4], p11[4];
      const auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
      PixelOrClear(up, ix, iy, p00);
      PixelOrClear(up, ix + 1, iy, p10);
      PixelOrClear(up, ix, iy + 1, p01);
      PixelOrClear(up, ix + 1, iy + 1, p11);
      std::uint8_t* o = &rgba[(std::size_t{y} * ow + x) * 4];
      // Bilinear blend: two rows mixed by ax, then with each other by ay. Since the values are
      // premultiplied, colour and alpha take the same weights and clear neighbours bring in no
      // colour of their own.
      for (int k = 0; k < 4; ++k) {
        const double top = p00[k] + (p10[k] - p00[k]) * ax, bottom = p01[k] + (p11[k] - p01[k]) * ax;
        o[k] = static_cast<std::uint8_t>(std::clamp(std::lround(top + (bottom - top) * ay), 0L, 255L));
      }
    }
  return platform::Image(ow, oh, std::move(rgba));
}

std::optional<platform::Image> SSPHelpers::imageRotatedByRadians(const platform::Image& image, double radians) {
  // Going through degrees lets an angle that converts to a whole multiple of 90 use the exact
  // path.
  return imageRotatedByDegrees(image, radians * 180 / std::numbers::pi);
}

SSPRect SSPHelpers::validateBoundingBoxForPath(const SSPRect& bounds) {
  SSPRect out = bounds;
  // The result always counts as a real rectangle: a null one comes out with sides of at least 1,
  // and x and y are passed on as they are.
  out.null = false;
  if (std::isnan(out.width)) out.width = 0;
  if (!(out.width >= 1)) out.width = 1;
  // NaN fails the comparison too, so a height that is not a number becomes 1.
  if (!(out.height >= 1)) out.height = 1;
  return out;
}

std::string SSPHelpers::documentPath() { return platform::files::DocumentsFolder(); }

bool SSPHelpers::isNetworkUrlAvailable(const std::optional<std::string>& url) {
  // A missing URL answers false without asking for the reachability.
  return url && platform::net::Reachability::Shared().IsReachable(*url);
}

std::string SSPHelpers::date(const std::tm& when) {
  // The locale's order and separator, read from its date format.
  const char* format = ::nl_langinfo(D_FMT);
  std::string order;
  char separator = 0;
  for (const char* p = format ? format : ""; *p; ++p) {
    if (*p != '%') {
      // Only the first literal character between the fields counts: "%d.%m.%Y" gives order "dmy"
      // and separator '.'. Text before the first field or after the third is ignored.
      if (!separator && !order.empty() && order.size() < 3) separator = *p;
      continue;
    }
    const char conversion = *++p;
    // A lone '%' ends the format; going on would step past the terminating zero.
    if (!conversion) break;
    // These conversions stand for a whole date, so a single one fills in all three fields.
    if (conversion == 'D' || conversion == 'x') order += "mdy";
    if (conversion == 'd' || conversion == 'e') order += 'd';
    if (conversion == 'm' || conversion == 'b' || conversion == 'B' || conversion == 'h') order += 'm';
    if (conversion == 'y' || conversion == 'Y' || conversion == 'C') order += 'y';
    if (conversion == 'D') separator = '/';
  }
  // Each field must occur exactly once. Otherwise the order falls back to month, day, year, while
  // a separator already found is kept.
  if (order.size() != 3 || order.find('d') == std::string::npos || order.find('m') == std::string::npos ||
      order.find('y') == std::string::npos)
    order = "mdy";
  if (!separator) separator = '/';
  std::string out;
  char part[16];
  for (char field : order) {
    if (!out.empty()) out += separator;
    if (field == 'd') std::snprintf(part, sizeof part, "%02d", when.tm_mday);
    // tm counts months from 0 and years from 1900, so tm_mon 2, tm_mday 5 and tm_year 124 give
    // "03/05/2024" in the fallback order.
    if (field == 'm') std::snprintf(part, sizeof part, "%02d", when.tm_mon + 1);
    if (field == 'y') std::snprintf(part, sizeof part, "%04d", when.tm_year + 1900);
    out += part;
  }
  return out;
}

std::string SSPHelpers::time(const std::tm& when) {
  char text[64];
  // %p is the locale's own text and may be empty. strftime returns 0 when the result does not fit,
  // and the string is then empty.
  const std::size_t n = std::strftime(text, sizeof text, "%I:%M%p", &when);
  return std::string(text, n);
}

}  // namespace pods
