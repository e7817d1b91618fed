// The signature panel's stateless helpers: fitting and cutting images,
// colour packing, string and file-name tests, the pen-width clamp and the
// signing-line adjustment of a crop rectangle.
#pragma once

#include <cstdint>
#include <ctime>
#include <type_traits>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include "platform/image/image.h"
#include "pods/building-blocks/prefs.h"

namespace pods {

// A colour with its component count: four for RGB with alpha, two for a
// white level with alpha (which packs to 0).
struct SSPColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  int components = 4;
  friend bool operator==(const SSPColor&, const SSPColor&) = default;
};

struct SSPRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool null = false;  // the null rectangle: no area, no place
  static SSPRect Null() { return {0, 0, 0, 0, true}; }
  friend bool operator==(const SSPRect&, const SSPRect&) = default;
};

// The tablet idiom: the panel as a sheet over a curtain instead of filling
// the window (off by default: the desktop is the phone idiom).
inline const BBPref<PrefKind::kBoolean> kSignatureTabletIdiom{"tabletIdiom", false};

class SSPHelpers {
 public:
  static bool isIPad() { return kSignatureTabletIdiom.get(); }

  // Fitted inside (width, height) without enlarging: s = min(A/w, B/h, 1)
  // is written first; nothing when a side floors to 0.
  static std::optional<platform::Image> resizeImageProportionally(const platform::Image& image, double width,
                                                                  double height, double* scale_used = nullptr);
  // The part of the image in the rectangle (pixels; the parts outside the
  // image transparent); nothing for an empty rectangle or image.
  static std::optional<platform::Image> cropImage(const platform::Image& image, const SSPRect& rect);
  // An image of width × height premultiplied RGBA pixels (4 × width bytes a
  // row) copied from the buffer, so the caller may free it at once;
  // nothing for a null buffer or a zero size.
  static std::optional<platform::Image> imageFromPixels(const std::uint8_t* bytes, std::uint32_t width,
                                                        std::uint32_t height);

  static bool stringIsEmpty(const std::optional<std::string>& text);
  static bool stringHasUppercase(std::string_view text);
  static bool stringHasNumeric(std::string_view text);
  static bool stringIsUppercaseOnly(std::string_view text);
  static bool stringIsNumericOnly(std::string_view text);
  static bool stringIsNewlineOnly(std::string_view text);
  static bool stringHasAscender(std::string_view text) { return searchCharacters("bdfhiltj", text); }
  static bool stringHasDescender(std::string_view text) { return searchCharacters("gjpqy", text); }
  // Whether the text holds any one of the characters (UTF-8 sequences).
  static bool searchCharacters(std::string_view characters, std::string_view text);

  static bool isFileExtension(std::string_view path, const std::optional<std::string>& extension);
  static bool isImagePNGType(std::string_view path) { return isFileExtension(path, "png"); }
  static bool isImageJPGType(std::string_view path);
  static bool isPDFType(std::string_view path) { return isFileExtension(path, "pdf"); }
  // Whether the desktop's type registry gives files with the path's
  // extension the media type (as "image/png"); false when it knows no type
  // for the extension or the path has none.
  static bool mimeTypeFile(std::string_view path, std::string_view media_type);
  // A hook kept for looking at an image while the panel is debugged; it
  // writes nothing, so no user's signature lands on disk unasked.
  static void flushImageToDiskForDebuggingPurpose(const platform::Image&, std::string_view) {}

  // Width × factor; a non-zero result clamped to 1..5.
  static double scalePathWidth(double width, double factor);

  // Image work beyond fitting and cutting. Every result is a new image;
  // nothing for an empty image or a result of no pixels or of more than
  // platform::GetImagePixelLimit() pixels.
  //
  // Upright (the EXIF orientation applied) and shrunk so that no side
  // exceeds max pixels: the long side becomes max, the other max / ratio
  // rounded half away from zero. Throws std::invalid_argument "Invalid image
  // orientation" for an orientation code outside 1 to 8.
  static std::optional<platform::Image> scaleAndRotateImage(const platform::Image& image,
                                                            double max_resolution = 640);
  // resizeImage to the size times factor.
  static std::optional<platform::Image> scaleImage(const platform::Image& image, double factor);
  // Redrawn at the given width (enlarging too), the height in proportion,
  // both cut to whole pixels; the orientation tag travels along.
  static std::optional<platform::Image> scaleImageToMaxWidth(const platform::Image& image, double width);
  // Stretched to exactly width × height (the aspect not kept); a fraction
  // of a pixel takes a whole one.
  static std::optional<platform::Image> resizeImage(const platform::Image& image, double width, double height);
  // In shades of black for text recognition: each pixel's luma, alpha kept.
  static std::optional<platform::Image> prepareImageForRecognition(const platform::Image& image);
  // Turned clockwise (y down) about its centre, on a transparent canvas as
  // large as the turned image's bounding box.
  static std::optional<platform::Image> imageRotatedByDegrees(const platform::Image& image, double degrees);
  static std::optional<platform::Image> imageRotatedByRadians(const platform::Image& image, double radians);

  // A path's bounds made usable: a width that is not a number becomes 0,
  // then width and height are at least 1.
  static SSPRect validateBoundingBoxForPath(const SSPRect& bounds);
  // PNG or JPEG by the file name's extension.
  static bool isImageType(std::string_view path) { return isImagePNGType(path) || isImageJPGType(path); }
  // The user's documents folder.
  static std::string documentPath();
  // Whether a request to the URL would reach the network now; false for
  // no URL.
  static bool isNetworkUrlAvailable(const std::optional<std::string>& url);
  // The day in the locale's order of month, day and year (two-digit month
  // and day, four-digit year, the locale's separator), and the time as
  // "hh:mma" (03:05PM).
  static std::string date(const std::tm& when);
  static std::string time(const std::tm& when);
};

// The answers of a function for each element in order, those without an
// answer left out.
template <class T, class Function>
auto mapWithBlock(const std::vector<T>& elements, Function&& function) {
  using Answer = typename std::invoke_result_t<Function&, const T&>::value_type;
  std::vector<Answer> out;
  out.reserve(elements.size());
  for (const T& element : elements)
    if (auto answer = function(element)) out.push_back(std::move(*answer));
  return out;
}

// The folds of the panel's toolbox are not folds at all: they answer
// nothing and never call the function (no caller relies on more).
template <class T, class Function, class Initial>
std::optional<Initial> reduceWithBlock(const std::vector<T>&, Function&&, const Initial&) {
  return std::nullopt;
}
template <class T, class Function>
std::optional<T> reduceWithBlock(const std::vector<T>&, Function&&) {
  return std::nullopt;
}

// Colour packing: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
SSPColor colorFromInt(std::uint32_t value);
// 0 for a colour of other than four components.
std::uint32_t intFromColor(const SSPColor& color);
// "#AARRGGBB", "#RRGGBB" (opaque) or the same without '#'; nothing for
// any other text.
std::optional<SSPColor> colorFromHex(std::string_view text);

// The rectangle (y down) grown so that the baseline b lies at 64 % of its
// height from the top; a null rectangle is returned unchanged.
SSPRect baselineAdjustedRectForCroppingRect(const SSPRect& rect, double baseline);

}  // namespace pods

namespace pods {

// PNG bytes of an image (its premultiplied pixels written straight), and
// the image of PNG or JPEG bytes; nothing for bytes that are no image or
// an image of more than max_pixels.
std::optional<std::vector<std::uint8_t>> EncodeSignaturePng(const platform::Image& image);
std::optional<platform::Image> DecodeSignatureImage(const std::uint8_t* bytes, std::size_t size,
                                                    std::uint64_t max_pixels);

}  // namespace pods
