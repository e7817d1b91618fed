// The still-image shim: one photo handed to the image-cleaning library for
// corner detection, crop-and-clean with detected or given corners, the test
// whether a library photo is a camera shot of a document, and the size the
// straightened page will have. One shim a photo; each operation builds the
// library object it needs lazily (on a downsampled copy for detection, on
// the full photo for crop-and-clean) and a finished task destroys it again.
//
// Status codes: 0 success, 2 the photo's pixels could not be had, 3 no
// cleaned page, 4 invalid input (no photo, a bad buffer, a cleaning level
// above 6); others are the library's, passed on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/image/image.h"
#include "pods/image-cleaning/cleaning_records.h"
#include "pods/image-cleaning/snapwash.h"

namespace Brightwash {

// The two image utilities every shim uses.
class SnapwashiOSShimUtils {
 public:
  // The image's premultiplied RGBA bytes in a new malloc buffer (the
  // library frees it when given it in buffer mode 1); null for no image or
  // when memory fails.
  static std::uint8_t* GetRawRGBABytesFromUIImage(const platform::Image* image);
  // The image reduced by factor (each side divided, rounded up), areas
  // averaged, orientation not applied; null for no image.
  static std::shared_ptr<const platform::Image> GetDownsampledUIImage(
      const platform::Image* image, std::uint8_t factor);
};

class CSnapwashIOSShim {
 public:
  // Null for a null image.
  static std::unique_ptr<CSnapwashIOSShim> initWithUIImage(
      std::shared_ptr<const platform::Image> image);
  ~CSnapwashIOSShim();
  CSnapwashIOSShim(const CSnapwashIOSShim&) = delete;
  CSnapwashIOSShim& operator=(const CSnapwashIOSShim&) = delete;

  std::int32_t InitSnapwashForBoundaryDetection();
  std::int32_t InitSnapwashForCropAndClean();
  // Destroys both library objects and clears both buffers; the downsampled
  // copy is kept.
  void CleanUp();

  std::int32_t GetCorners(CCornersInfo* corners);
  // Crop-and-clean at level 2 (written into level); the page's RGBA bytes
  // into out (newly allocated; the caller frees them).
  std::int32_t CropAndCleanAuto(CCornersInfo* corners, std::uint8_t* level,
                                CameraImageBuffer* out, SnapwashParams params = {});
  // The same at the given level (0 to 6).
  std::int32_t CropAndCleanCustom(CCornersInfo* corners, std::uint8_t level,
                                  CameraImageBuffer* out, SnapwashParams params = {});
  // The library's output of the crop-and-clean object; false without one.
  bool GetOutput(CameraImageBuffer* out, std::int32_t copy_mode, std::int32_t format);
  // Drops the cleaned page.
  std::int32_t Reset();
  std::int32_t SetCallbacks(ICallbacks* callbacks);
  std::int32_t SetPerfLogger(BrightwashPerfLogger* logger);

  // False without an EXIF dictionary or without any camera entry in it;
  // otherwise the library's verdict on the downsampled photo.
  bool DetectCameraScan(const platform::ExifDictionary* exif);

  // The straightened page's (width, height) for corners given as fractions
  // in the order top-left x, y, top-right x, y, bottom-right x, y,
  // bottom-left x, y; area 0 is the default 5,038,848 pixels.
  static std::array<std::int32_t, 2> GetFinalWidthAndHeight(const double corners[8],
                                                            double image_width,
                                                            double image_height,
                                                            double max_output_area = 0);

  const platform::Image* image() const { return m_uiImage.get(); }

 private:
  explicit CSnapwashIOSShim(std::shared_ptr<const platform::Image> image);
  // Fills buffer from image as RGBA, format 2; 2 without bytes.
  static std::int32_t FillBuffer(const platform::Image& image, CameraImageBuffer* buffer);
  static void ClearBuffer(CameraImageBuffer* buffer);

  std::shared_ptr<const platform::Image> m_uiImage;
  std::shared_ptr<const platform::Image> m_uiImageResized;
  std::unique_ptr<CSnapwash> m_SnapwashObjForBD;
  std::unique_ptr<CSnapwash> m_SnapwashObjForCC;
  CameraImageBuffer m_cibBoundaryDetection;
  CameraImageBuffer m_cibCropAndClean;
};

}  // namespace Brightwash
