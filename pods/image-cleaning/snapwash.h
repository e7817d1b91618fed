// CSnapwash: the library's working object for one photo. The shims build
// one on a downsampled copy of a photo to find the page's corners (or to
// test whether a library photo is a camera shot of a document), and one on
// the full-size photo to crop, straighten and clean the page.
//
// Operations that end a task return the surface's status codes (ToPublicStatus
// of cleaning_support.h); progress goes to the optional callbacks and
// performance logger, whose answers never stop a task.
#pragma once

#include <cstdint>
#include <string>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/cleaning_records.h"
#include "pods/image-cleaning/cleaning_support.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"

namespace Brightwash {

// A progress report: status 0 running, 1 failed, 2 finished; percent 0..100.
struct ProgressReport {
  std::int32_t status = 0;
  std::int32_t percent = 0;
};

class ICallbacks {
 public:
  virtual ~ICallbacks() = default;
  virtual std::int32_t OnProgress(const ProgressReport& report) = 0;
};

struct PerfLogEntry {
  std::uint16_t percent = 0;
  std::string message;
};

class BrightwashPerfLogger {
 public:
  virtual ~BrightwashPerfLogger() = default;
  virtual void Log(const PerfLogEntry& entry) = 0;
};

// The factor by which a photo of pixels pixels is reduced for corner
// detection: floor(√(pixels / 76,800)), limited to 1..255, so the analysed
// image has about 320 × 240 pixels or fewer. Shared by the still-image and
// live detection.
std::uint32_t DetectionFactor(std::uint64_t pixels);

// The mean of the strengths whose magnitude exceeds 1e-10, over those only;
// 0 when none does.
double MeanOfPresentStrengths(const double* strengths, int count);

// The camera-scan verdict from the first line strengths of the four sides:
// their present mean is above 0.6.
bool CameraScanFromStrengths(const double strengths[4]);

// The default and largest page area of a crop, in pixels.
inline constexpr double kDefaultMaxOutputArea = 5038848;  // 2592 × 1944
inline constexpr double kLargestMaxOutputArea = 7990272;  // 3264 × 2448

// mState values.
enum SnapwashState : std::int32_t {
  kSnapwashCreated = 0,
  kSnapwashCornersFound = 1,
  kSnapwashCropped = 2,
  kSnapwashCleaned = 3,
};

class CSnapwash {
 public:
  // Copies the buffer description and imports the photo (mode 1 adopts the
  // caller's RGBA bytes); reports (0, 10).
  CSnapwash(const CameraImageBuffer& buffer, std::int32_t import_mode, ICallbacks* callbacks);
  ~CSnapwash();
  CSnapwash(const CSnapwash&) = delete;
  CSnapwash& operator=(const CSnapwash&) = delete;

  void SetCallbacks(ICallbacks* callbacks) { mCallbacks = callbacks; }
  void SetPerfLogger(BrightwashPerfLogger* logger) { mPerfLogger = logger; }

  // The logger gets {percent, ""} first; then the callbacks' answer, or 1
  // without callbacks.
  std::int32_t ReportProgress(std::int32_t status, std::int32_t percent);

  // --- Detection.
  // The page's corners into corners; public status (3 when no quadrilateral
  // can be formed at all, e.g. an image of one row).
  std::int32_t GetCorners(CCornersInfo* corners);
  // True when the photo's page sides are clearly visible.
  bool DetectCameraScan();

  // --- Crop and clean.
  // Applies the corners unless the page is already cleaned, writes 2 into
  // level and cleans at level 2. Public status.
  std::int32_t CropAndCleanAuto(CCornersInfo* corners, std::uint8_t* level);
  // The same at the given level.
  std::int32_t CropAndCleanCustom(CCornersInfo* corners, std::uint8_t level);
  // Straightens mSourceImage to the corners when they ask for a crop.
  std::int32_t ApplyCorners(CCornersInfo* corners);
  // False only when the photo's sides are multiples of 8, it is no larger
  // than the maximum area and the corners are the full page.
  bool CornersNeedCrop(const CCornersInfo& corners) const;
  // Cleans the page at level 0..6 (4 above). Public status.
  std::int32_t CleanAtLevel(std::uint8_t level);
  // The cleaned page into buffer (see the .cpp); false before a cleaning.
  bool GetOutput(CameraImageBuffer* buffer, std::int32_t copy_mode, std::int32_t format);
  // Drops the cleaned page.
  std::int32_t ResetCleaning();

  std::int32_t mImportMode = 0;
  CameraImageBuffer mImageBuffer;
  CRGBABitmap mSourceImage;
  CALABBitmap mPageLab;
  CLBitmap mPaperMap;
  CLBitmap mPaperMapBlurred;
  CMonoBitmap mNonPaperMask;
  CMonoBitmap mTextMask;
  CMonoBitmap mColourInkMask;
  std::uint8_t mCurrentLevel = 255;
  CSnapwashSettings mSettings;
  ICallbacks* mCallbacks = nullptr;
  BrightwashPerfLogger* mPerfLogger = nullptr;
  std::int32_t mState = kSnapwashCreated;
  // The camera-scan test's working images.
  CRGBABitmap mScanSmall;
  CRGBABitmap mScanMedian;
  CYBitmap mScanEdges;
  CMonoBitmap* mScanMask = nullptr;  // owned by mScanEdges
  CMonoBitmap mScanVertical;
  CMonoBitmap mScanHorizontal;
  CMonoBitmap mScanVertical2;
  CMonoBitmap mScanHorizontal2;

 private:
  // Internal status of a failed step: reports (1, 100) and maps it.
  std::int32_t Fail(std::int32_t status);
  std::int32_t EnsureSourceImage();
  std::int32_t BuildMasks();
  std::int32_t NormaliseBackground();
  std::int32_t Whiten(bool* mask_failed);
  std::int32_t FinalContrast();

  // Set once mSourceImage has taken over the caller's bytes (import mode
  // 1): they must not be imported again, since a crop or cleaning frees them.
  bool mBytesAdopted = false;
  // Caller's bytes given in mode 1 that no bitmap took over (a refused
  // import): this object frees them, as it promised to.
  std::uint8_t* mUnadoptedBytes = nullptr;
};

// The stroke masks of an edge map's binarization: the roughly vertical and
// horizontal strokes, what both share removed, each filtered once more.
// Internal status.
std::int32_t SideStrokeMasks(const CMonoBitmap& edges, CMonoBitmap* vertical,
                             CMonoBitmap* horizontal, CMonoBitmap* vertical2,
                             CMonoBitmap* horizontal2);

}  // namespace Brightwash
