#include "services/workflows/kn_outbox_vrc_conversion_task.h"

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/files/kn_file_system_registry.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "services/cloud/kn_vrc.h"
#include "services/cloud/sv_services_manager.h"
#include "services/workflows/kn_drv_services_manager.h"
#include "services/workflows/kn_vrc_third_party_authenticating.h"
#include "viewer/ui/pkn_toast.h"

namespace folivo {

namespace {

pods::ZFKVRC* g_conversion_client = nullptr;

std::function<void(const std::string&)>& Announcer() {
  static std::function<void(const std::string&)> announce;
  return announce;
}

constexpr const char* kResultNameKey = "resultName";
constexpr const char* kStoreFolderKey = "resultStoreFolder";

// Where the answer put the result when not in the folder the request named:
// the store's folder it names (the store's root when it names none). None
// when the result is in the folder asked for.
std::optional<std::string> StoreFolderOf(const pods::ZFKVRCAssetInfo& result,
                                         const platform::settings::Dictionary& request) {
  const std::optional<std::string> asked = pods::ZFKVRCConversionRequest(request).destinationFolderId();
  const std::optional<pods::ZFKVRCAssetSpec> asset = result.asset();
  const std::optional<std::string> at = asset ? asset->source() : std::nullopt;
  if (asked && !asked->empty() && at && at->rfind(*asked, 0) == 0) return std::nullopt;
  const std::optional<std::string> parent = result.parent_id();
  return parent && !parent->empty() ? *parent : std::string(SVServicesManagerConstants::lanthorPlaceholderRootID);
}

}  // namespace

void KNOutboxVRCConversionTask::setAnnouncer(std::function<void(const std::string& text)> announce) {
  Announcer() = std::move(announce);
}

void KNOutboxVRCConversionTask::setConversionClient(pods::ZFKVRC* client) { g_conversion_client = client; }

pods::ZFKVRC& KNOutboxVRCConversionTask::conversionClient() {
  return g_conversion_client ? *g_conversion_client : KNVRC::shared();
}

KNOutboxVRCConversionTask::KNOutboxVRCConversionTask()
    : KNOutboxTaskBase(KNOutboxTaskConstants::taskCategoryConversion()) {}

KNOutboxVRCConversionTask::KNOutboxVRCConversionTask(app::PKNFileInfoPtr file_info,
                                                     platform::settings::Dictionary request)
    : KNOutboxTaskBase(std::move(file_info), KNOutboxTaskConstants::taskCategoryConversion(),
                       KNOutboxTaskStatusPending),
      request_(std::move(request)) {
  setExclusive(true);
}

void KNOutboxVRCConversionTask::executeTaskWithProgressMonitor(app::KNProgressBlock monitor) {
  app::KNProgressBlock handout = beginRun(std::move(monitor));
  const std::uint64_t run = ++run_;
  std::weak_ptr<KNOutboxVRCConversionTask> weak =
      std::static_pointer_cast<KNOutboxVRCConversionTask>(shared_from_this());
  auto progress = std::make_shared<app::KNProgress>();
  progress->setTotalUnitCount(1);
  if (handout) handout(progress);
  // The user's cancel ends the run at once; the job's own late answer is
  // then dropped.
  progress->setCancellationHandler([weak, run] {
    auto task = weak.lock();
    if (!task || task->run_ != run) return;
    task->Finish(run, app::errorForUserCancelled());
  });
  if (run_ != run) return;

  const auto file_system = app::KNFileSystemRegistry::shared().fileSystemByUniqueId(fileSystemUniqueId());
  auto* source = dynamic_cast<KNVRCThirdPartyAuthenticating*>(file_system.get());
  if (!source) {
    Post(run, std::nullopt);
    return;
  }
  source->fetchVRCThirdPartyAuthenticationWithCompletion(
      [weak, run, file_system](const std::optional<platform::Error>& error,
                               const std::optional<pods::ZFKVRCThirdPartyAuthentication>& authentication) {
        auto task = weak.lock();
        if (!task || task->run_ != run) return;
        if (error || !authentication) {
          task->Finish(run, error.value_or(app::errorForUnsupportedFeature()));
          return;
        }
        task->Post(run, authentication);
      });
}

void KNOutboxVRCConversionTask::Post(std::uint64_t run,
                                     const std::optional<pods::ZFKVRCThirdPartyAuthentication>& third_party) {
  std::weak_ptr<KNOutboxVRCConversionTask> weak =
      std::static_pointer_cast<KNOutboxVRCConversionTask>(shared_from_this());
  job_ = post(conversionClient(), third_party,
              [weak, run](const std::optional<pods::ZFKVRCConversionResponse>& response,
                          const std::optional<platform::Error>& error) {
                auto task = weak.lock();
                if (!task || task->run_ != run) return;
                if (error) {
                  task->Finish(run, *error);
                } else if (!response) {
                  task->Finish(run, app::errorForUnsupportedFeature());
                } else {
                  const std::vector<pods::ZFKVRCAssetInfo> assets = response->assets();
                  std::optional<std::string> name = assets.empty() ? std::nullopt : assets.front().name();
                  if (!name || name->empty()) name = pods::ZFKVRCConversionRequest(task->request_).name();
                  task->result_name_ = name;
                  task->store_folder_ = assets.empty() ? std::nullopt : StoreFolderOf(assets.front(), task->request_);
                  task->Finish(run, std::nullopt);
                  if (task->taskStatus() == KNOutboxTaskStatusCompleted) task->Announce();
                }
              });
}

void KNOutboxVRCConversionTask::Finish(std::uint64_t run, const std::optional<platform::Error>& error) {
  if (run_ != run) return;
  ++run_;  // later answers of this run are stale
  if (std::shared_ptr<pods::ZFKDEXRequest> job = std::move(job_)) {
    if (error && app::isUserCancelled(*error)) job->cancel();
  }
  finishWithError(error);
}

std::string KNOutboxVRCConversionTask::CompletedText() const {
  const std::string where = store_folder_ ? app::PKNLanthorFileInfo::fileSystemUniqueIdForConnector(std::nullopt)
                                          : fileSystemUniqueId();
  const auto file_system = app::KNFileSystemRegistry::shared().fileSystemByUniqueId(where);
  const std::string name = file_system ? file_system->displayName()
                           : store_folder_ ? app::KNString::IDS_ZEFIRA_SHORT_LABEL()
                                           : std::string();
  return app::replacingTokens(completedText(), {{"$NEW_FILENAME$", result_name_.value_or("")},
                                                {"$CONNECTOR_NAME$", name}});
}

void KNOutboxVRCConversionTask::Announce() {
  const std::string text = CompletedText();
  if (Announcer()) {
    Announcer()(text);
  } else {
    PKNToast::dismissActiveToastsPassingTest([](const PKNToast& toast, std::size_t, bool&) {
      return toast.text() == app::KNString::IDS_CONVERT_SERVICE_STARTED() ||
             toast.text() == app::KNString::IDS_MULTIPLE_CONVERT_SERVICE_STARTED();
    });
    PKNToast::initWithText(text)->show();
  }
  platform::dispatch::Notification::UserInfo info;
  if (store_folder_) {
    // The store's lists of that folder show it (its root's list knows the
    // root by the placeholder).
    std::vector<std::string> ids{*store_folder_};
    const auto store = SVServicesManager::shared();
    if (store && store->rootID() == *store_folder_) ids.push_back(SVServicesManagerConstants::lanthorPlaceholderRootID);
    info[KNDRVServicesManagerConstants::userInfoFolderIDs] = std::move(ids);
    platform::dispatch::NotificationCenter::Default().Post(
        KNDRVServicesManagerConstants::notificationConversionResultLanded(), nullptr, std::move(info));
    return;
  }
  info[KNOutboxVRCConversionTaskConstants::userInfoFileSystemID] = fileSystemUniqueId();
  if (const std::optional<std::string> folder = pods::ZFKVRCConversionRequest(request_).destinationFolderId())
    info[KNOutboxVRCConversionTaskConstants::userInfoFolderURI] = *folder;
  platform::dispatch::NotificationCenter::Default().Post(KNOutboxVRCConversionTaskConstants::notificationResultLanded(),
                                                         nullptr, std::move(info));
}

std::string KNOutboxVRCConversionTask::statusText() const {
  switch (taskStatus()) {
    case KNOutboxTaskStatusInProgress: return app::KNString::IDS_CONVERT_SERVICE_STARTED();
    // The row names the result; one kept from before its name was.
    case KNOutboxTaskStatusCompleted: return result_name_ ? CompletedText() : app::KNString::IDS_CLOUD_SAVED_STR();
    case KNOutboxTaskStatusNetworkFailed:
    case KNOutboxTaskStatusInterrupted: return app::KNString::IDS_CLOUD_UPLOAD_WAITING_FOR_NETWORK_STATUS();
    case KNOutboxTaskStatusFailed:
    case KNOutboxTaskStatusCancelled: return failedText();
    default: return app::KNString::IDS_CLOUD_PENDING_UPDATED_STR();
  }
}

void KNOutboxVRCConversionTask::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  KNOutboxTaskBase::encodeWithCoder(coder);
  coder.encodeValue(requestKey(), platform::settings::Value(request_));
  if (result_name_) coder.encodeString(kResultNameKey, *result_name_);
  if (store_folder_) coder.encodeString(kStoreFolderKey, *store_folder_);
}

bool KNOutboxVRCConversionTask::decodeConversionFields(pods::BBKeyedUnarchiver& coder) {
  const platform::settings::Value* value = coder.decodeValue(requestKey());
  const auto* dictionary = value ? value->dictionary() : nullptr;
  if (!dictionary || !*dictionary || !decodeTaskFields(coder)) return false;
  request_ = **dictionary;
  result_name_ = coder.decodeString(kResultNameKey);
  store_folder_ = coder.decodeString(kStoreFolderKey);
  return true;
}

void KNOutboxVRCConversionTask::copyConversionFieldsTo(KNOutboxVRCConversionTask& other) const {
  copyTaskFieldsTo(other);
  other.request_ = request_;
  other.result_name_ = result_name_;
  other.store_folder_ = store_folder_;
}

}  // namespace folivo
