// Image conveniences: loading from a bundle folder, plain-colour images,
// one colour replaced by another, extending to an aspect ratio, a
// transparent border, making the orientation up, and the exchange with two
// plain byte arrays — interleaved RGB and, optionally, straight alpha — by
// which the viewer hands ink and signature bitmaps to the engine and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace pods {

using platform::ui::Image;

// base.ext (ext "png" when the name has none) in the folder; empty when
// there is no such file or it cannot be decoded.
Image imageNamed(const std::string& name, const std::string& bundle_folder);
// An image of the size (scale 1) filled with the colour.
Image imageFromColor(const platform::ui::Color& color, platform::ui::Size size);
// From the application's resources, stretching only its centre point.
Image stretchableImageNamed(const std::string& name);

// Sizes are whole pixels (fractions cut off). RGB: 3 bytes a pixel, rows
// top down; alpha: 1 byte a pixel, straight. Arrays shorter than the size
// needs give an empty image (from bytes) or are grown (to bytes).
Image imageFromRGB(const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>* alpha,
                   platform::ui::Size size);
// The image drawn into the size; with alpha, colours are un-premultiplied
// v × 255 / a (truncated; 0 where a is 0). A size of 0 leaves the arrays
// alone.
void extractAsRGB(const Image& image, std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>* alpha,
                  platform::ui::Size size);
// Pixels: width and height × scale, each cut to a whole number.
platform::ui::Size bitmapSize(const Image& image);

// The image itself when both colours are equal; the new colour wherever the
// image has exactly the old one; empty for an image that is not opaque
// (colour masking needs one without alpha).
Image imageByReplacingColor(const Image& image, const platform::ui::Color& old_color,
                            const platform::ui::Color& new_color);
// A canvas of aspect width / height around the image, filled with the
// colour: taller (image centred vertically) or wider (image at the left).
Image imageByResizingWithAspect(const Image& image, double aspect, const platform::ui::Color& fill);
// A copy larger by border pixels on every side, the border transparent.
Image transparentBorderImage(const Image& image, std::uint32_t border);
// The image itself when its orientation is up; otherwise its pixels turned
// upright, same size and scale.
Image orientationUpImage(const Image& image);
Image renderingModeTemplateImage(const Image& image);
Image renderingModeOriginalImage(const Image& image);

// The folder of saved photos: Folivo in the user's pictures folder
// (platform::files::UserPicturesFolder), which the photo library lists as
// the album Folivo; empty when there is no pictures folder.
std::string PhotoAlbumFolder();
// Saves the image there as a PNG under a free name; the path, or nothing
// when it cannot be written.
std::optional<std::string> addToPhotoAlbum(const Image& image);

}  // namespace pods
