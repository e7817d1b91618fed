#include "app/docscreen/kn_opened_file_upload.h"

#include "app/analytics/kn_zfk_analytics.h"
#include "app/cloudfiles/lanthor_pv_file.h"
#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/docscreen/kn_doc_view_manager_reader.h"
#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_file.h"
#include "app/files/kn_file_system_registry.h"
#include "app/strings/kn_string.h"
#include "platform/net/net_error.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/ims/quendal_ux_auth_manager.h"
#include "pods/networking/zfk_service_error.h"
#include "services/cloud/sv_lanthor_file_metadata.h"
#include "services/cloud/sv_services_constants.h"
#include "services/workflows/kn_services_manager.h"
#include "services/workflows/pkn_progress_hud.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pkn_user_bookmark_manager.h"
#include "viewer/ui/pkn_toast.h"

namespace folivo {
namespace {

constexpr std::string_view kConnectorToken = "$CONNECTOR_NAME$";

std::string WithConnector(const std::string& text, const std::string& connector) {
  return app::replacingTokens(text, {{kConnectorToken, connector}});
}

std::string UploadErrorMessage(const platform::Error& error, const std::string& connector) {
  if (pods::IsNotSetUpError(error)) return pods::localizedDescription(error);
  if (error.domain() == platform::net::kNetErrorDomain)
    return error.code() == platform::net::kNetTimedOut
               ? app::KNString::IDS_CLOUD_UPLOAD_TIMEOUT()
               : WithConnector(app::KNString::IDS_CLOUD_OFFLINE(), connector);
  // The store's own network failure reads as offline too; a lost sign-in
  // asks for a new one.
  if (error.domain() == SVServicesConstants::servicesNetworkErrorDomain)
    return WithConnector(app::KNString::IDS_CLOUD_OFFLINE(), connector);
  if (error.domain() == SVServicesConstants::servicesErrorDomain &&
      error.code() == SVServicesConstants::servicesErrorCode_authenticationFailure)
    return app::KNString::IDS_SIGN_IN_EXPIRED_MESSAGE();
  return app::KNString::IDS_CLOUD_UPLOAD_ERROR();
}

void TellUploadFailed(const std::optional<platform::Error>& error, const std::string& connector) {
  if (error && app::isUserCancelled(*error)) return;
  presentAlertWithTitle(app::KNString::IDS_CLOUD_UPLOAD_ERROR_TITLE(),
                        error ? UploadErrorMessage(*error, connector) : app::KNString::IDS_CLOUD_UPLOAD_ERROR());
}

void TellRenamed(const std::string& connector, const std::string& name) {
  const std::string text =
      app::formatWithTokens(app::KNString::IDS_CLOUD_UPLOAD_DUPLICATE_ERROR(), {{kConnectorToken, connector}}, name);
  if (auto toast = PKNToast::initWithText(text)) toast->show();
}

// The upload went through: the user is told where the file now is.
void TellUploaded(const std::string& connector, const std::string& name) {
  const std::string text = app::replacingTokens(app::KNString::IDS_CLOUD_UPLOADED_STR(),
                                                {{kConnectorToken, connector}, {"$FILE_NAME$", name}});
  if (auto toast = PKNToast::initWithText(text)) toast->show();
}

// The loader is the document screen's and goes with it: an upload that
// ends after the screen closed swaps nothing.
bool StillOpen(const KNDocLoaderManager* loader) {
  for (const PKNDocLoaderManagerReader* live : PKNDocLoaderManagerReader::liveList())
    if (live == loader) return true;
  return false;
}

}  // namespace

std::vector<std::shared_ptr<app::KNFileSystemProtocol>> uploadDestinationsForPVFile(
    const std::shared_ptr<PVFile>& file) {
  std::vector<std::shared_ptr<app::KNFileSystemProtocol>> destinations;
  const app::PKNFileInfoPtr info = app::KNFile::fileInfoFromPVFile(file.get());
  if (!info) return destinations;
  for (const auto& instance : app::KNFileSystemRegistry::shared().fileSystemInstances())
    if (instance && instance->supportsUploading() && info->canUploadToFileSystem(*instance))
      destinations.push_back(instance);
  return destinations;
}

// The store's upload runs through the services' workflow; the document
// then goes on with the store's copy.
static void uploadOpenedFileToCloudStore(const app::PKNFileInfoPtr& info, const std::string& connector,
                                         const std::shared_ptr<PVFile>& file, std::int64_t page_index,
                                         KNDocLoaderManager* loader, KNOpenedFileUploadCompletion completion) {
  const std::shared_ptr<KNServicesManager> services = KNServicesManager::shared();
  if (!services) {
    TellUploadFailed(app::errorForUnsupportedFeature(), connector);
    if (completion) completion(false, nullptr);
    return;
  }
  const std::string path = info->path();
  const std::string original_name = info->name();
  services->initiateUploadWorkflowForOpenedFile(
      path, lanthorAssetIDForPVFile(file.get()), std::string(SVLanthorFileMetadataConstants::sourceNative),
      page_index, app::FileOpenUtils::shared().userBookmarksJSONStringForFile(path),
      [connector, original_name, loader, completion](const std::string& asset_id, const std::string& uploaded) {
        // The store's copy as a file of the store, from what is on disk.
        const auto copy = app::PKNLanthorFileInfo::uploadedCopy(asset_id, uploaded);
        const std::shared_ptr<PVFile> bridge = app::KNFile::create(copy);
        if (loader && StillOpen(loader)) loader->swapFilePath(bridge);
        app::KNFile::addToRecents(bridge.get());
        if (copy->name() != original_name) TellRenamed(connector, copy->name());
        else TellUploaded(connector, copy->name());
        if (completion) completion(true, &bridge);
      },
      [connector, completion](const platform::Error& error) {
        TellUploadFailed(error, connector);
        if (completion) completion(false, nullptr);
      });
}

void uploadOpenedFileToFileSystem(const std::shared_ptr<PVFile>& file,
                                  const std::shared_ptr<app::KNFileSystemProtocol>& fileSystem,
                                  KNDocLoaderManager* loader,
                                  KNOpenedFileUploadCompletion completion) {
  const auto fail = [&completion] {
    if (completion) completion(false, nullptr);
  };
  // The page read and the bookmarks, before the save.
  KNDocument* document = loader ? loader->getDocument() : nullptr;
  KNDocViewManager* view_manager = document ? document->getViewManager() : nullptr;
  std::int64_t page_index = -2;
  if (view_manager) {
    page_index = view_manager->getCurrentPageIndex();
    if (const auto* reader = dynamic_cast<const KNDocViewManagerReader*>(view_manager))
      if (const auto& bookmarks = reader->userBookmarkManager()) bookmarks->commitBookmarks();
  }
  const app::PKNFileInfoPtr info = app::KNFile::fileInfoFromPVFile(file.get());
  if (!info || !fileSystem || !info->canUploadToFileSystem(*fileSystem)) return fail();
  if (loader) loader->saveDocument(false);
  if (fileSystem->manager() &&
      fileSystem->manager()->fileSystemId() == app::KNZFKAnalytics::kLanthorFileSystemId)
    return uploadOpenedFileToCloudStore(info, fileSystem->displayName(), file, page_index, loader,
                                        std::move(completion));

  const std::string connector = fileSystem->displayName();
  const std::shared_ptr<PKNProgressHUD> hud = PKNProgressHUD::initWithText(
      WithConnector(app::KNString::IDS_CLOUD_UPLOADING_STR(), connector));
  const std::weak_ptr<PKNProgressHUD> weak_hud = hud;
  fileSystem->uploadFileInfo(
      info,
      [hud, connector, loader, completion](const app::PKNFileInfoPtr& uploaded, bool renamed,
                                           const std::optional<platform::Error>& error) {
        if (hud) hud->close();
        if (error || !uploaded) {
          TellUploadFailed(error, connector);
          if (completion) completion(false, nullptr);
          return;
        }
        const std::shared_ptr<PVFile> bridge = app::KNFile::create(uploaded);
        if (loader && StillOpen(loader)) loader->swapFilePath(bridge);
        app::KNFile::addToRecents(bridge.get());
        if (renamed) TellRenamed(connector, uploaded->name());
        else TellUploaded(connector, uploaded->name());
        if (completion) completion(true, &bridge);
      },
      [weak_hud](const std::shared_ptr<app::KNProgress>& progress) {
        if (const auto shown = weak_hud.lock()) shown->setProgress(progress);
      });
}

}  // namespace folivo
