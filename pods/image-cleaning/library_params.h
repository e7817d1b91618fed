// LibraryParams: the one process-wide block of parameters that the mask
// building reads, rewritten for each image's size (ApplySizeParams in
// cleaning_support.h) before a build. A build holds the block's lock from
// that rewrite until it has read the block for the last time, so builds on
// different threads never see each other's sizes.
#pragma once

#include <cstdint>
#include <mutex>

#include "pods/image-cleaning/binarization_params.h"

namespace Brightwash {

struct LibraryParams {
  // Paper-map hysteresis (152 certain, 176 candidate), edge-map hysteresis
  // (140, 160), growth passes, eight-neighbour flag.
  BinarizationParams binarization;
  // Components lower than minSpeckHeight, narrower than minSpeckWidth and
  // with fewer pixels than minSpeckPixels are specks.
  std::uint32_t minSpeckHeight = 5;
  std::uint32_t minSpeckWidth = 5;
  std::uint32_t minSpeckPixels = 20;
  // Components at least maxTextHeight tall, at least maxTextWidth wide and
  // with a bounding box of at least maxTextArea are not text.
  std::uint32_t maxTextHeight = 150;
  std::uint32_t maxTextWidth = 150;
  std::uint32_t maxTextArea = 20000;
  // Weight of the standard deviation in a local threshold, and the same
  // weight for a dark (inverted) region.
  double stdFactor = 0;
  double invertedStdFactor = -0.7;
};

// How BuildTextMask treats the components it finds.
struct MaskParams {
  std::int32_t binarizeComponents = 0;  // binarize text components locally
  std::int32_t handleDarkRegions = 0;   // invert components on dark areas
  std::uint16_t eraseLargeComponents = 0;
};

// The process-wide block, created with the defaults on first use.
LibraryParams& GetLibraryParams();

// Held from a rewrite of the block until the build that reads it is done.
std::unique_lock<std::mutex> LockLibraryParams();

}  // namespace Brightwash
