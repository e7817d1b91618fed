// Small routines the cleaning object, page cleaning, line finding and mask
// building share: the cleaning levels' settings, the import of a caller's
// photo, the mapping of internal status codes to the surface's, the mean and
// deviation of a byte run, the size-dependent rewrite of LibraryParams, and
// the corner record built from four lines.
#pragma once

#include <cstdint>

#include "pods/image-cleaning/cleaning_records.h"

namespace Brightwash {

class CRGBABitmap;

// What a cleaning level does (cleaning_levels in GetCleaningSettings).
struct CSnapwashSettings {
  std::uint16_t enabled = 0;         // final contrast step on
  std::int32_t backgroundLevel = 0;  // floor of the background estimate; 0 off
  std::int32_t whiteningLevel = 0;   // whitening thresholds; 0 off
  std::int32_t level4 = 0;
};

// The settings of levels 0 to 6 into settings (true); false for any other
// level, settings untouched.
bool GetCleaningSettings(std::uint8_t level, CSnapwashSettings* settings);

// Status codes at the library's surface and in its shims.
inline constexpr std::int32_t kPublicOk = 0;
inline constexpr std::int32_t kPublicNoMemory = 2;
inline constexpr std::int32_t kPublicNoResult = 3;
inline constexpr std::int32_t kPublicInvalidInput = 4;

// 0 → 0, 1 → 2, 2 → 4, 3 → 3, 4 → 3, anything else → 3.
std::int32_t ToPublicStatus(std::int32_t status);

// The caller's photo into bitmap: 4 for no bytes, a zero length, width or
// height, another format than 0, 1 and 2, or fewer bytes than width ×
// height × (3 or 4). Mode 1 adopts the bytes (format 2 only, else 4; the
// bitmap frees them; 1 when the size is beyond the limits, and then they
// stay the caller's); any other mode copies them, converting the format.
std::int32_t ImportCameraImageBuffer(const CameraImageBuffer& buffer, std::int32_t mode,
                                     CRGBABitmap* bitmap);

// Mean and population deviation of count bytes, each as a byte (magnitude
// truncated, at most 255). Nothing is written for no bytes.
void ByteMeanAndDeviation(const std::uint8_t* bytes, std::uint64_t count, std::uint8_t* mean,
                          std::uint8_t* deviation);

// Rewrites the size-dependent fields of GetLibraryParams() for an image
// whose larger side divided by 11 is size. The caller holds
// LockLibraryParams() until it has read the block for the last time.
void ApplySizeParams(std::uint32_t size);

// The corners of the quadrilateral of four lines (a·x + b·y = c in pixels
// of a width × height image), each moved 2 pixels inwards unless it lies on
// the image border, normalised; then FillQuadMeasures. False, nothing
// written, for an image below 2 × 2 or neighbouring lines (nearly) parallel.
bool CornersFromLines(CCornersInfo* corners, const _LineInfo& top, const _LineInfo& bottom,
                      const _LineInfo& left, const _LineInfo& right, std::uint32_t width,
                      std::uint32_t height);

// Copies the lines into corners->mQuadInfo and fills the side lengths (from
// the record's normalised corners) and the corner angles (from the lines'
// theta).
void FillQuadMeasures(CCornersInfo* corners, const _LineInfo& top, const _LineInfo& bottom,
                      const _LineInfo& left, const _LineInfo& right);

}  // namespace Brightwash
