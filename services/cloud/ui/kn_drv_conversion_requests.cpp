/*
 * Turns a request to export PDFs or to create one into queued outbox work, with an options sheet
 * or a progress display in between. An export opens the sheet first, then passes the sign-in gate
 * and posts the fetched formats and languages as a notification; nothing is queued until the sheet
 * calls back with a choice. A creation passes the gate first, then gets the service's file types,
 * checks the extension and queues. The callbacks hold this object weakly, so an answer that comes
 * after its owner let go is dropped. The cancel flag and the display belong to the object, not to
 * a single creation.
 */
#include "services/cloud/ui/kn_drv_conversion_requests.h"

#include <filesystem>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/url_components.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/ims/quendal_ux_auth_manager.h"
#include "pods/networking/zfk_service_error.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/ui/pkn_export_options_view_controller_constants.h"
#include "services/workflows/kn_file_transfer.h"
#include "services/workflows/kn_outbox_drv_task.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_outbox_task_base.h"
#include "services/workflows/kn_workflows_log.h"
#include "viewer/core/kn_bookmark_utils.h"
#include "viewer/ui/kn_alert.h"

namespace folivo {

namespace {

using app::KNString;
using Keys = PKNExportOptionsViewControllerConstants;

constexpr SVServiceType kExportService = 1;
constexpr SVServiceType kCreateService = 2;

// The error_code overload does not throw on a failed lookup: it gives false, as do an empty path
// and a folder.
bool FileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// The four formats every export can offer when the service's list is not to be had.
std::vector<std::string> DefaultFormats() {
  // Fills the extension into the localized text, so each default is a name to display and not a
  // bare extension.
  const auto named = [](const std::string& text, const char* extension) {
    return app::replacingTokens(text, {{"$EXTENSION$", extension}});
  };
  return {named(KNString::IDS_MICROSOFT_WORD_DOCX_STR(), SVDRVServicesManagerConstants::kExtensionDocx),
          named(KNString::IDS_MICROSOFT_WORD_DOC_STR(), SVDRVServicesManagerConstants::kExtensionDoc),
          named(KNString::IDS_RICH_TEXT_FORMAT_DOC_STR(), SVDRVServicesManagerConstants::kExtensionRtf),
          named(KNString::IDS_MICROSOFT_EXCEL_DOC_STR(), SVDRVServicesManagerConstants::kExtensionXlsx)};
}

}  // namespace

// What one creation carries through its callbacks. They share it by pointer, so hud_shown set
// before the gate is seen by the code that runs after it.
struct KNDRVConversionRequests::Creation {
  // For a stored file this is only its name, which is enough for the extension check.
  std::string path;
  std::optional<std::string> asset_id, source;
  Completion completion;
  // A file the service reads where it is stored, instead of the path's.
  app::PKNFileInfoPtr stored;
  // Keeps a second ShowHUD from putting up another display, and tells CreationGateFailed whether a
  // cancel can belong to this creation.
  bool hud_shown = false;
};

// The constructor is private, so std::make_shared cannot reach it, hence the plain new. A
// shared_ptr must own the object: otherwise weak_from_this would be empty and the callbacks would
// do nothing, and shared_from_this in ShowHUD would throw.
std::shared_ptr<KNDRVConversionRequests> KNDRVConversionRequests::make(KNDRVServicesManager& manager,
                                                                       SVServicesAuthManager& auth, Options options) {
  return std::shared_ptr<KNDRVConversionRequests>(new KNDRVConversionRequests(manager, auth, std::move(options)));
}

// Keeps references to both managers, which must outlive this object. The alert and analytics hooks
// are filled in here, so they are called without a check later; the outbox and presenter are
// looked up at each use instead.
KNDRVConversionRequests::KNDRVConversionRequests(KNDRVServicesManager& manager, SVServicesAuthManager& auth,
                                                 Options options)
    : manager_(manager), auth_(auth), options_(std::move(options)) {
  if (!options_.present_alert)
    options_.present_alert = [](const std::string& title, const std::string& message) {
      presentAlertWithTitle(title, message);
    };
  if (!options_.track_event)
    options_.track_event = [](const std::string& event, const platform::settings::Dictionary& context) {
      app::KNZFKAnalytics::Track(event, context);
    };
}

// Looked up at each call, so a presenter installed after construction is still found. The result
// can be null, and both export entry points test it.
std::shared_ptr<KNExportOptionsPresenting> KNDRVConversionRequests::Presenter() const {
  return options_.presenter ? options_.presenter : KNExportOptionsPresenting::installed();
}

std::shared_ptr<KNServicesOutboxQueueManager> KNDRVConversionRequests::Outbox() const {
  return options_.outbox ? options_.outbox : KNServicesOutboxQueueManager::shared();
}

// Checks the file, opens the sheet and starts the fetch of its options. The completion runs only
// once the user's choice has been queued, so a missing file or presenter, or a sheet closed
// without a choice, never calls it.
void KNDRVConversionRequests::initiateOlvexWorkflowForFile(const std::string& path,
                                                           const std::optional<std::string>& asset_id,
                                                           const std::optional<std::string>& source,
                                                           Completion completion) {
  if (!FileExists(path)) {
    options_.present_alert("", KNString::IDS_EXPORT_FAILED_FILE_NOT_FOUND());
    return;
  }
  const auto presenter = Presenter();
  if (!presenter) {
    KNWorkflowsLog("Export: no options sheet is installed");
    return;
  }
  std::weak_ptr<KNDRVConversionRequests> weak = weak_from_this();
  // The sheet opens with the languages the client knows by now; PostOptions brings newly fetched
  // ones later. The lambda copies its values because the choice is made after this method has
  // returned.
  auto sheet = presenter->presentWithLocales(
      manager_.drvRestClient().supportedExportLocales(), {pods::lastPathComponent(path)},
      [weak, path, asset_id, source, completion](const std::string& format, const std::string& language) {
        auto self = weak.lock();
        if (!self) return;
        self->QueueExport(path, asset_id, source, format, language);
        if (completion) completion();
      });
  // The sheet must exist before the gate runs: offline the gate can fail within this call, and the
  // error page is pushed onto the sheet.
  executeOlvexWithOptionsController(sheet);
}

// Unlike the export of one file, this looks up no path on disk. Null entries are skipped for the
// names and again for the queueing, so the names shown and the entries made stay in step.
void KNDRVConversionRequests::initiateOlvexWorkflowForFiles(const std::vector<app::PKNFileInfoPtr>& files,
                                                            Completion completion) {
  std::vector<std::string> names;
  for (const app::PKNFileInfoPtr& file : files) {
    if (!file) continue;
    // Tracked before the sheet opens, so an attempt counts even if the user never picks a format.
    // A file without a source type is reported with an empty one.
    options_.track_event(app::KNZFKAnalytics::OLVEX_CONVERSION_ATTEMPT_WITH_DOCUMENT(),
                         {{app::KNZFKAnalytics::PROP_DOCUMENT_SOURCE_TYPE(),
                           platform::settings::Value(file->analyticsFileSourceType().value_or(""))}});
    names.push_back(pods::lastPathComponent(file->path()));
  }
  const auto presenter = Presenter();
  if (!presenter) {
    KNWorkflowsLog("Export: no options sheet is installed");
    return;
  }
  std::weak_ptr<KNDRVConversionRequests> weak = weak_from_this();
  auto sheet = presenter->presentWithLocales(
      manager_.drvRestClient().supportedExportLocales(), names,
      [weak, files, completion](const std::string& format, const std::string& language) {
        auto self = weak.lock();
        if (!self) return;
        for (const app::PKNFileInfoPtr& file : files) {
          if (!file) continue;
          std::optional<std::string> asset_id, source;
          // The type alone is not enough: the file needs metadata and a path that counts as a
          // Lanthor file before its asset id and source go along. The others are queued with both
          // absent.
          const auto* cloud = dynamic_cast<const app::PKNLanthorFileInfo*>(file.get());
          if (cloud && cloud->metadata() && SVServices::isLanthorFile(file->path())) {
            asset_id = cloud->metadata()->assetID;
            source = cloud->metadata()->source;
          }
          self->QueueExport(file->path(), asset_id, source, format, language);
        }
        if (completion) completion();
      });
  executeOlvexWithOptionsController(sheet);
}

// The common end of both exports: one entry and one toast for each call, so three files give three
// toasts before the single completion.
void KNDRVConversionRequests::QueueExport(const std::string& path, const std::optional<std::string>& asset_id,
                                          const std::optional<std::string>& source, const std::string& format,
                                          const std::string& language) {
  auto entry = KNServicesOutboxQueueFileInfo::makeExport(path, asset_id, KNFileTransferTypeExport, format, language,
                                                         source);
  if (const auto outbox = Outbox()) outbox->queueFile(entry);
  manager_.showToast(KNString::IDS_CONVERT_SERVICE_STARTED());
}

// Runs the option fetch behind the export service's gate. A failure is sorted in this order: a
// transient network error goes to the sheet's error page, a missing setup to an alert, the rest to
// the auth manager. The sheet is held weakly, so a pending gate does not keep a closed one alive.
void KNDRVConversionRequests::executeOlvexWithOptionsController(const std::shared_ptr<KNExportOptionsSheet>& sheet) {
  std::weak_ptr<KNDRVConversionRequests> weak = weak_from_this();
  std::weak_ptr<KNExportOptionsSheet> weak_sheet = sheet;
  auth_.executeForServiceOnMainThread(
      kExportService,
      [weak] {
        if (auto self = weak.lock()) self->FetchOptions();
      },
      [weak, weak_sheet](const platform::Error& error) {
        auto self = weak.lock();
        if (!self) return;
        // Resumes at the fetch itself, without another pass through the gate or a second sheet.
        // The error page and the auth manager get the same one.
        const auto fetch = [weak] {
          if (auto again = weak.lock()) again->FetchOptions();
        };
        if (KNOutboxTaskBase::errorIsTrainsientNetworkFailure(error)) {
          if (auto open = weak_sheet.lock()) open->pushErrorPage(KNString::IDS_OLVEX_COMMAND_LABEL(), fetch);
          return;
        }
        // Not set up on this computer: said in its words, never as offline.
        if (pods::IsNotSetUpError(error)) {
          self->options_.present_alert("", pods::localizedDescription(error));
          return;
        }
        self->auth_.handleAuthFailure(error, kExportService, fetch, nullptr);
      });
}

// Two requests in a row, the formats from inside the callback for the languages, so that one
// notification carries both. Neither failure ends the chain: languages are left out, formats are
// replaced by the defaults.
void KNDRVConversionRequests::FetchOptions() {
  std::weak_ptr<KNDRVConversionRequests> weak = weak_from_this();
  manager_.drvRestClient().getOlvexLocalesWithCompletion([weak](bool fetched) {
    auto self = weak.lock();
    if (!self) return;
    // Stays absent when nothing was fetched, for instance because the languages were known
    // already; the sheet then has them from its opening.
    std::optional<std::vector<std::string>> locales;
    if (fetched) locales = self->manager_.drvRestClient().supportedExportLocales();
    self->manager_.getOlvexFormatsWithSuccess(
        [weak, locales](const std::vector<std::string>& formats) {
          if (auto again = weak.lock()) again->PostOptions(formats, locales);
        },
        [weak, locales](const platform::Error&) {
          if (auto again = weak.lock()) again->PostOptions(DefaultFormats(), locales);
        });
  });
}

// Posted without a sender, so an observer finds it by name. The formats are in each post, but the
// languages' key is missing when none were fetched, and an observer has to test for it. The values
// are stored as vectors of strings, the type an any_cast must name.
void KNDRVConversionRequests::PostOptions(std::vector<std::string> formats,
                                          std::optional<std::vector<std::string>> locales) {
  platform::dispatch::Notification::UserInfo info;
  if (locales) info[Keys::exportOptionsLocalesKey] = std::move(*locales);
  info[Keys::exportOptionsFormatsKey] = std::move(formats);
  platform::dispatch::NotificationCenter::Default().Post(
      KNDRVServicesManagerConstants::notificationExportOptionsReceived(), nullptr, std::move(info));
}

void KNDRVConversionRequests::initiateDravoWorkflowForFile(const std::string& path,
                                                           const std::optional<std::string>& asset_id,
                                                           const std::optional<std::string>& source,
                                                           Completion completion) {
  if (!FileExists(path)) {
    options_.present_alert("", KNString::IDS_CREATE_FAILED_FILE_NOT_FOUND());
    return;
  }
  // The values follow the order of Creation's members, so the two must change together. The null
  // last one marks a local file; hud_shown is left to its default, false.
  BeginCreation(std::make_shared<Creation>(Creation{path, asset_id, source, std::move(completion), nullptr}));
}

void KNDRVConversionRequests::initiateDravoWorkflowForStoredFile(const app::PKNFileInfoPtr& file,
                                                                 Completion completion) {
  // queueCreationOfStoredFile dereferences the asset spec, so a file without one stops here, with
  // the message for a missing file.
  if (!file || !file->vrcAssetSpec()) {
    options_.present_alert("", KNString::IDS_CREATE_FAILED_FILE_NOT_FOUND());
    return;
  }
  BeginCreation(std::make_shared<Creation>(Creation{file->name(), std::nullopt, std::nullopt, std::move(completion), file}));
}

void KNDRVConversionRequests::BeginCreation(const std::shared_ptr<Creation>& creation) {
  // A cancel left from the creation before would otherwise end this one without a word.
  dravo_canceled_ = false;
  // Signed in but offline with the file types cached, no display goes up and the user sees only
  // the alert. Offline without them it goes up and CreationGateFailed takes it down. Signed out,
  // it waits until the gate has succeeded.
  if (auth_.isSignedIn() && (auth_.networkReachable() || !manager_.drvRestClient().dravoFileFormatsCached()))
    ShowHUD(creation);
  std::weak_ptr<KNDRVConversionRequests> weak = weak_from_this();
  auth_.executeForServiceOnMainThread(
      kCreateService,
      [weak, creation] {
        if (auto self = weak.lock()) self->CreationGateSucceeded(creation);
      },
      [weak, creation](const platform::Error& error) {
        if (auto self = weak.lock()) self->CreationGateFailed(creation, error);
      });
}

// Reached from the gate or, after a failure, through the auth manager's handler. Waits for the
// service's file types, then queues the creation or says that the type is not supported.
void KNDRVConversionRequests::CreationGateSucceeded(const std::shared_ptr<Creation>& creation) {
  ShowHUD(creation);
  std::weak_ptr<KNDRVConversionRequests> weak = weak_from_this();
  manager_.drvRestClient().getDravoFileFormatsWithCompletion([weak, creation] {
    auto self = weak.lock();
    if (!self) return;
    // Read in the callback because the tap can come while the fetch is running. A cancelled
    // creation gives no alert, entry or completion, but still reaches HideHUD.
    if (!self->dravo_canceled_) {
      // Taken from the last component, so that in /a.b/notes the folder's dot is not read as the
      // start of an extension.
      const std::string extension = pods::pathExtension(pods::lastPathComponent(creation->path));
      if (!self->manager_.drvRestClient().supportsFileExtension(extension)) {
        self->options_.present_alert(KNString::IDS_CREATE_FAILED_UNSUPPORTED_TYPE_TITLE(),
                                     KNString::IDS_CREATE_FAILED_UNSUPPORTED_TYPE());
      } else {
        // A stored file becomes a task and its toast is shown here; a local one becomes a create
        // entry of the outbox, with no toast from this method.
        if (creation->stored) {
          queueCreationOfStoredFile(creation->stored);
          self->manager_.showToast(KNString::IDS_CONVERT_SERVICE_STARTED());
        } else if (const auto outbox = self->Outbox()) {
          outbox->queueFile(std::make_shared<KNServicesOutboxQueueFileInfo>(
              creation->path, creation->asset_id, KNFileTransferTypeCreate, -1,
              KNBookmarkUtils::emptyUserBookmarkString(), false, creation->source));
        }
        // Says that the creation has been handed on, not that the PDF is finished.
        if (creation->completion) creation->completion();
      }
    }
    self->HideHUD();
  });
}

// Makes no sign-in or type check of its own: the file must not be null and must have an asset
// spec. The task goes to the queue that is shared at the time of the call.
void KNDRVConversionRequests::queueCreationOfStoredFile(const app::PKNFileInfoPtr& file) {
  pods::ZFKVRCDravoRequest request;
  // Only the extension changes: "Entwurf März.docx" asks for "Entwurf März.pdf".
  request.set_name(pods::stringByDeletingPathExtension(file->name()) + ".pdf");
  request.set_output_mode(pods::ZFKVRCConversionRequest::outputModeAsset);
  request.set_sendEmailOnError(false);
  request.set_asset(pods::ZFKVRCAssetSpec(*file->vrcAssetSpec()));
  request.set_destinationFolderId(file->vrcParentFolderURI());
  request.set_synchronous(true);
  request.set_outputType(pods::ZFKVRCConversionRequest::outputModeAsset);
  if (const auto queue = KNOutboxQueue::shared()) queue->queueTask(std::make_shared<KNOutboxDRVTask>(file, request));
}

// Sorts the failure in the same order as the export's gate, but a creation has no sheet, so a
// network failure is told in an alert.
void KNDRVConversionRequests::CreationGateFailed(const std::shared_ptr<Creation>& creation,
                                                 const platform::Error& error) {
  if (KNOutboxTaskBase::errorIsTrainsientNetworkFailure(error)) {
    // A user who has cancelled is not told of the failure as well. The flag counts only if a
    // display was asked for, since the tap on it is what sets the flag.
    if (!(creation->hud_shown && dravo_canceled_)) {
      // Offline only by the network monitor's word; online, the service's
      // host is down or refuses, and the user is told which host.
      if (auth_.networkReachable())
        options_.present_alert(KNString::IDS_CREATE_FAILED_STR(), UnreachableMessage());
      else
        options_.present_alert(KNString::IDS_NETWORK_UNAVAILABLE_ERROR(), KNString::IDS_CREATE_SERVICE_OFFLINE());
    }
  } else if (pods::IsNotSetUpError(error)) {
    options_.present_alert("", pods::localizedDescription(error));
  } else {
    std::weak_ptr<KNDRVConversionRequests> weak = weak_from_this();
    // Resumes with the same creation, so its path and completion are kept, and does not run the
    // gate again.
    auth_.handleAuthFailure(
        error, kCreateService,
        [weak, creation] {
          if (auto self = weak.lock()) self->CreationGateSucceeded(creation);
        },
        nullptr);
  }
  HideHUD();
}

std::string KNDRVConversionRequests::UnreachableMessage() {
  const platform::net::UrlComponents master = platform::net::ParseUrl(manager_.drvRestClient().masterURL());
  const std::string host = master.port.empty() ? master.host : master.host + ":" + master.port;
  return app::replacingTokens(KNString::IDS_CREATE_SERVICE_UNREACHABLE(), {{"$HOST$", host}});
}

void KNDRVConversionRequests::ShowHUD(const std::shared_ptr<Creation>& creation) {
  if (creation->hud_shown) return;
  creation->hud_shown = true;
  platform::ui::View* parent = PKNModalProgressHUD::fullScreenParentView();
  // With no full-screen parent the creation goes on without a display.
  if (!parent) return;
  auto hud = std::make_shared<PKNModalProgressHUD>(parent);
  parent->AddSubview(hud);
  hud->setLabelText(KNString::IDS_CREATE_SERVICE_PREPARE_STR());
  hud->setDetailsText(KNString::IDS_TAP_TO_CANCEL_STR());
  hud->dimBackground = true;
  // The display is on its parent at once but stays hidden for this first second, so a quick
  // creation ends without a flash.
  hud->graceTime = 1.0;
  auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
  tap->AddTarget<KNDRVConversionRequests>(
      shared_from_this(),
      [](KNDRVConversionRequests& self, platform::ui::GestureRecognizer& recognizer) { self.hudWasCanceled(recognizer); });
  hud->AddGestureRecognizer(tap);
  // Otherwise a hidden display would stay among the parent's subviews and hud() would go on
  // returning it.
  hud->removeFromSuperViewOnHide = true;
  hud->taskInProgress = true;
  hud->show(true);
  // Weak on purpose in effect: the parent owns the display, so hud() turns null once it has been
  // taken off.
  hud_ = hud;
  hud_parent_ = parent->weak_from_this();
}

// Can be called with no display up, since hud_parent_ is then empty. It also runs after a cancel,
// when the tap has hidden the display already.
void KNDRVConversionRequests::HideHUD() {
  if (auto parent = hud_parent_.lock()) PKNModalProgressHUD::hideHUDForView(parent.get(), true);
  hud_parent_.reset();
  hud_.reset();
}

void KNDRVConversionRequests::hudWasCanceled(platform::ui::GestureRecognizer& recognizer) {
  auto* hud = dynamic_cast<PKNModalProgressHUD*>(recognizer.view());
  if (!hud || !hud->superview()) {
    KNWorkflowsLog("Creation: a tap reached the progress display's action from another view");
    return;
  }
  platform::ui::View* parent = hud->superview();
  const platform::ui::Point location = recognizer.LocationIn(parent);
  // The panel's frame is in the display's coordinates and the tap was read in the parent's, so the
  // frame is converted before the two are compared.
  if (!hud->ConvertRectTo(hud->panelFrame(), parent).Contains(location)) return;
  hud->hide(true);
  // This does not stop the running fetch; its callback reads the flag and queues nothing.
  dravo_canceled_ = true;
}

}  // namespace folivo
