/*
 * Supplies the scan's default settings and tells low-memory devices by their hardware model. A
 * model set for testing, guarded by a mutex, takes precedence over the device's own.
 */
#include "pods/scan/scan_configuration.h"

#include <mutex>
#include <string_view>

#include "platform/files/files.h"

namespace pods {
namespace {

std::mutex& ModelMutex() {
  static std::mutex m;
  return m;
}

std::optional<std::string>& ModelForTesting() {
  static std::optional<std::string> model;
  return model;
}

}  // namespace

ZFKScanConfiguration ZFKScanConfiguration::defaultConfiguration() {
  ZFKScanConfiguration c;
  c.autoFindDocImages = false;
  c.autoSaveToCameraRoll = false;
  c.setAutoEdgeDetection(true);
  c.setShowLiveEdgeDetection(true);
  c.setAutoClean(true);
  c.exportOnSave = false;
  c.jpegQuality = JPEGQualityDefault();
  c.liveCornerTolerance = ConerToleranceDefault();
  c.liveConfidenceThreshold = ConfidenceThreshold();
  c.provideConfirmationScreen = true;
  c.multiSelection = true;
  c.entryPoint = kZFKScanEntryCamera;
  c.actionButton = kZFKScanActionSave;
  return c;
}

bool ZFKScanConfiguration::IsLowMemoryModel(const std::string& model) {
  // The comma ends the model's major number: "iPad2," matches "iPad2,5" but not "iPad20,1". A
  // model shorter than a prefix simply doesn't match.
  for (std::string_view prefix : {"iPhone4,", "iPad2,", "iPod5,"})
    if (std::string_view(model).substr(0, prefix.size()) == prefix) return true;
  return false;
}

bool ZFKScanConfiguration::isLowMemoryDevice() {
  std::optional<std::string> model;
  {
    std::lock_guard<std::mutex> lock(ModelMutex());
    model = ModelForTesting();
  }
  // The model was copied under the lock, so the hardware query runs without it. An empty test
  // model still counts as set.
  return IsLowMemoryModel(model ? *model : platform::files::HardwareModel());
}

void ZFKScanConfiguration::SetHardwareModelForTesting(std::optional<std::string> model) {
  std::lock_guard<std::mutex> lock(ModelMutex());
  // std::nullopt brings the device's own model back.
  ModelForTesting() = std::move(model);
}

}  // namespace pods
