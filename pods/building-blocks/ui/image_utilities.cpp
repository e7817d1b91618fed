/*
 * Makes, converts and saves images by working directly on RGBA bytes whose colours are
 * premultiplied by alpha. Colours and plain byte arrays are premultiplied on the way in, and
 * divided by alpha again where straight colour must leave, as for a PNG or an array with separate
 * alpha. Functions that draw or save an image first take its upright pixels, so the stored
 * orientation doesn't reach the result. Unusable input gives an empty image or no path, not an
 * exception, as far as the checks and catches here reach.
 */
#include "pods/building-blocks/ui/image_utilities.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/files/files.h"
#include "platform/image/image_encoders.h"
#include "platform/image/image_transforms.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/file_utilities.h"

namespace pods {

namespace fs = std::filesystem;
namespace ui = platform::ui;

namespace {

// Rounds to nearest after clamping: 0.5 gives 127.5 and so 128, and 1.7 gives 255.
std::uint8_t Byte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Straight to premultiplied, the quotient truncated (as ImageMagick's
// association does).
std::uint8_t Premultiply(std::uint8_t v, std::uint8_t a) { return static_cast<std::uint8_t>(v * a / 255); }

// Cuts fractions off, so 10.9 gives 10 and 0.5 gives 0. Zero also stands for "unusable": negative
// sizes, NaN and anything from a million up end there, which keeps the cast within range. Callers
// test for 0.
std::uint32_t WholePixels(double v) { return v > 0 && v < 1e6 ? static_cast<std::uint32_t>(v) : 0; }

// The pixels as the image is seen (orientation applied).
platform::Image UprightPixels(const Image& image) {
  if (image.empty()) return {};
  // The number is how many clockwise quarter turns bring the stored pixels upright. One or three
  // turns swap width and height.
  switch (image.orientation()) {
    case ui::ImageOrientation::kUp: return image.pixels();
    case ui::ImageOrientation::kRight: return platform::RotateImageQuarterTurnsCW(image.pixels(), 1);
    case ui::ImageOrientation::kDown: return platform::RotateImageQuarterTurnsCW(image.pixels(), 2);
    case ui::ImageOrientation::kLeft: return platform::RotateImageQuarterTurnsCW(image.pixels(), 3);
  }
  // Reached only by a value outside the four enumerators, which is treated as up.
  return image.pixels();
}

}  // namespace

Image imageNamed(const std::string& name, const std::string& bundle_folder) {
  fs::path file(name);
  // Any extension counts, so "icon" becomes "icon.png" but "icon.v2" is looked up as it stands.
  if (!file.has_extension()) file += ".png";
  const fs::path path = fs::path(bundle_folder) / file;
  std::error_code failed;
  if (!fs::is_regular_file(path, failed)) return {};
  try {
    return Image(platform::Image::Read(path));
  } catch (const std::exception&) {
    // A file that exists but fails to decode looks the same to the caller as one that isn't there.
    return {};
  }
}

Image imageFromColor(const ui::Color& color, ui::Size size) {
  const std::uint32_t w = WholePixels(size.width), h = WholePixels(size.height);
  if (!w || !h) return {};
  const std::uint8_t a = Byte(color.alpha);
  // Alpha is turned into a byte first because the colours are scaled by that byte: red 200 at
  // alpha 128 is stored as 200 × 128 / 255 = 100.
  const std::uint8_t px[4] = {Premultiply(Byte(color.red), a), Premultiply(Byte(color.green), a),
                              Premultiply(Byte(color.blue), a), a};
  // The size_t factor comes first so that the whole product is computed in size_t and not in 32
  // bits.
  std::vector<std::uint8_t> rgba(std::size_t{4} * w * h);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = px[i % 4];
  return Image(platform::Image(w, h, std::move(rgba)));
}

Image stretchableImageNamed(const std::string& name) {
  Image image = imageNamed(name, platform::files::ResourcesFolder());
  if (image.empty()) return image;
  const ui::Size s = image.size();
  // Insets of half the size less one leave a single point in the middle to stretch: a height of 21
  // gives 10 above, 10 below and 1 between.
  return image.Resizable({(s.height - 1) / 2, (s.width - 1) / 2, (s.height - 1) / 2, (s.width - 1) / 2});
}

Image imageFromRGB(const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>* alpha, ui::Size size) {
  if (!(size.width > 0) || !(size.height > 0)) return {};
  const std::uint32_t w = WholePixels(size.width), h = WholePixels(size.height);
  const std::size_t n = std::size_t{w} * h;
  // Longer arrays are accepted and their tail ignored. The lengths must be checked before the
  // loop, which indexes without further tests.
  if (!n || rgb.size() < 3 * n || (alpha && alpha->size() < n)) return {};
  std::vector<std::uint8_t> rgba(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t a = alpha ? (*alpha)[i] : 255;
    for (int c = 0; c < 3; ++c) rgba[4 * i + c] = Premultiply(rgb[3 * i + c], a);
    rgba[4 * i + 3] = a;
  }
  // The size counted pixels, but the image carries the main screen's scale, so 100 pixels across
  // measure 50 points on a screen of scale 2.
  return Image(platform::Image(w, h, std::move(rgba)), ui::Screen::Main().scale());
}

void extractAsRGB(const Image& image, std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>* alpha,
                  ui::Size size) {
  const std::uint32_t w = WholePixels(size.width), h = WholePixels(size.height);
  if (!w || !h) return;
  const std::size_t n = std::size_t{w} * h;
  // The arrays are sized and zeroed before the image is looked at, so an empty image still yields
  // a full set of zeros that the caller can index.
  rgb.assign(3 * n, 0);
  if (alpha) alpha->assign(n, 0);
  if (image.empty()) return;
  platform::Image pixels = UprightPixels(image);
  // Compared after turning upright, since a quarter turn swaps the sides. Pixels that already fit
  // are not resampled and keep their exact bytes.
  if (pixels.width() != w || pixels.height() != h) pixels = platform::ResizeImage(pixels, w, h);
  const std::uint8_t* p = pixels.rgba().data();
  for (std::size_t i = 0; i < n; ++i, p += 4) {
    // Widened to unsigned for the division below: a stored 100 at alpha 128 gives 100 × 255 / 128
    // = 199. The cap at 255 covers a colour byte larger than its alpha.
    const unsigned a = p[3];
    for (int c = 0; c < 3; ++c) {
      // Without alpha the bitmap skips the alpha byte: the premultiplied
      // colour, as drawn over black.
      rgb[3 * i + c] = !alpha ? p[c] : a ? static_cast<std::uint8_t>(std::min(255u, p[c] * 255u / a)) : 0;
    }
    if (alpha) (*alpha)[i] = static_cast<std::uint8_t>(a);
  }
}

ui::Size bitmapSize(const Image& image) {
  const ui::Size s = image.size();
  // For example 33.3 points at scale 3 are 99.9 and give 99.
  return {std::floor(s.width * image.scale()), std::floor(s.height * image.scale())};
}

Image imageByReplacingColor(const Image& image, const ui::Color& old_color, const ui::Color& new_color) {
  if (old_color == new_color) return image;
  if (image.empty()) return {};
  const platform::Image& pixels = image.pixels();
  const auto& src = pixels.rgba();
  // Starts at 3 and steps by 4, so only alpha bytes are read. One pixel below 255 is enough to
  // refuse the image.
  for (std::size_t i = 3; i < src.size(); i += 4)
    if (src[i] != 255) return {};
  // The masking range of each channel is [c × 255, c × 255]: only whole
  // byte values can match.
  int match[3];
  const double old_c[3] = {old_color.red, old_color.green, old_color.blue};
  for (int c = 0; c < 3; ++c) {
    const double v = old_c[c] * 255;
    // A channel of 0.5 is 127.5, no whole byte, and becomes -1. No byte equals -1, so a single
    // such channel means that no pixel is replaced.
    match[c] = v == std::floor(v) && v >= 0 && v <= 255 ? static_cast<int>(v) : -1;
  }
  const std::uint8_t a = Byte(new_color.alpha);
  const std::uint8_t fill[4] = {Premultiply(Byte(new_color.red), a), Premultiply(Byte(new_color.green), a),
                                Premultiply(Byte(new_color.blue), a), a};
  // A copy is changed, so the pixels of the image passed in stay as they were.
  std::vector<std::uint8_t> out = src;
  for (std::size_t i = 0; i < out.size(); i += 4)
    if (out[i] == match[0] && out[i + 1] == match[1] && out[i + 2] == match[2])
      for (int c = 0; c < 4; ++c) out[i + c] = fill[c];
  return Image(platform::Image(pixels.width(), pixels.height(), std::move(out)), ui::Screen::Main().scale());
}

Image imageByResizingWithAspect(const Image& image, double aspect, const ui::Color& fill) {
  if (image.empty() || !(aspect > 0)) return {};
  const ui::Size s = image.size();
  double cw, ch, y = 0;
  // The image is too wide for the aspect, or fits it. At 100 × 50 and aspect 1 the canvas is 100 ×
  // 100 and y is 50 - 25 = 25. In the other branch 50 × 100 becomes 100 × 100 with y left at 0.
  if (s.width / s.height >= aspect) {
    cw = s.width, ch = std::ceil(s.width / aspect), y = ch / 2 - s.height / 2;
  } else {
    cw = std::ceil(s.height * aspect), ch = s.height;
  }
  const double scale = ui::Screen::Main().scale();
  // The canvas is made in pixels, the size in points times the screen's scale, because
  // imageFromColor takes one pixel for each unit.
  Image canvas = imageFromColor(fill, {std::ceil(cw * scale), std::ceil(ch * scale)});
  platform::Image source = UprightPixels(image);
  const auto iw = static_cast<std::uint32_t>(std::lround(s.width * scale)),
             ih = static_cast<std::uint32_t>(std::lround(s.height * scale));
  if (source.width() != iw || source.height() != ih) source = platform::ResizeImage(source, iw, ih);
  std::vector<std::uint8_t> out = canvas.pixels().rgba();
  const std::uint32_t w = canvas.pixels().width(), h = canvas.pixels().height();
  const auto oy = static_cast<std::uint32_t>(std::lround(y * scale));
  // Both loops also stop at the canvas edge, because image size and offset are rounded while the
  // canvas is rounded up separately.
  for (std::uint32_t r = 0; r < ih && oy + r < h; ++r)
    for (std::uint32_t x = 0; x < iw && x < w; ++x) {
      const std::uint8_t* p = source.rgba().data() + 4 * (std::size_t{r} * iw + x);
      std::uint8_t* q = out.data() + 4 * (std::size_t{oy + r} * w + x);
      // Source over destination with premultiplied colours; adding 127 rounds the division. An
      // opaque source pixel replaces the fill, and a fully transparent one leaves it unchanged.
      for (int c = 0; c < 4; ++c) q[c] = static_cast<std::uint8_t>(p[c] + (q[c] * (255 - p[3]) + 127) / 255);
    }
  return Image(platform::Image(w, h, std::move(out)), scale);
}

Image transparentBorderImage(const Image& image, std::uint32_t border) {
  if (image.empty()) return image;
  const platform::Image source = UprightPixels(image);
  const std::uint32_t w = source.width() + 2 * border, h = source.height() + 2 * border;
  // Zero in all four bytes is transparent in premultiplied form, so only the image's own rows need
  // copying.
  std::vector<std::uint8_t> out(std::size_t{4} * w * h, 0);
  // Row y lands border rows down and border pixels in: with a 10 pixel wide source and a border of
  // 2 the rows are 14 wide, and row 0 starts at pixel 2 × 14 + 2 = 30.
  for (std::uint32_t y = 0; y < source.height(); ++y)
    std::copy_n(source.rgba().data() + std::size_t{4} * y * source.width(), std::size_t{4} * source.width(),
                out.data() + 4 * ((std::size_t{y} + border) * w + border));
  return Image(platform::Image(w, h, std::move(out)), image.scale());
}

Image orientationUpImage(const Image& image) {
  if (image.empty() || image.orientation() == ui::ImageOrientation::kUp) return image;
  return Image(UprightPixels(image), image.scale());
}

Image renderingModeTemplateImage(const Image& image) {
  return image.WithRenderingMode(ui::ImageRenderingMode::kAlwaysTemplate);
}

Image renderingModeOriginalImage(const Image& image) {
  return image.WithRenderingMode(ui::ImageRenderingMode::kAlwaysOriginal);
}

std::string PhotoAlbumFolder() {
  const std::string pictures = platform::files::UserPicturesFolder();
  return pictures.empty() ? "" : (fs::path(pictures) / "Folivo").string();
}

std::optional<std::string> addToPhotoAlbum(const Image& image) {
  if (image.empty()) return std::nullopt;
  const std::string folder = PhotoAlbumFolder();
  if (folder.empty()) return std::nullopt;
  std::error_code failed;
  // The form with an error code doesn't throw, and a folder that is already there is no error.
  fs::create_directories(folder, failed);
  const auto path = uniquePathInDirectoryPath(folder, "Photo.png");
  if (!path) return std::nullopt;
  const platform::Image upright = UprightPixels(image);
  // PNG stores straight alpha, so the colours are divided by alpha in a copy before encoding.
  // Alpha itself isn't changed, which lets the loop read it for all three colours.
  std::vector<std::uint8_t> straight = upright.rgba();
  for (std::size_t i = 0; i < straight.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      straight[i + c] = straight[i + 3] ? static_cast<std::uint8_t>(std::min(255, straight[i + c] * 255 / straight[i + 3])) : 0;
  // An encoder that throws and a write that reports failure end alike, with no path.
  try {
    if (!platform::WriteFileBytes(*path, platform::EncodePng(upright.width(), upright.height(),
                                                             platform::PixelLayout::kRgba, straight.data())))
      return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return path;
}

}  // namespace pods
