// The options of one scan: which automatic image steps run, how live edge
// detection behaves, the JPEG quality of everything written, what happens
// at the end and which screen comes first. Three automatic steps are off on
// weak devices whatever is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pods {

enum ZFKScanEntryPoint : std::int32_t { kZFKScanEntryCamera = 0, kZFKScanEntryReview = 1, kZFKScanEntryLibrary = 2 };
enum ZFKScanActionButton : std::int32_t { kZFKScanActionSave = 0, kZFKScanActionAttach = 1 };

class ZFKScanConfiguration {
 public:
  // Every flag false and every number 0.
  ZFKScanConfiguration() = default;
  static ZFKScanConfiguration defaultConfiguration();

  static float JPEGQualityDefault() { return 0.6f; }
  static float ConerToleranceDefault() { return 0.1f; }
  static long ConfidenceThreshold() { return 3; }

  // The hardware model begins with "iPhone4,", "iPad2," or "iPod5,".
  static bool isLowMemoryDevice();
  static bool IsLowMemoryModel(const std::string& model);
  // A model for the device check to read in place of the system's (for
  // tests; nothing: the system's again).
  static void SetHardwareModelForTesting(std::optional<std::string> model);

  bool deviceSupportsAutoEdgeDetection() const { return !isLowMemoryDevice(); }
  bool deviceSupportsLiveEdgeDetection() const { return !isLowMemoryDevice(); }
  bool deviceSupportsAutoClean() const { return !isLowMemoryDevice(); }

  // Stored flag AND the device check.
  bool autoEdgeDetection() const { return auto_edge_detection_ && deviceSupportsAutoEdgeDetection(); }
  void setAutoEdgeDetection(bool on) { auto_edge_detection_ = on; }
  bool showLiveEdgeDetection() const { return show_live_edge_detection_ && deviceSupportsLiveEdgeDetection(); }
  void setShowLiveEdgeDetection(bool on) { show_live_edge_detection_ = on; }
  bool autoClean() const { return auto_clean_ && deviceSupportsAutoClean(); }
  void setAutoClean(bool on) { auto_clean_ = on; }

  bool autoFindDocImages = false;
  bool autoSaveToCameraRoll = false;
  double jpegQuality = 0;
  bool exportOnSave = false;
  double liveCornerTolerance = 0;
  long liveConfidenceThreshold = 0;
  bool provideConfirmationScreen = false;
  bool multiSelection = false;
  std::int32_t entryPoint = kZFKScanEntryCamera;
  std::int32_t actionButton = kZFKScanActionSave;

 private:
  bool auto_edge_detection_ = false;
  bool show_live_edge_detection_ = false;
  bool auto_clean_ = false;
};

}  // namespace pods
