// The conversions a user asks for: the export of one PDF or of several
// files into an office format, with the options sheet, and the creation
// of a PDF from another file, with a progress display the user may cancel
// with a tap on its panel. Each ends with its entries in the outbox (the
// conversion workflow runs them later) or with a message: file not found,
// type not supported, offline. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/pkn_file_info.h"
#include "platform/settings/value.h"
#include "platform/ui/gesture_recognizer.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/ui/kn_export_options_presenting.h"
#include "services/workflows/kn_drv_services_manager.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"
#include "services/workflows/pkn_modal_progress_hud.h"

namespace folivo {

class KNDRVConversionRequests : public std::enable_shared_from_this<KNDRVConversionRequests> {
 public:
  struct Options {
    // Defaults: the app's outbox, alerts, analytics and presenter.
    std::shared_ptr<KNServicesOutboxQueueManager> outbox;
    std::function<void(const std::string& title, const std::string& message)> present_alert;
    std::function<void(const std::string& event, const platform::settings::Dictionary& context)> track_event;
    std::shared_ptr<KNExportOptionsPresenting> presenter;
  };
  using Completion = std::function<void()>;

  static std::shared_ptr<KNDRVConversionRequests> make(KNDRVServicesManager& manager, SVServicesAuthManager& auth,
                                                       Options options = {});

  // Export of one PDF (asset id and source of a cloud-store file, else none).
  void initiateOlvexWorkflowForFile(const std::string& path, const std::optional<std::string>& asset_id,
                                    const std::optional<std::string>& source, Completion completion);
  // Export of several files with one choice; completion once, at the end.
  void initiateOlvexWorkflowForFiles(const std::vector<app::PKNFileInfoPtr>& files, Completion completion);
  // Fetches the languages and formats and posts them to the sheet.
  void executeOlvexWithOptionsController(const std::shared_ptr<KNExportOptionsSheet>& sheet);
  // Creation of a PDF.
  void initiateDravoWorkflowForFile(const std::string& path, const std::optional<std::string>& asset_id,
                                    const std::optional<std::string>& source, Completion completion);
  // Creation of a PDF from a file the service reads where it is stored (a
  // Dropbox file, which answers vrcAssetSpec): no copy is sent, and the PDF,
  // named after the file, lands beside it. Queued as a task of the outbox
  // (KNOutboxQueue), through the same sign-in and type checks.
  void initiateDravoWorkflowForStoredFile(const app::PKNFileInfoPtr& file, Completion completion);
  // That creation's task queued at once (the file answers vrcAssetSpec):
  // what the preview's confirmation card starts.
  static void queueCreationOfStoredFile(const app::PKNFileInfoPtr& file);
  // The tap recogniser of the creation's display: a tap on its panel
  // cancels the creation, one on the dimmed rest does nothing.
  void hudWasCanceled(platform::ui::GestureRecognizer& recognizer);
  bool dravoCanceled() const { return dravo_canceled_; }
  // The creation's display while it is up.
  std::shared_ptr<PKNModalProgressHUD> hud() const { return hud_.lock(); }

 private:
  KNDRVConversionRequests(KNDRVServicesManager& manager, SVServicesAuthManager& auth, Options options);
  struct Creation;
  void FetchOptions();
  // The conversion service's host cannot be reached (the network is up).
  std::string UnreachableMessage();
  void PostOptions(std::vector<std::string> formats, std::optional<std::vector<std::string>> locales);
  void QueueExport(const std::string& path, const std::optional<std::string>& asset_id,
                   const std::optional<std::string>& source, const std::string& format, const std::string& language);
  void BeginCreation(const std::shared_ptr<Creation>& creation);
  void ShowHUD(const std::shared_ptr<Creation>& creation);
  void HideHUD();
  void CreationGateSucceeded(const std::shared_ptr<Creation>& creation);
  void CreationGateFailed(const std::shared_ptr<Creation>& creation, const platform::Error& error);
  std::shared_ptr<KNExportOptionsPresenting> Presenter() const;
  std::shared_ptr<KNServicesOutboxQueueManager> Outbox() const;

  KNDRVServicesManager& manager_;
  SVServicesAuthManager& auth_;
  Options options_;
  bool dravo_canceled_ = false;
  std::weak_ptr<PKNModalProgressHUD> hud_;
  std::weak_ptr<platform::ui::View> hud_parent_;
};

}  // namespace folivo
