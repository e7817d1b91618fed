/*
 * Supplies the app's own answers to what the viewer asks of its application object: view mode,
 * working folders, read-only files, mailing and the signature keeper. The read-only paths live in
 * one process-wide set behind a mutex, apart from the object, so treatAsReadOnly can be called
 * before a PKNAppReader exists. Paths are resolved both when stored and when looked up, which is
 * what lets a link match its target. Mailing passes the managed configuration's check first, then
 * saves the document, then hands its path to the mail.
 */
#include "app/docscreen/pkn_app_reader.h"

#include <filesystem>
#include <mutex>
#include <set>

#include "app/docscreen/kn_signature_sync.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "pods/emm/emm_application.h"
#include "pods/emm/emm_support.h"
#include "pods/emm/ui/emm_ui.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/ui/pkn_mail_share.h"

namespace folivo {

bool sharingAllowedByManagedConfiguration() {
  const auto feature = std::dynamic_pointer_cast<app::KNEMMFeatureTrevix>(pods::EMMApplication::shared().feature());
  // The cast gives null both for no feature and for one of another type, and either way sharing is
  // allowed; only a KNEMMFeatureTrevix can refuse it.
  return !feature || feature->applicationSharingIsEnabled();
}

namespace {

struct ReadOnlyPaths {
  std::mutex mutex;
  std::set<std::string> paths;
};

ReadOnlyPaths& ReadOnly() {
  // Made at the first use and never freed, so a thread still running while the process exits finds
  // the set and its mutex intact.
  static auto* paths = new ReadOnlyPaths;
  return *paths;
}

// The path with its links followed, where it exists.
std::string Resolved(const std::string& path) {
  std::error_code error;
  // The weak form also accepts a path whose last parts do not exist yet. On an error the path is
  // kept as given, so it still matches itself when spelled the same way.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  return error ? path : resolved.string();
}

}  // namespace

void PKNAppReader::treatAsReadOnly(const std::string& path) {
  if (path.empty()) return;
  // Resolved before the lock is taken, so the disk is not touched while other threads wait.
  const std::string resolved = Resolved(path);
  ReadOnlyPaths& read_only = ReadOnly();
  std::lock_guard lock(read_only.mutex);
  read_only.paths.insert(resolved);
}

bool PKNAppReader::isReadOnlyPath(const std::string& path) {
  ReadOnlyPaths& read_only = ReadOnly();
  {
    std::lock_guard lock(read_only.mutex);
    // Runs without read-only files end here and spare a disk lookup for each question. The lock is
    // dropped before resolving and taken again for the search; nothing here removes a path, so the
    // set can only have grown in between.
    if (read_only.paths.empty() || path.empty()) return false;
  }
  const std::string resolved = Resolved(path);
  std::lock_guard lock(read_only.mutex);
  return read_only.paths.count(resolved) > 0;
}

PKNAppReader::PKNAppReader(bool gpu_rendering, std::shared_ptr<pods::ZFKAnalytics> analytics,
                           std::optional<platform::files::ResourceBundle> bundle)
    : PKNApp(bundle ? std::move(*bundle) : platform::files::ResourceBundle(platform::files::ResourcesFolder()),
             std::move(analytics), gpu_rendering) {
  if (checkFirstLaunchAfterUpdate()) app::KNShellServices::shared().handleFirstLaunchAfterUpdate();
}

PKNAppReader::~PKNAppReader() = default;

std::shared_ptr<app::KNSignatureSync> PKNAppReader::getSignatureSync() {
  // Made without a lock, so first calls must not come from two threads at once. Later calls share
  // the same keeper.
  if (!signature_sync_) signature_sync_ = app::KNSignatureSync::Make();
  return signature_sync_;
}

std::shared_ptr<app::KNSignatureSync> PKNAppReader::getSharedSignatureSync() {
  // Asked before KNApp::Get, which is used only once an application object is registered.
  if (!KNApp::IsRegistered()) return nullptr;
  auto* reader = dynamic_cast<PKNAppReader*>(&KNApp::Get());
  return reader ? reader->getSignatureSync() : nullptr;
}

PDFViewMode PKNAppReader::getPDFViewMode() {
  // Overrides the answer only and writes no preference, so the reader's own mode is back as soon
  // as the screen reader stops.
  if (platform::ui::Application::Shared().screen_reader_running()) return PDFViewMode::SinglePage;
  return PKNApp::getPDFViewMode();
}

std::string PKNAppReader::getAttachmentsDownloadDirectory() {
  // The cache folder, on disk: the runtime folder is memory on a desktop,
  // and an attachment may be hundreds of megabytes. A start empties it.
  const std::string caches = platform::files::CachesFolder();
  if (caches.empty()) return {};
  return (std::filesystem::path(caches) / app::PKNAppDelegateConstants::attachmentsDownloadSubDir()).string();
}

std::string PKNAppReader::getOptimisedPDFsDirectory() {
  return app::FileOpenUtils::shared().tempDirectoryForOptimisedPDFs();
}

void PKNAppReader::emailFile(KNDocument* document, const nq::String& mailto) {
  if (!document || !document->getViewManager()) return;
  if (!sharingAllowedByManagedConfiguration()) {
    if (platform::ui::ViewController* from = pods::frontmostParentForPresentingViewController())
      pods::EMMUI::presentEMMErrorFromViewController(
          *from, pods::errorWithEMMNotPermittedWhenPerformingAction(app::KNString::IDS_EMM_ALERT_ACTION_EMAIL(),
                                                                   pods::EMMFeature::applicationSharingFeature));
    return;
  }
  KNDocLoaderManager* loader = document->getLoaderManager();
  if (!loader || !loader->getFile()) return;
  // The mail takes the file as it is on disk: what the user changed (a
  // form filled before its mail submit) is written first, else the mail
  // would carry the document without it.
  loader->saveDocument(false);
  const std::string path(loader->getFile()->getFilePath().view());
  PKNMailShare::shared().emailFileAtURL(path, std::filesystem::path(path).filename().string(),
                                        std::string(mailto.view()));
}

}  // namespace folivo
