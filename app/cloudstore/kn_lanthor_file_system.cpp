#include "app/cloudstore/kn_lanthor_file_system.h"

#include <map>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/browser/kn_connector_labels.h"
#include "app/browser/kn_file_browser_source_constants.h"
#include "app/browser/kn_file_browser_view_controller.h"
#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/cloudfiles/pkn_lanthor_folder_contents.h"
#include "app/cloudstore/kn_lanthor_file_system_manager.h"
#include "app/cloudstore/pkn_lanthor_file_list_view_controller.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "pods/building-blocks/prefs.h"
#include "pods/emm/emm_application.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_lanthor_connector_ui_cache.h"
#include "services/cloud/sv_lanthor_file_metadata.h"
#include "services/cloud/sv_services_manager.h"
#include "services/workflows/kn_services_manager.h"
#include "viewer/ui/pkn_toast.h"

namespace app {

namespace {

using platform::settings::Dictionary;

// The connectors' labels as the service last described them, by key: a
// later start names its rows before the service answers again.
const pods::BBPref<pods::PrefKind::kDictionary> lanthorConnectorLabels{"lanthorConnectorLabels"};

std::string KeptLabel(const std::string& connector) {
  const auto labels = lanthorConnectorLabels.get();
  if (!labels) return {};
  const auto it = labels->find(connector);
  return it != labels->end() && it->second.string() ? *it->second.string() : std::string();
}

void KeepLabel(const std::string& connector, const std::string& label) {
  Dictionary labels = lanthorConnectorLabels.get().value_or(Dictionary{});
  const auto it = labels.find(connector);
  if (it != labels.end() && it->second.string() && *it->second.string() == label) return;
  labels[connector] = label;
  lanthorConnectorLabels.set(labels);
}

Dictionary StoreRecord() {
  return Dictionary{{KNLanthorConnectorKeys::Id, "root"},
                    {KNLanthorConnectorKeys::name, KNLanthorConnectorKeys::nameNative},
                    {KNLanthorConnectorKeys::label, KNString::IDS_ZEFIRA_SHORT_LABEL()}};
}

}  // namespace

std::string KNLanthorFileSystem::recordString(const Dictionary& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->second.string() ? *it->second.string() : std::string();
}

std::shared_ptr<KNLanthorFileSystem> KNLanthorFileSystem::make(KNLanthorFileSystemManager* manager,
                                                               std::optional<Dictionary> connector_info,
                                                               std::shared_ptr<KNRecentFilesHandlerProtocol> recents) {
  auto source = std::make_shared<KNLanthorFileSystem>(manager, std::move(connector_info), std::move(recents));
  source->observe();
  // Once the launch has installed the services (a source is made while
  // the back ends register).
  platform::dispatch::MainLoop::Main().Post(
      [weak = std::weak_ptr<KNLanthorFileSystem>(source)] {
        if (const auto made = weak.lock()) made->fetchLabel();
      },
      "connector label asked");
  return source;
}

KNLanthorFileSystem::KNLanthorFileSystem(KNLanthorFileSystemManager* manager, std::optional<Dictionary> connector_info,
                                         std::shared_ptr<KNRecentFilesHandlerProtocol> recents)
    : manager_(manager), connector_info_(connector_info ? std::move(*connector_info) : StoreRecord()),
      recents_(std::move(recents)) {
  unique_id_ = KNLanthorFileSystemManager::fileSystemUniqueIdForConnector(connectorName());
  labelled_by_record_ = !recordString(connector_info_, KNLanthorConnectorKeys::label).empty();
  if (!labelled_by_record_)
    if (const std::string kept = KeptLabel(connectorName()); !kept.empty())
      connector_info_[KNLanthorConnectorKeys::label] = kept;
  localized_name_ = rowName();
}

std::string KNLanthorFileSystem::rowName() const {
  // A connector is another service reached through the store: its row
  // says so, or it reads as the service's own source (a linked Dropbox
  // account's row is "Dropbox" too).
  if (connectorName() == KNLanthorConnectorKeys::nameNative) return displayName();
  return replacingTokens(KNString::IDS_CONNECTOR_THROUGH_STORE(), {{"$CONNECTOR_NAME$", displayName()}});
}

void KNLanthorFileSystem::observe() {
  auto& center = platform::dispatch::NotificationCenter::Default();
  auto self = shared_from_this();
  signed_out_ = center.AddObserver<KNLanthorFileSystem>(
      self, folivo::SVServicesAuthManagerConstants::notificationVDZSignedOut(), nullptr, nullptr,
      [](KNLanthorFileSystem& source, const platform::dispatch::Notification&) { source.postRemoved(); });
  // The store's own source stays through a sign-out: a later one is news again.
  signed_in_ = center.AddObserver<KNLanthorFileSystem>(
      self, folivo::SVServicesAuthManagerConstants::notificationVDZSignedIn(), nullptr, nullptr,
      [](KNLanthorFileSystem& source, const platform::dispatch::Notification&) { source.removal_announced_ = false; });
  // The first time the services are ready after the source was made.
  api_ready_observer_ = center.AddObserver<KNLanthorFileSystem>(
      self, folivo::SVServicesManagerConstants::notificationAPIReady(), nullptr, nullptr,
      [](KNLanthorFileSystem& source, const platform::dispatch::Notification&) {
        source.api_ready_ = true;
        source.fetchLabel();
      });
  // A folder that could be listed neither from the service nor from the
  // cache: the toast shows once, from the source the user is looking at.
  offline_ = center.AddObserver<KNLanthorFileSystem>(
      self, KNLanthorFileSystemManager::notificationLanthorOfflineAndNoCache(), nullptr, nullptr,
      [](KNLanthorFileSystem& source, const platform::dispatch::Notification& note) {
        const auto browser = KNFileBrowserViewController::shared();
        if (!browser || browser->activeSource().get() != static_cast<KNFileBrowserSourceProtocol*>(&source)) return;
        if (const std::string* not_set_up = note.Info<std::string>(PKNLanthorFileInfoConstants::userInfoNotSetUp)) {
          folivo::PKNToast::initWithText(*not_set_up)->show();
          return;
        }
        const std::string* connector = note.Info<std::string>(PKNLanthorFileInfoConstants::userInfoSource);
        std::optional<std::string> name;
        if (connector && *connector != KNLanthorConnectorKeys::nameNative) name = *connector;
        folivo::PKNToast::initWithText(stringReplacingLabelForConnector(KNString::IDS_CLOUD_OFFLINE(), name))->show();
      });
}

void KNLanthorFileSystem::fetchLabel() {
  // The store's own source has its name; a connector's record names it
  // only by its key, and the service describes how it is shown.
  if (connectorName() == KNLanthorConnectorKeys::nameNative || labelled_by_record_) return;
  const std::weak_ptr<KNLanthorFileSystem> weak = weak_from_this();
  const auto labelled = [weak](const std::shared_ptr<const folivo::SVLanthorConnectorUIData>& data) {
    if (!data || !data->label || data->label->empty()) return;
    platform::dispatch::MainLoop::Main().Post(
        [weak, label = *data->label] {
          const auto source = weak.lock();
          if (!source) return;
          source->connector_info_[KNLanthorConnectorKeys::label] = label;
          source->localized_name_ = source->rowName();
          KeepLabel(source->connectorName(), label);
        },
        "connector labelled");
  };
  // Unanswered, the connector keeps its key as its name until the services
  // are ready again.
  folivo::KNLanthorConnectorUICache::shared().fetchConnectorUIDataForName(
      connectorName(), labelled, [](long, const folivo::SVRestDetail&, const std::optional<platform::Error>&) {});
}

std::string KNLanthorFileSystem::connectorName() const {
  const std::string name = recordString(connector_info_, KNLanthorConnectorKeys::name);
  return name.empty() ? KNLanthorConnectorKeys::nameNative : name;
}

KNFileSystemManagerProtocol* KNLanthorFileSystem::manager() const { return manager_; }

std::string KNLanthorFileSystem::displayName() const {
  const std::string label = recordString(connector_info_, KNLanthorConnectorKeys::label);
  return label.empty() ? connectorName() : label;
}

bool KNLanthorFileSystem::supportsUploading() const {
  return connectorName() == KNLanthorConnectorKeys::nameNative;
}

void KNLanthorFileSystem::uploadFileInfo(const PKNFileInfoPtr& info, UploadCompletion completion, KNProgressBlock) {
  const auto services = folivo::KNServicesManager::shared();
  if (!info || !supportsUploading() || !services) {
    if (completion) completion(nullptr, false, errorForUnsupportedFeature());
    return;
  }
  // A file of the store goes up as a new version of its asset, any other
  // as a new asset of the top folder; the workflow's busy display follows
  // the transfer.
  const auto* cloud = dynamic_cast<const PKNLanthorFileInfo*>(info.get());
  const std::optional<std::string> asset_id =
      cloud && !cloud->assetID().empty() ? std::optional<std::string>(cloud->assetID()) : std::nullopt;
  const std::string original_name = info->name();
  services->initiateUploadWorkflowForOpenedFile(
      info->path(), asset_id, std::string(folivo::SVLanthorFileMetadataConstants::sourceNative), -1,
      FileOpenUtils::shared().userBookmarksJSONStringForFile(info->path()),
      [completion, original_name](const std::string& id, const std::string& uploaded) {
        const auto copy = PKNLanthorFileInfo::uploadedCopy(id, uploaded);
        if (completion) completion(copy, copy->name() != original_name, std::nullopt);
      },
      [completion](const platform::Error& error) {
        if (completion) completion(nullptr, false, error);
      });
}

void KNLanthorFileSystem::validateFiles(const std::vector<PKNFileInfoPtr>& files,
                                        std::function<void(const std::vector<PKNFileInfoPtr>&)> remove_invalid_files) {
  if (!api_ready_ || !manager_) return;
  auto by_id = std::make_shared<std::map<std::string, PKNFileInfoPtr>>();
  for (const auto& file : files)
    if (const auto* cloud = dynamic_cast<const PKNLanthorFileInfo*>(file.get()))
      (*by_id)[cloud->assetID()] = file;
  std::vector<std::string> ids;
  for (const auto& [id, file] : *by_id) ids.push_back(id);
  manager_->getMetadataForAssetIDs(ids, [by_id, remove_invalid_files](const platform::settings::Array& found) {
    for (const auto& item : found)
      if (const auto* record = item.dictionary()) by_id->erase(recordString(**record, "id"));
    std::vector<PKNFileInfoPtr> invalid;
    for (const auto& [id, file] : *by_id) invalid.push_back(file);
    if (remove_invalid_files) remove_invalid_files(invalid);
  });
}

bool KNLanthorFileSystem::supportsService(KNFileServiceType service, std::optional<std::string>* unsupported_reason) const {
  if (unsupported_reason) *unsupported_reason = std::nullopt;
  if (service != KNFileServiceTypeOlvex && service != KNFileServiceTypeDravo) return false;
  const auto feature = std::dynamic_pointer_cast<KNEMMFeatureTrevix>(pods::EMMApplication::shared().feature());
  if (!feature) return false;
  return service == KNFileServiceTypeOlvex ? feature->olvexIsEnabled() : feature->dravoIsEnabled();
}

std::string KNLanthorFileSystem::analyticsFileListType() const {
  return replacingTokens(KNZFKAnalytics::DOCUMENT_SOURCE_CONNECTOR(), {{"$NAME$", connectorName()}});
}

std::shared_ptr<platform::ui::ViewController> KNLanthorFileSystem::fileListViewController() {
  if (!file_list_view_controller_) {
    auto list = PKNLanthorFileListViewController::make(PKNLanthorFileListViewController::rootFolderForConnectorInfo(connector_info_));
    // Its source button reads as its row did.
    if (connectorName() != KNLanthorConnectorKeys::nameNative) list->setSwitcherLabel(name());
    file_list_view_controller_ = list;
  }
  return file_list_view_controller_;
}

void KNLanthorFileSystem::sendAnalyticsEvent() {
  KNZFKAnalytics::Track(
      replacingTokens(KNZFKAnalytics::MY_DOCUMENTS_SOURCE_SELECTED_CONNECTOR(), {{"$NAME$", connectorName()}}));
}

void KNLanthorFileSystem::wasChosenFromView(platform::ui::View*, std::function<void()> activate) {
  if (!manager_ || !activate) return;
  if (manager_->signedIn()) {
    activate();
    return;
  }
  manager_->presentSignIn(std::move(activate));
}

bool KNLanthorFileSystem::mayBeShownAtStart() const {
  // A connector's list stands on the service's answers (its record came
  // from the last run): before they come it has no screen to show.
  return manager_ && manager_->signedIn() && (connectorName() == KNLanthorConnectorKeys::nameNative || api_ready_);
}

void KNLanthorFileSystem::postRemoved() {
  // Signing out drops the source (its own notice) and then the emptied
  // connector list drops it again: the browser hears it once.
  if (removal_announced_) return;
  removal_announced_ = true;
  auto& center = platform::dispatch::NotificationCenter::Default();
  center.Post(KNFileBrowserSourceConstants::notificationSourceRemoved(), static_cast<KNFileBrowserSourceProtocol*>(this));
  center.Post(KNFileSystemProtocolConstants::notificationFileSystemRemoved, static_cast<KNFileSystemProtocol*>(this));
}

}  // namespace app
