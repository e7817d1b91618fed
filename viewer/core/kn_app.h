// The viewer's application object, its portable part. Building it brings
// up the engine and the document API, sets the engine's memory limits and
// starts the engine thread; it keeps, per open document, the table of
// operations the user may perform; it answers the fixed table of features;
// and it declares the platform services the viewer needs, which the
// platform subclass (PKNApp) answers. One per process: every part of the
// viewer reaches it through KNApp::Get.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "docapi/nq/string.h"
#include "viewer/core/kn_runnable.h"

namespace platform::files {
class ResourceBundle;
}

namespace folivo {

class KNDocument;
class PVFile;

// The page view modes; the stored preference, the navigation state and the
// view handlers use the same values.
enum class PDFViewMode : std::int32_t {
  Continuous = 1,
  SinglePage = 2,
  Reflow = 3,
  Invalid = 4,
  TwoPages = 5,
  TwoPagesWithCover = 6,
};

// A stored mode of 0 or below reads as continuous; other values as stored.
PDFViewMode viewModeFromStored(std::int64_t stored);
// The mode's name in analytics events ("None" outside the list).
const char* viewModeAnalyticsName(std::int32_t mode);

struct KNScreenSize {
  std::int32_t width = 0, height = 0;
  bool operator==(const KNScreenSize&) const = default;
};

// Shows an error of a document on the UI thread (0 alert, 1 toast).
class KNDisplayErrorDialogRunnable final : public KNRunnable {
 public:
  KNDisplayErrorDialogRunnable(KNDocument* document, std::int32_t error_id, std::int32_t display_kind,
                               nq::String detail)
      : KNRunnable(document), error_id_(error_id), display_kind_(display_kind), detail_(std::move(detail)) {}
  void operator()() override;

 private:
  std::int32_t error_id_;
  std::int32_t display_kind_;
  nq::String detail_;
};

class KNApp {
 public:
  // Permission objects 0 to 2 (document, comments, form fields) and
  // operations 0 to 6 of the document API's permission requests.
  static constexpr int kPermissionObjects = 3;
  static constexpr int kPermissionOperations = 7;

  explicit KNApp(bool gpu_rendering);
  virtual ~KNApp();
  KNApp(const KNApp&) = delete;
  KNApp& operator=(const KNApp&) = delete;

  // ---- platform services
  virtual KNScreenSize getScreenSize() = 0;
  virtual double getScreenDPI() = 0;
  virtual bool isTablet() = 0;
  virtual PDFViewMode getPDFViewMode() = 0;
  virtual bool isNightMode() = 0;
  // Pages in night colours: the preference, unless a mode that must show
  // day colours (paragraph editing) holds them for its time. The hold
  // never touches the preference, so nothing of it outlives the run.
  bool showsNightColours() { return !day_colours_forced_.load() && isNightMode(); }
  void setDayColoursForced(bool forced) { day_colours_forced_ = forced; }
  virtual nq::String getPlatformName() = 0;
  virtual std::string getDeviceModel() = 0;
  virtual std::string getOSVersion() = 0;
  virtual std::string GetAppVersion() = 0;
  virtual void setPDFViewMode(PDFViewMode mode) = 0;
  virtual void setNightMode(bool on) = 0;
  virtual void displayErrorDialog(KNDocument* document, std::int32_t error_id, std::int32_t display_kind,
                                  const nq::String& detail) = 0;
  // Features 0, 1, 2, 3 and 6 are supported; 4, 5 and any other number
  // are not.
  virtual bool isFeatureSupported(std::int32_t feature);
  virtual bool isTilePreCachingSuppressed() { return false; }
  virtual void emailFile(KNDocument* document, const nq::String& mailto) = 0;
  virtual std::string getAttachmentsDownloadDirectory() = 0;
  // The folder of the background optimiser's working copies; empty (the
  // default): files are not optimised.
  virtual std::string getOptimisedPDFsDirectory() { return {}; }
  virtual bool isReadOnlyPath(const std::string& path) { return false; }
  virtual bool isDocumentModifiable(KNDocument* document) = 0;
  // The viewer resource bundle the application holds for the run (its
  // texts, images, scripts); null when it has none.
  virtual const platform::files::ResourceBundle* resourceBundle() const { return nullptr; }

  bool isGPURendering() const { return gpu_rendering_; }

  // ---- the one object
  // A second registration is a fatal assertion.
  static void Register(KNApp* app);
  // The registered object; a fatal assertion when there is none.
  static KNApp& Get();
  static bool IsRegistered();
  // Stops the engine thread, deletes the registered object, clears the
  // registration.
  static void Destroy();

  // ---- permissions (the engine thread writes, the UI thread reads)
  // Builds the document's entry; not on the UI thread, and only with a
  // document (fatal assertions).
  static void IntializePermissionInfo(KNDocument* document);
  static bool IsOperationPermitted(KNDocument* document, std::int32_t object, std::int32_t operation,
                                   bool check_modifiable);
  // The application's half of the decision, before the PDF's own.
  static bool isOperationAllowedForFile(const std::shared_ptr<PVFile>& file, std::int32_t object,
                                        std::int32_t operation);
  static void removePermissionInfo(KNDocument* document);

  // Posts the error to the UI thread, where the application shows it.
  static void postDisplayErrorDialog(KNDocument* document, std::int32_t error_id, std::int32_t display_kind,
                                     const nq::String& detail);

  // ---- memory limits from "ReclaimThreshold" and "ReclaimAmount"
  // (mebibytes; a value that is negative, not finite or too large for 64
  // bits of bytes reads as absent).
  static std::uint64_t getReclaimThreshold();
  static std::uint64_t getReclaimAmount();
  static void applyMemoryLimits();

 private:
  struct PermissionEntry {
    KNDocument* document;
    std::array<std::array<bool, kPermissionOperations>, kPermissionObjects> allowed{};
  };

  bool gpu_rendering_;
  std::atomic<bool> day_colours_forced_{false};
  std::mutex permissions_mutex_;
  std::vector<PermissionEntry> permissions_;
};

}  // namespace folivo
