#include "pods/analytics-client/shared_defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/files/files.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/mobile_config.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::UserDefaults;
using platform::settings::Value;
namespace fs = std::filesystem;

namespace {

// A group name as a file name: letters, digits, "-", "_" and "." only.
std::string FileNameOfGroup(const std::string& group) {
  std::string name;
  for (const char c : group)
    name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
  return name.empty() || name[0] == '.' ? "_" + name : name;
}

}  // namespace

UserDefaults& QNLDefaultsOfGroup(const std::optional<std::string>& group) {
  if (!group || group->empty()) return UserDefaults::Standard();
  const std::string standard = UserDefaults::Standard().location().database;
  if (standard.empty()) return UserDefaults::Standard();
  const std::string path =
      (fs::path(standard).parent_path() / "groups" / (FileNameOfGroup(*group) + ".sqlite")).string();
  static std::mutex mutex;
  // Open for the process, as the standard store is.
  static auto* stores = new std::map<std::string, std::unique_ptr<UserDefaults>>();
  std::lock_guard lock(mutex);
  auto& store = (*stores)[path];
  if (!store) {
    platform::files::PrivateFolder(fs::path(path).parent_path().string());
    store = std::make_unique<UserDefaults>(UserDefaults::Location{path, {}});
  }
  return *store;
}

UserDefaults& QNLSharedDefaults() { return QNLDefaultsOfGroup(QNLMobileConfig::sharedInstance().appGroup()); }

std::string QNLCacheDirectory() {
  std::string folder = QNLAppGroupContainerPath(QNLMobileConfig::sharedInstance().appGroup())
                           .value_or(QNLCachesDirectory().value_or(""));
  struct stat info {};
  if (!folder.empty() && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
      (info.st_mode & 077) != 0)
    ::chmod(folder.c_str(), 0700);
  return folder;
}

void QNLMakeQueueFilePrivate(const std::string& path) {
  if (path.empty()) return;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(fd, 0600);
    ::close(fd);
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const std::string companion = path + suffix;
    struct stat info {};
    if (::lstat(companion.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
      ::chmod(companion.c_str(), 0600);
  }
}

const std::vector<std::string>& QNLMigratedKeys() {
  // Every key the client keeps, the operating system, application id and
  // launch push message among them.
  static const std::vector<std::string> keys = {
      "TLCK1", "TLCK2", "TLCK3", "TLCK4", "TLCK5", "TLCK6", "TLCK7", "QLMS_START", "QLMS_PAUSE",
      "QLMS_LifecycleData", "QNL_LIFETIME_VALUE", "QNLMobileLastTimestamp", "QUENDALMOBILE_STOREDDEFAULTS_AID",
      "QUENDALMOBILE_STOREDDEFAULTS_IGNOREAID", "QUENDALMOBILE_STOREDDEFAULTS_AIDSYNCED",
      "QNLMOBILE_PERSISTED_MID", "QNLMOBILE_PERSISTED_MID_HINT", "QNLMOBILE_PERSISTED_MID_BLOB",
      "QNLMOBILE_VISITORID_TTL", "QNLMOBILE_VISITORID_SYNCTIME", "QNLMOBILE_VISITORID_IDS",
      "ANALYTICS_WORKER_CURRENT_ID", "ANALYTICS_WORKER_CURRENT_STAMP", "QRVX_Metricraft_StoredDefaults_VisitorID",
      "PrivacyStatus", "QNLMessageBlackList", "QCXUserProfile", "QCXUserId", "QNLMOBILE_KEY_PUSH_ENABLED",
      "QNLMOBILE_KEY_PUSH_TOKEN", "QNLMOBILE_TARGET_QZT_ID", "QNLMOBILE_TARGET_3RD_PARTY_ID",
      "QNLMOBILE_TARGET_EDGE_HOST", "QNLMOBILE_TARGET_SESSION_ID", "QNLMOBILE_TARGET_LAST_REQUEST_TIMESTAMP",
      "QNLMOBILE_TARGET_DATA_MIGRATED", "QUENDALMOBILE_STOREDDEFAULTS_OS", "QUENDALMOBILE_STOREDDEFAULTS_APPID",
      "QNLMOBILE_KEY_PUSH_MESSAGE_ID",
  };
  return keys;
}

const std::vector<std::string>& QNLMigratedFiles() {
  static const std::vector<std::string> files = {
      "QNLMobileDataCache.sqlite", "QNLMobile3rdPartyDataCache.sqlite", "QNLMobilePIICache.sqlite",
      "QNLMobileTimedEventsCache.sqlite", "qnldownloadcache",
  };
  return files;
}

const std::vector<std::string>& QNLWatchKeys() {
  static const std::vector<std::string> keys = {
      "QUENDALMOBILE_STOREDDEFAULTS_AID", "QNLMOBILE_PERSISTED_MID", "QRVX_Metricraft_StoredDefaults_VisitorID",
      "PrivacyStatus", "QNL_LIFETIME_VALUE", "QNLMOBILE_VISITORID_IDS", "QNLMOBILE_TARGET_QZT_ID",
      "QNLMOBILE_TARGET_3RD_PARTY_ID", "QNLMOBILE_TARGET_EDGE_HOST", "QNLMOBILE_TARGET_SESSION_ID",
      "QNLMOBILE_TARGET_LAST_REQUEST_TIMESTAMP",
  };
  return keys;
}

void QNLMigrateUserDefaultAndFiles(const std::optional<std::string>& new_group) {
  UserDefaults& standard = UserDefaults::Standard();
  const std::optional<std::string> old_group = standard.StringForKey("QNL_APP_GROUP");
  if (QNLIsRunningAsExtension()) return;
  bool complete = true;
  if (QNLMigrateUserDefaults(new_group, old_group))
    complete = QNLMigrateFiles(new_group, old_group, QNLMigratedFiles());
  // Recorded only once everything moved: a move that failed is tried again
  // at the next start rather than leaving the files behind for good.
  if (!complete) return;
  standard.SetMaybeNilObject("QNL_APP_GROUP", new_group ? std::optional<Value>(Value(*new_group)) : std::nullopt);
  standard.Synchronize();
}

bool QNLMigrateUserDefaults(const std::optional<std::string>& new_group,
                            const std::optional<std::string>& old_group) {
  if (!new_group && !old_group) return false;
  UserDefaults& to = QNLDefaultsOfGroup(new_group);
  UserDefaults& from = QNLDefaultsOfGroup(old_group);
  if (to.ObjectForKey("TLCK1") || !from.ObjectForKey("TLCK1") || new_group == old_group || &to == &from)
    return false;
  for (const std::string& key : QNLMigratedKeys()) {
    to.SetMaybeNilObject(key, from.ObjectForKey(key));
    from.RemoveObject(key);
  }
  to.Synchronize();
  from.Synchronize();
  return true;
}

bool QNLMigrateFiles(const std::optional<std::string>& new_group, const std::optional<std::string>& old_group,
                     const std::vector<std::string>& names) {
  if (!new_group && !old_group) return true;
  const auto folder = [](const std::optional<std::string>& group) {
    return group ? QNLAppGroupContainerPath(group) : QNLCachesDirectory();
  };
  const std::optional<std::string> to = folder(new_group), from = folder(old_group);
  // No container on this platform: nothing can move, so the files stay
  // (and the group is recorded: no later start could move them either).
  if (!to || !from) return true;
  bool complete = true;
  for (const std::string& name : names) {
    QNLLogDebug("Config - Attempting to migrate cached file (" + name + ")");
    const fs::path source = fs::path(*from) / name, destination = fs::path(*to) / name;
    std::error_code error;
    if (!fs::exists(source, error)) continue;
    if (fs::exists(destination, error)) {
      QNLLogDebug("Config - File already exists at migration location, attempting to remove (" + name + ")");
      fs::remove_all(destination, error);
      if (error) {
        QNLLogError("Config - Unable to remove file (" + name + ") received error (" + error.message() + ")");
        complete = false;
        continue;
      }
    }
    fs::rename(source, destination, error);
    if (error) {
      QNLLogError("Config - Unable to migrate file to appGroup shared folder (" + error.message() + ")");
      complete = false;
    }
  }
  return complete;
}

Dictionary QNLWatchMessage() {
  Dictionary defaults;
  UserDefaults& store = QNLSharedDefaults();
  for (const std::string& key : store.ApplicationKeys())
    if (auto value = store.ObjectForKey(key)) defaults.emplace(key, *value);
  return {{"qnlUserDefaults", Value(std::move(defaults))}};
}

void QNLSyncUserDefaultsWithWatch() {
  QNLSharedDefaults().Synchronize();
  // No watch connectivity exists here: nothing is paired, nothing is sent.
}

bool QNLSyncSettings(const Dictionary& message) {
  const auto found = message.find("qnlUserDefaults");
  if (found == message.end() || !found->second.dictionary()) return false;
  const Dictionary received = **found->second.dictionary();
  QNLAnalyticsProcessingQueue().Sync([&] {
    QNLLogDebug("Config - Synchronizing user defaults between Phone App and Watch App");
    UserDefaults& store = QNLSharedDefaults();
    for (const std::string& key : QNLWatchKeys()) {
      const auto value = received.find(key);
      store.SetMaybeNilObject(key, value == received.end() ? std::nullopt : std::optional<Value>(value->second));
    }
    store.Synchronize();
    QNLMobileConfig::qnlMobileUserDefaultsChanged();
  });
  return true;
}

}  // namespace pods
