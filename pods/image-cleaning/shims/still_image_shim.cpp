/*
 * Wraps one still image for corner detection, the camera-scan test and cropping with cleaning. Two
 * library objects are built on first need: one over a downsampled copy for detection, one over the
 * full image for cropping. Each takes over the bytes of its buffer. GetCorners and a successful
 * crop end with CleanUp, which drops both objects and empties both buffers while the images stay,
 * so a later call builds what it needs again.
 */
#include "pods/image-cleaning/shims/still_image_shim.h"

#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/perspective.h"

namespace Brightwash {
namespace still_shim_detail {

// EXIF entries only a camera writes.
constexpr const char* kCameraKeys[] = {
    "MeteringMode",      "BrightnessValue",  "FocalLenIn35mmFilm", "LensMake",
    "FocalLength",       "ShutterSpeedValue", "ApertureValue",     "LensSpecification",
    "WhiteBalance",      "FlashPixVersion",  "ISOSpeedRatings",    "ExposureMode",
    "LensModel",         "ExposureTime",     "Flash",              "ExposureBiasValue",
};

// Levels run from 0 to 6; CropAndCleanCustom turns down anything higher before it copies any
// pixels.
constexpr std::uint8_t kMaxLevel = 6;

}  // namespace still_shim_detail

using namespace still_shim_detail;

std::uint8_t* SnapwashiOSShimUtils::GetRawRGBABytesFromUIImage(const platform::Image* image) {
  return image == nullptr ? nullptr : platform::CopyRgbaBytes(*image);
}

std::shared_ptr<const platform::Image> SnapwashiOSShimUtils::GetDownsampledUIImage(
    const platform::Image* image, std::uint8_t factor) {
  if (image == nullptr || image->empty()) return nullptr;
  return std::make_shared<const platform::Image>(platform::DownsampleImage(*image, factor));
}

std::unique_ptr<CSnapwashIOSShim> CSnapwashIOSShim::initWithUIImage(
    std::shared_ptr<const platform::Image> image) {
  // A null image is stopped here because InitSnapwashForBoundaryDetection reads the image without
  // a test of its own.
  if (!image) return nullptr;
  return std::unique_ptr<CSnapwashIOSShim>(new CSnapwashIOSShim(std::move(image)));
}

CSnapwashIOSShim::CSnapwashIOSShim(std::shared_ptr<const platform::Image> image)
    : m_uiImage(std::move(image)) {}

CSnapwashIOSShim::~CSnapwashIOSShim() { CleanUp(); }

// On failure the buffer goes back to its defaults, so its length reads 0 and the next call tries
// the copy again. The mode is left to the caller to set.
std::int32_t CSnapwashIOSShim::FillBuffer(const platform::Image& image, CameraImageBuffer* buffer) {
  buffer->mWidth = image.width();
  buffer->mHeight = image.height();
  buffer->mImageLen = image.ByteCount();
  buffer->mFormat = kCameraImageRGBA;
  buffer->mImageDataBuffer = SnapwashiOSShimUtils::GetRawRGBABytesFromUIImage(&image);
  if (buffer->mImageDataBuffer == nullptr) {
    *buffer = CameraImageBuffer{};
    return kPublicNoMemory;
  }
  return kPublicOk;
}

// The zero length matters most: the Init methods take it as the sign that the buffer has to be
// filled again.
void CSnapwashIOSShim::ClearBuffer(CameraImageBuffer* buffer) {
  // In mode 1 the library object took the bytes over and freed them.
  if (buffer->mBufferMode == 0) MemFree(buffer->mImageDataBuffer);
  buffer->mImageDataBuffer = nullptr;
  buffer->mWidth = buffer->mHeight = 0;
  buffer->mImageLen = 0;
}

// Each stage is skipped if its result is still there: the object, then the filled buffer, then the
// downsampled image. The image outlives CleanUp, so a second detection copies its bytes but does
// not downsample again.
std::int32_t CSnapwashIOSShim::InitSnapwashForBoundaryDetection() {
  if (m_SnapwashObjForBD) return kPublicOk;
  if (m_cibBoundaryDetection.mImageLen == 0) {
    if (!m_uiImageResized) {
      const std::uint32_t factor = DetectionFactor(
          std::uint64_t{m_uiImage->width()} * m_uiImage->height());
      m_uiImageResized = SnapwashiOSShimUtils::GetDownsampledUIImage(
          m_uiImage.get(), static_cast<std::uint8_t>(factor));
      // A null image here also covers an empty source, which is therefore reported as
      // kPublicNoMemory too.
      if (!m_uiImageResized) return kPublicNoMemory;
    }
    if (const std::int32_t status = FillBuffer(*m_uiImageResized, &m_cibBoundaryDetection))
      return status;
  }
  // The mode is set before the object is made, since from then on the object frees the bytes; left
  // at 0, ClearBuffer would free them a second time.
  m_cibBoundaryDetection.mBufferMode = 1;
  m_SnapwashObjForBD = std::make_unique<CSnapwash>(m_cibBoundaryDetection, 1, nullptr);
  return kPublicOk;
}

// Works like the detection side but on the full-size image, and answers kPublicInvalidInput for an
// empty one.
std::int32_t CSnapwashIOSShim::InitSnapwashForCropAndClean() {
  if (m_SnapwashObjForCC) return kPublicOk;
  if (m_cibCropAndClean.mImageLen == 0) {
    if (!m_uiImage || m_uiImage->empty()) return kPublicInvalidInput;
    if (const std::int32_t status = FillBuffer(*m_uiImage, &m_cibCropAndClean)) return status;
  }
  m_cibCropAndClean.mBufferMode = 1;
  m_SnapwashObjForCC = std::make_unique<CSnapwash>(m_cibCropAndClean, 1, nullptr);
  return kPublicOk;
}

// The objects go first because they still use the bytes the buffers point to. The crop object goes
// as well when only detection has finished.
void CSnapwashIOSShim::CleanUp() {
  m_SnapwashObjForBD.reset();
  m_SnapwashObjForCC.reset();
  ClearBuffer(&m_cibBoundaryDetection);
  ClearBuffer(&m_cibCropAndClean);
}

std::int32_t CSnapwashIOSShim::GetCorners(CCornersInfo* corners) {
  if (corners == nullptr) return kPublicInvalidInput;
  if (const std::int32_t status = InitSnapwashForBoundaryDetection()) return status;
  // The status is kept until after CleanUp, which destroys the object that gave it and runs for a
  // failed search too.
  const std::int32_t status = m_SnapwashObjForBD->GetCorners(corners);
  CleanUp();
  return status;
}

std::int32_t CSnapwashIOSShim::CropAndCleanAuto(CCornersInfo* corners, std::uint8_t* level,
                                                CameraImageBuffer* out, SnapwashParams params) {
  if (corners == nullptr || out == nullptr) return kPublicInvalidInput;
  if (const std::int32_t status = InitSnapwashForCropAndClean()) return status;
  // The limit travels inside the corners record, so the caller's value there is overwritten.
  corners->mMaxOutputImageArea = params.mMaxOutputImageArea;
  std::uint8_t chosen = 0;
  const std::int32_t status = m_SnapwashObjForCC->CropAndCleanAuto(corners, &chosen);
  // The level is passed on even if the cleaning failed, when it may still be the initial 0; a
  // caller who does not need it can pass null.
  if (level != nullptr) *level = chosen;
  if (status != kPublicOk) return status;
  // The output has to be fetched before CleanUp destroys the object that holds it. The caller then
  // releases the bytes with MemFree, as the fuzz harness does.
  const bool produced = GetOutput(out, 0, kCameraImageRGBA);
  CleanUp();
  return produced ? kPublicOk : kPublicNoResult;
}

std::int32_t CSnapwashIOSShim::CropAndCleanCustom(CCornersInfo* corners, std::uint8_t level,
                                                  CameraImageBuffer* out, SnapwashParams params) {
  if (corners == nullptr || out == nullptr || level > kMaxLevel) return kPublicInvalidInput;
  if (const std::int32_t status = InitSnapwashForCropAndClean()) return status;
  corners->mMaxOutputImageArea = params.mMaxOutputImageArea;
  // A failed cleaning returns before CleanUp, so the crop object stays and another call can go on
  // with it.
  if (const std::int32_t status = m_SnapwashObjForCC->CropAndCleanCustom(corners, level))
    return status;
  const bool produced = GetOutput(out, 0, kCameraImageRGBA);
  CleanUp();
  return produced ? kPublicOk : kPublicNoResult;
}

bool CSnapwashIOSShim::GetOutput(CameraImageBuffer* out, std::int32_t copy_mode,
                                 std::int32_t format) {
  if (!m_SnapwashObjForCC || out == nullptr) return false;
  return m_SnapwashObjForCC->GetOutput(out, copy_mode, format);
}

std::int32_t CSnapwashIOSShim::Reset() {
  if (const std::int32_t status = InitSnapwashForCropAndClean()) return status;
  return m_SnapwashObjForCC->ResetCleaning();
}

// The callbacks go to the current crop object only. GetCorners and a successful crop both destroy
// it, so they have to be set again after either one.
std::int32_t CSnapwashIOSShim::SetCallbacks(ICallbacks* callbacks) {
  if (const std::int32_t status = InitSnapwashForCropAndClean()) return status;
  m_SnapwashObjForCC->SetCallbacks(callbacks);
  return kPublicOk;
}

// Builds both objects, which copies the pixels at both sizes. If the crop side fails, the
// detection object already has the logger and the failure is still returned.
std::int32_t CSnapwashIOSShim::SetPerfLogger(BrightwashPerfLogger* logger) {
  if (const std::int32_t status = InitSnapwashForBoundaryDetection()) return status;
  m_SnapwashObjForBD->SetPerfLogger(logger);
  const std::int32_t status = InitSnapwashForCropAndClean();
  if (status == kPublicOk) m_SnapwashObjForCC->SetPerfLogger(logger);
  return status;
}

// One matching key is enough, whatever its value. The entries are checked first so that an image
// without camera data costs no pixel work, and a failed setup also reads as false.
bool CSnapwashIOSShim::DetectCameraScan(const platform::ExifDictionary* exif) {
  if (exif == nullptr) return false;
  bool from_camera = false;
  for (const auto& entry : *exif)
    for (const char* key : kCameraKeys)
      if (entry.first == key) from_camera = true;
  if (!from_camera) return false;
  if (InitSnapwashForBoundaryDetection() != kPublicOk) return false;
  return m_SnapwashObjForBD->DetectCameraScan();
}

// The corners come clockwise here (left top, right top, right bottom, left bottom), not in the
// order of the corners record. On an 800 x 600 image the fractions (0.5, 0.25) become row 150,
// column 400.
std::array<std::int32_t, 2> CSnapwashIOSShim::GetFinalWidthAndHeight(const double c[8],
                                                                     double image_width,
                                                                     double image_height,
                                                                     double max_output_area) {
  // Fractions (x, y) to (row, column) pixels, clockwise from the top-left.
  auto point = [&](int i) { return PixelPoint{c[2 * i + 1] * image_height, c[2 * i] * image_width}; };
  std::uint32_t width = 0, height = 0;
  EstimateOutputSize(point(0), point(1), point(2), point(3), image_width, image_height,
                     max_output_area, &width, &height);
  return {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

}  // namespace Brightwash
