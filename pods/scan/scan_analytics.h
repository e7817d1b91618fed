// The scan's usage events: their names, context keys and values, and one
// tracker per event, sent through the host's analytics object while one is
// set (nothing is sent before).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/settings/value.h"
#include "pods/building-blocks/zfk_analytics.h"

namespace pods {

// Callers share one instance, whose only state is the target object and the mutex guarding it. The
// trackers may be called from several threads at once, provided the target's own trackEvent can
// be; they add no ordering between threads. The mutex member also makes the class non-copyable.
class ZFKScanAnalytics {
 public:
  using ContextData = std::optional<platform::settings::Dictionary>;

  // The reference stays valid until the process ends, so callers may keep it.
  static ZFKScanAnalytics& shared();

  // Null until a target is set, and again after null is set.
  std::shared_ptr<ZFKAnalytics> analytics() const;
  // The tracker shares ownership: the object lives at least until it is replaced or null is set.
  void setAnalytics(std::shared_ptr<ZFKAnalytics> analytics);

  // The category trackers put this first in each name; a direct call of trackEvent may choose
  // another.
  static constexpr const char* PRIMARY_CATEGORY = "ZFKScan";
  // The second part of a name, fixed by the category tracker that is called.
  static constexpr const char* SECONDARY_CATEGORY_LIFECYCLE = "Lifecycle";
  static constexpr const char* SECONDARY_CATEGORY_CAPTURE = "Capture";
  static constexpr const char* SECONDARY_CATEGORY_WORKFLOW = "Workflow";
  static constexpr const char* SECONDARY_CATEGORY_CLEAN = "Clean";
  static constexpr const char* SECONDARY_CATEGORY_OPERATION = "Operation";
  // The last part of a name. It is joined without escaping, so spaces are kept as they are, and a
  // ":" inside one would read as a further level.
  static constexpr const char* EVENT_START = "Start";
  static constexpr const char* EVENT_CANCEL = "Cancel";
  static constexpr const char* EVENT_SAVE = "Save";
  static constexpr const char* EVENT_ERROR = "Error";
  static constexpr const char* EVENT_CAMERA = "Camera";
  static constexpr const char* EVENT_LIBRARY = "Library";
  static constexpr const char* EVENT_REVIEW = "Review";
  static constexpr const char* EVENT_ADDFROMCAMERA = "Add from Camera";
  static constexpr const char* EVENT_ADDFROMLIBRARY = "Add from Library";
  static constexpr const char* EVENT_CROPSTARTED = "Crop Started";
  static constexpr const char* EVENT_REORDERSTARTED = "Reorder Started";
  static constexpr const char* EVENT_SAVETOZFSTARTED = "Save to ZF Started";
  static constexpr const char* EVENT_SHAREMENUSTARTED = "Share Menu Started";
  static constexpr const char* EVENT_RESTART = "Restart";
  static constexpr const char* EVENT_DONE = "Done";
  // The text differs from the constant's name: receivers see "ManualClean", both for a chosen
  // clean option and for the clean operation.
  static constexpr const char* EVENT_CLEAN = "ManualClean";
  static constexpr const char* EVENT_CROP = "Crop";
  static constexpr const char* EVENT_REORDER = "Reorder";
  static constexpr const char* EVENT_ROTATE = "Rotate";
  static constexpr const char* EVENT_DELETE = "Delete";
  static constexpr const char* EVENT_SAVETOZF = "Save to ZF";
  static constexpr const char* EVENT_SHAREMENU = "Share Menu";
  static constexpr const char* EVENT_RENAME = "Rename";
  // These keys reach the analytics object exactly as written, so changing a text changes what its
  // receivers have to look for.
  static constexpr const char* CONTEXT_DATA_PAGES = "qnl.event.eventInfo.zfkscan.pages";
  static constexpr const char* CONTEXT_DATA_ORIENTATION = "qnl.event.eventInfo.zfkscan.orientation";
  static constexpr const char* CONTEXT_DATA_FLASH = "qnl.event.eventInfo.zfkscan.flash";
  static constexpr const char* CONTEXT_DATA_ZOOM = "qnl.event.eventInfo.zfkscan.zoom";
  // Width and height travel as integers, unlike the camera event's other values, which are texts.
  static constexpr const char* CONTEXT_DATA_RESOLUTION_WIDTH = "qnl.event.eventInfo.zfkscan.resolution_width";
  static constexpr const char* CONTEXT_DATA_RESOLUTION_HEIGHT = "qnl.event.eventInfo.zfkscan.resolution_height";
  static constexpr const char* CONTEXT_DATA_EDGESDETECTED = "qnl.event.eventInfo.zfkscan.edges_detected";
  static constexpr const char* CONTEXT_DATA_IMAGECLEANED = "qnl.event.eventInfo.zfkscan.image_cleaned";
  static constexpr const char* CONTEXT_DATA_LIVEEDGE = "qnl.event.eventInfo.zfkscan.live_edge";
  static constexpr const char* CONTEXT_DATA_CLEANOPTION = "qnl.event.eventInfo.zfkscan.cleanOption";
  static constexpr const char* CAMERA_ORIENTATION_PORTRAIT = "portrait";
  static constexpr const char* CAMERA_ORIENTATION_LANDSCAPE = "landscape";
  static constexpr const char* CAMERA_FLASH_ON = "on";
  static constexpr const char* CAMERA_FLASH_OFF = "off";
  static constexpr const char* CAMERA_FLASH_AUTO = "auto";
  // Flags are sent as these texts, not as booleans.
  static constexpr const char* CONTEXT_YES = "yes";
  static constexpr const char* CONTEXT_NO = "no";
  static constexpr const char* MANUALCLEAN_ORIGINAL = "original";
  static constexpr const char* MANUALCLEAN_AUTOCOLOR = "autoColor";
  static constexpr const char* MANUALCLEAN_GRAYSCALE = "grayScale";
  static constexpr const char* MANUALCLEAN_WHITEBOARD = "whiteBoard";

  void trackLifecycleStart();
  void trackLifecycleCancel();
  // A count of 0 is sent like any other.
  void trackLifecycleSaveWithPageCount(std::uint64_t pages);
  // The error itself is not sent.
  void trackLifecycleError(const platform::Error& error);
  // orientation: the device's (3 and 4 are landscape); flash mode 0 off,
  // 1 on, other auto; the resolution rounded, halves away from zero.
  void trackCaptureCamera(long orientation, long flash_mode, bool zoomed, double width, double height,
                          bool edges_detected, bool live_edge);
  void trackCaptureLibrary();
  // The option's text is sent as given, without a check against a list of known ones.
  void trackCleanOption(const std::string& option);
  // The workflow trackers send a name alone, with no context data.
  void trackWorkflowReview();
  void trackWorkflowAddFromCamera();
  void trackWorkflowAddFromLibrary();
  void trackWorkflowCropStarted();
  void trackWorkflowReorderStarted();
  void trackWorkflowSaveToZFStarted();
  void trackWorkflowShareMenuStarted();
  void trackWorkflowRestart();
  void trackWorkflowDone();
  // The operation trackers also send just a name: they don't tell which page was touched or how
  // the operation ended.
  void trackOperationCrop();
  void trackOperationReorder();
  void trackOperationRotate();
  void trackOperationClean();
  void trackOperationDelete();
  void trackOperationSaveToZF();
  void trackOperationShareMenu();
  void trackOperationRename();

  // The category trackers are public, so an event without a method of its own can be sent through
  // them. std::nullopt means no context data and is passed on as such, distinct from an empty
  // dictionary.
  void trackLifecycleEvent(const std::string& event, const ContextData& data);
  void trackCaptureEvent(const std::string& event, const ContextData& data);
  void trackCleanEvent(const std::string& event, const ContextData& data);
  void trackWorkflowEvent(const std::string& event, const ContextData& data);
  void trackOperationEvent(const std::string& event, const ContextData& data);
  // "primary:secondary:event" with the context data unchanged.
  void trackEvent(const std::string& event, const std::string& primary, const std::string& secondary,
                  const ContextData& data);

 private:
  // Private, so that shared() is the only place that makes an instance.
  ZFKScanAnalytics() = default;
  // Guards analytics_ alone and is mutable because the const getter locks it. It must not be held
  // while the target is called.
  mutable std::mutex mutex_;
  // While null, events are dropped.
  std::shared_ptr<ZFKAnalytics> analytics_;
};

}  // namespace pods
