#include "app/docscreen/kn_opened_file_upload.h"

#include "app/analytics/kn_zfk_analytics.h"
#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/files/kn_file.h"
#include "app/files/kn_file_system_registry.h"
#include "app/strings/kn_string.h"
#include "platform/net/net_error.h"
#include "services/workflows/pkn_progress_hud.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pkn_toast.h"

namespace folivo {
namespace {

constexpr std::string_view kConnectorToken = "$CONNECTOR_NAME$";

std::string WithConnector(const std::string& text, const std::string& connector) {
  return app::replacingTokens(text, {{kConnectorToken, connector}});
}

std::string UploadErrorMessage(const platform::Error& error, const std::string& connector) {
  if (error.domain() == platform::net::kNetErrorDomain)
    return error.code() == platform::net::kNetTimedOut
               ? app::KNString::IDS_CLOUD_UPLOAD_TIMEOUT()
               : WithConnector(app::KNString::IDS_CLOUD_OFFLINE(), connector);
  return app::KNString::IDS_CLOUD_UPLOAD_ERROR();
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

void uploadOpenedFileToFileSystem(const std::shared_ptr<PVFile>& file,
                                  const std::shared_ptr<app::KNFileSystemProtocol>& fileSystem,
                                  KNDocLoaderManager* loader,
                                  KNOpenedFileUploadCompletion completion) {
  const auto fail = [&completion] {
    if (completion) completion(false, nullptr);
  };
  const app::PKNFileInfoPtr info = app::KNFile::fileInfoFromPVFile(file.get());
  if (!info || !fileSystem || !info->canUploadToFileSystem(*fileSystem)) return fail();
  if (loader) loader->saveDocument(false);
  // The cloud store's upload goes through its services workflow, which the
  // desktop has not got: the upload is refused, nothing is shown.
  if (fileSystem->manager() &&
      fileSystem->manager()->fileSystemId() == app::KNZFKAnalytics::kLanthorFileSystemId)
    return fail();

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
          if (!error || !app::isUserCancelled(*error))
            presentAlertWithTitle(app::KNString::IDS_CLOUD_UPLOAD_ERROR_TITLE(),
                                  error ? UploadErrorMessage(*error, connector)
                                        : app::KNString::IDS_CLOUD_UPLOAD_ERROR());
          if (completion) completion(false, nullptr);
          return;
        }
        const std::shared_ptr<PVFile> bridge = app::KNFile::create(uploaded);
        if (loader && StillOpen(loader)) loader->swapFilePath(bridge);
        app::KNFile::addToRecents(bridge.get());
        if (renamed) {
          const std::string text =
              app::formatWithTokens(app::KNString::IDS_CLOUD_UPLOAD_DUPLICATE_ERROR(),
                                    {{kConnectorToken, connector}}, uploaded->name());
          if (auto toast = PKNToast::initWithText(text)) toast->show();
        }
        if (completion) completion(true, &bridge);
      },
      [weak_hud](const std::shared_ptr<app::KNProgress>& progress) {
        if (const auto shown = weak_hud.lock()) shown->setProgress(progress);
      });
}

}  // namespace folivo
