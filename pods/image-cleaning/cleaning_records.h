// The plain records that cross between the image-cleaning library, its
// shims, the scan pipeline and the scan screens: a detected page (its four
// corners, the lines they came from, side lengths and corner angles) and a
// description of a caller's pixel buffer. Value types without behaviour;
// each user fills and reads them as its own code says.
#pragma once

#include <cstdint>

namespace Brightwash {

// One detected straight line a·x + b·y = c, in pixels of the analysed image.
struct _LineInfo {
  double a = 0;
  double b = 0;
  double c = 0;
  std::uint16_t bNearHorizontal = 0;
  double theta = 0;  // degrees
  double rating = 0;
  double weights[4] = {0, 0, 0, 0};
  std::int32_t numSupportingLines = 0;
  std::uint32_t numVotes = 0;
  double strength = 0;
  // Set when no line was found on that side and a substitute stands in.
  std::uint16_t isDummy = 0;
};

// The four sides of a detected page with their lengths (normalised units:
// the distance between the side's two corners) and corner angles (degrees;
// a right angle is 90).
struct _QuadInfo {
  _LineInfo mTopLine;
  _LineInfo mBottomLine;
  _LineInfo mLeftLine;
  _LineInfo mRightLine;
  double mTopLineLength = 0;
  double mBottomLineLength = 0;
  double mRightLineLength = 0;
  double mLeftLineLength = 0;
  double mTopRightAngle = 0;
  double mBottomRightAngle = 0;
  double mBottomLeftAngle = 0;
  double mTopLeftAngle = 0;
};

// A detected page. Corners are normalised: x from 0 at the left edge to 1 at
// the right, y from 0 at the top to 1 at the bottom (pixel positions divided
// by width − 1 and height − 1). The whole image is (0, 0), (1, 0), (0, 1),
// (1, 1) in the order top-left, top-right, bottom-left, bottom-right.
struct CCornersInfo {
  double mLeftTopX = 0;
  double mLeftTopY = 0;
  double mRightTopX = 0;
  double mRightTopY = 0;
  double mLeftBottomX = 0;
  double mLeftBottomY = 0;
  double mRightBottomX = 0;
  double mRightBottomY = 0;
  // Largest output page in pixels for crop-and-clean; 0 means the default.
  double mMaxOutputImageArea = 0;
  _QuadInfo mQuadInfo;
};

// Pixel formats of a CameraImageBuffer.
enum CameraImageFormat : std::int32_t {
  kCameraImageRGB = 0,   // 3 bytes a pixel: R, G, B
  kCameraImageARGB = 1,  // 4 bytes a pixel: A, R, G, B
  kCameraImageRGBA = 2,  // 4 bytes a pixel: R, G, B, A (alpha premultiplied)
};

// A caller's photo: packed rows (row length = width × bytes a pixel).
struct CameraImageBuffer {
  std::uint32_t mHeight = 0;
  std::uint32_t mWidth = 0;
  std::uint64_t mImageLen = 0;  // bytes of pixel data
  std::uint8_t* mImageDataBuffer = nullptr;
  std::int32_t mFormat = kCameraImageRGB;
  // 1: the library takes the bytes over and frees them (MemFree) when done
  // with them; 0: the library copies them and the buffer's owner frees them.
  std::int32_t mBufferMode = 0;
};

// Parameters of a crop-and-clean: the largest output page area in pixels
// (0 = default), written into CCornersInfo::mMaxOutputImageArea.
struct SnapwashParams {
  double mMaxOutputImageArea = 0;
};

}  // namespace Brightwash
