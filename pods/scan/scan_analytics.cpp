/*
 * Scan events are turned into a three-part name and optional context data and handed to the host's
 * analytics object. A tracker for one event picks the event name and calls the tracker of its
 * category, which adds the two category parts and calls trackEvent, where the name is joined and
 * sent. The target pointer is the one piece of shared state and is read and written under a mutex.
 * Events tracked while no target is set are dropped, not queued for later.
 */
#include "pods/scan/scan_analytics.h"

#include <cmath>

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

// The instance is created on the first call, which C++ makes thread-safe for a local static, and
// is never deleted. Code that still tracks while the process shuts down therefore doesn't meet a
// destroyed object.
ZFKScanAnalytics& ZFKScanAnalytics::shared() {
  static ZFKScanAnalytics* instance = new ZFKScanAnalytics();
  return *instance;
}

// The pointer is returned by value: the caller's copy keeps the object alive even if another
// thread replaces it meanwhile.
std::shared_ptr<ZFKAnalytics> ZFKScanAnalytics::analytics() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return analytics_;
}

// Null stops the sending. An event already on its way still finishes with the former object.
void ZFKScanAnalytics::setAnalytics(std::shared_ptr<ZFKAnalytics> analytics) {
  std::lock_guard<std::mutex> lock(mutex_);
  analytics_ = std::move(analytics);
}

void ZFKScanAnalytics::trackEvent(const std::string& event, const std::string& primary,
                                  const std::string& secondary, const ContextData& data) {
  // The mutex is free again before the host's object is called, so a slow host doesn't hold up
  // other threads, and one that calls analytics() or setAnalytics() from its handler doesn't
  // deadlock. A start event arrives as "ZFKScan:Lifecycle:Start".
  if (const auto target = analytics()) target->trackEvent(primary + ":" + secondary + ":" + event, data);
}

void ZFKScanAnalytics::trackLifecycleEvent(const std::string& event, const ContextData& data) {
  trackEvent(event, PRIMARY_CATEGORY, SECONDARY_CATEGORY_LIFECYCLE, data);
}
void ZFKScanAnalytics::trackCaptureEvent(const std::string& event, const ContextData& data) {
  trackEvent(event, PRIMARY_CATEGORY, SECONDARY_CATEGORY_CAPTURE, data);
}
void ZFKScanAnalytics::trackCleanEvent(const std::string& event, const ContextData& data) {
  trackEvent(event, PRIMARY_CATEGORY, SECONDARY_CATEGORY_CLEAN, data);
}
void ZFKScanAnalytics::trackWorkflowEvent(const std::string& event, const ContextData& data) {
  trackEvent(event, PRIMARY_CATEGORY, SECONDARY_CATEGORY_WORKFLOW, data);
}
void ZFKScanAnalytics::trackOperationEvent(const std::string& event, const ContextData& data) {
  trackEvent(event, PRIMARY_CATEGORY, SECONDARY_CATEGORY_OPERATION, data);
}

void ZFKScanAnalytics::trackLifecycleStart() { trackLifecycleEvent(EVENT_START, std::nullopt); }
void ZFKScanAnalytics::trackLifecycleCancel() { trackLifecycleEvent(EVENT_CANCEL, std::nullopt); }
void ZFKScanAnalytics::trackLifecycleSaveWithPageCount(std::uint64_t pages) {
  // std::uint64_t is a different built-in type on different platforms; the cast hands Value the
  // same one on each.
  trackLifecycleEvent(EVENT_SAVE, Dictionary{{CONTEXT_DATA_PAGES, Value(static_cast<unsigned long long>(pages))}});
}
void ZFKScanAnalytics::trackLifecycleError(const platform::Error&) { trackLifecycleEvent(EVENT_ERROR, std::nullopt); }

void ZFKScanAnalytics::trackCaptureCamera(long orientation, long flash_mode, bool zoomed, double width,
                                          double height, bool edges_detected, bool live_edge) {
  const char* flash = flash_mode == 0 ? CAMERA_FLASH_OFF : flash_mode == 1 ? CAMERA_FLASH_ON : CAMERA_FLASH_AUTO;
  // An orientation other than 3 and 4, 0 included, is reported as portrait. A width of 1079.5 is
  // sent as the integer 1080. Width and height must be finite and within the range of long long,
  // as llround gives no specified result otherwise.
  Dictionary data{
      {CONTEXT_DATA_ORIENTATION,
       Value(orientation == 3 || orientation == 4 ? CAMERA_ORIENTATION_LANDSCAPE : CAMERA_ORIENTATION_PORTRAIT)},
      {CONTEXT_DATA_ZOOM, Value(zoomed ? CONTEXT_YES : CONTEXT_NO)},
      {CONTEXT_DATA_FLASH, Value(flash)},
      {CONTEXT_DATA_RESOLUTION_WIDTH, Value(static_cast<long long>(std::llround(width)))},
      {CONTEXT_DATA_RESOLUTION_HEIGHT, Value(static_cast<long long>(std::llround(height)))},
      {CONTEXT_DATA_EDGESDETECTED, Value(edges_detected ? CONTEXT_YES : CONTEXT_NO)},
      {CONTEXT_DATA_LIVEEDGE, Value(live_edge ? CONTEXT_YES : CONTEXT_NO)},
  };
  trackCaptureEvent(EVENT_CAMERA, data);
}

void ZFKScanAnalytics::trackCaptureLibrary() { trackCaptureEvent(EVENT_LIBRARY, std::nullopt); }
void ZFKScanAnalytics::trackCleanOption(const std::string& option) {
  // The same event name is also sent by trackOperationClean; only the category tells them apart:
  // "ZFKScan:Clean:ManualClean" here, "ZFKScan:Operation:ManualClean" there.
  trackCleanEvent(EVENT_CLEAN, Dictionary{{CONTEXT_DATA_CLEANOPTION, Value(option)}});
}
void ZFKScanAnalytics::trackWorkflowReview() { trackWorkflowEvent(EVENT_REVIEW, std::nullopt); }
void ZFKScanAnalytics::trackWorkflowAddFromCamera() { trackWorkflowEvent(EVENT_ADDFROMCAMERA, std::nullopt); }
void ZFKScanAnalytics::trackWorkflowAddFromLibrary() { trackWorkflowEvent(EVENT_ADDFROMLIBRARY, std::nullopt); }
// A "Started" event and the operation's own event, such as "Crop Started" and "Crop", are
// independent calls: nothing here pairs them or checks their order.
void ZFKScanAnalytics::trackWorkflowCropStarted() { trackWorkflowEvent(EVENT_CROPSTARTED, std::nullopt); }
void ZFKScanAnalytics::trackWorkflowReorderStarted() { trackWorkflowEvent(EVENT_REORDERSTARTED, std::nullopt); }
void ZFKScanAnalytics::trackWorkflowSaveToZFStarted() { trackWorkflowEvent(EVENT_SAVETOZFSTARTED, std::nullopt); }
void ZFKScanAnalytics::trackWorkflowShareMenuStarted() { trackWorkflowEvent(EVENT_SHAREMENUSTARTED, std::nullopt); }
void ZFKScanAnalytics::trackWorkflowRestart() { trackWorkflowEvent(EVENT_RESTART, std::nullopt); }
void ZFKScanAnalytics::trackWorkflowDone() { trackWorkflowEvent(EVENT_DONE, std::nullopt); }
void ZFKScanAnalytics::trackOperationCrop() { trackOperationEvent(EVENT_CROP, std::nullopt); }
void ZFKScanAnalytics::trackOperationReorder() { trackOperationEvent(EVENT_REORDER, std::nullopt); }
void ZFKScanAnalytics::trackOperationRotate() { trackOperationEvent(EVENT_ROTATE, std::nullopt); }
void ZFKScanAnalytics::trackOperationClean() { trackOperationEvent(EVENT_CLEAN, std::nullopt); }
void ZFKScanAnalytics::trackOperationDelete() { trackOperationEvent(EVENT_DELETE, std::nullopt); }
void ZFKScanAnalytics::trackOperationSaveToZF() { trackOperationEvent(EVENT_SAVETOZF, std::nullopt); }
void ZFKScanAnalytics::trackOperationShareMenu() { trackOperationEvent(EVENT_SHAREMENU, std::nullopt); }
void ZFKScanAnalytics::trackOperationRename() { trackOperationEvent(EVENT_RENAME, std::nullopt); }

}  // namespace pods
