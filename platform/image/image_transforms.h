// What the app does to still images besides decoding them: making a photo
// upright from its EXIF orientation, turning it by quarter turns, grey
// conversion, the aspect-ratio fit into a box, and JPEG at a quality given
// as a fraction (the platform's 0 to 1; libjpeg's 1 to 100 is 100 times it,
// rounded).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image/image.h"

namespace platform {

// The pixels redrawn as the EXIF orientation says the photo is seen
// (width and height swapped for orientations 5 to 8), orientation 1; the
// image itself when it is already upright.
Image OrientationUpImage(const Image& image);

// The image turned clockwise by turns quarter turns (any count; reduced
// modulo 4), upright first. 0 turns: the upright image.
Image RotateImageQuarterTurnsCW(const Image& image, int turns);

// An 8-bit grey copy without alpha (luma of the pixels as they are drawn,
// premultiplied over black), marked grey.
Image GrayImage(const Image& image);

struct FittedSize {
  double width = 0;
  double height = 0;
};
// The largest size of width : height's aspect ratio inside max_width ×
// max_height (zero for an empty size).
FittedSize AspectFitSize(double width, double height, double max_width, double max_height);
// The pixel size of that fit: each side rounded to the nearest whole pixel,
// at least 1.
void AspectFitPixels(std::uint32_t width, std::uint32_t height, double max_width,
                     double max_height, std::uint32_t* fitted_width,
                     std::uint32_t* fitted_height);

// libjpeg's quality for a fraction: round(100 × quality), kept in 1..100.
int JpegQualityFromFraction(double quality);
// The image as a baseline JPEG at quality (0 to 1): one channel for a grey
// image, else RGB (alpha dropped); an orientation other than 1 is written
// as an EXIF block. Throws as EncodeJpeg.
std::vector<std::uint8_t> EncodeImageJpeg(const Image& image, double quality);

}  // namespace platform
