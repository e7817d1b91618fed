/*
 * Keeps the list of cloud sources in step with the service's connector list. Registration builds
 * the recents handlers, the store's own source and the observers; sign-in, sign-out, a return to
 * the foreground and the first ready notice then run updateFromServer, whose answer leads to
 * updateConnectors, where connector sources are made and dropped. Registration has to come first:
 * updateConnectors does nothing while sources_ is empty, and the observers use recents_. The
 * sign-in state, the folder refresh and the connector records come from the Options functions
 * where these are set, else from the shared services.
 */
#include "app/cloudstore/kn_lanthor_file_system_manager.h"

#include <algorithm>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/cloudfiles/pkn_lanthor_folder_contents.h"
#include "app/files/kn_recent_files_protocols.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "services/cloud/sv_lanthor_connector_ui_cache.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_constants.h"
#include "services/workflows/kn_services_manager.h"

namespace app {

namespace {

using platform::settings::Dictionary;

// Empty for a record without a usable name, which updateConnectors skips.
std::string NameOf(const Dictionary& record) { return KNLanthorFileSystem::recordString(record, KNLanthorConnectorKeys::name); }

}  // namespace

std::string KNLanthorFileSystemManager::notificationLanthorOfflineAndNoCache() {
  return PKNLanthorFileInfoConstants::notificationLanthorOfflineAndNoCache();
}

std::string KNLanthorFileSystemManager::fileSystemUniqueIdForConnector(const std::optional<std::string>& name) {
  return PKNLanthorFileInfo::fileSystemUniqueIdForConnector(name);
}

std::shared_ptr<KNLanthorFileSystemManager> KNLanthorFileSystemManager::make(Options options) {
  return std::make_shared<KNLanthorFileSystemManager>(std::move(options));
}

KNLanthorFileSystemManager::KNLanthorFileSystemManager(Options options)
    : KNFileSystemManagerBase(kFileSystemId), options_(std::move(options)) {}

bool KNLanthorFileSystemManager::signedIn() const {
  return options_.signed_in ? options_.signed_in() : folivo::SVServicesAuthManager::shared().isSignedIn();
}

void KNLanthorFileSystemManager::presentSignIn(std::function<void()> signed_in) const {
  if (options_.present_sign_in) {
    options_.present_sign_in(std::move(signed_in));
    return;
  }
  // Nobody is signed in: the cloud's get-started page, which leads to the
  // sign-in; the source opens once a user is in, and a cancel leaves it.
  folivo::SVServicesAuthManager::shared().handleAuthFailure(
      platform::Error(folivo::SVServicesConstants::servicesNetworkErrorDomain,
                      folivo::SVServicesConstants::servicesErrorCode_authenticationFailure),
      0, std::move(signed_in), nullptr);
}

// No value means there is no services manager to ask, which differs from an empty list: services
// without active connectors.
std::optional<std::vector<std::string>> KNLanthorFileSystemManager::activeConnectors() const {
  if (const auto services = folivo::KNServicesManager::shared()) return services->activeConnectors();
  return std::nullopt;
}

// success is not called when there is no services manager or ids is empty, so a caller must not
// wait for it.
void KNLanthorFileSystemManager::getMetadataForAssetIDs(
    const std::vector<std::string>& ids, std::function<void(const platform::settings::Array&)> success) const {
  const auto services = folivo::SVServicesManager::shared();
  if (!services || ids.empty()) return;
  services->getMetadata(platform::settings::Array{folivo::SVLanthorFileMetadataConstants::Id}, ids, activeConnectors(),
                        [success](const platform::settings::Array& results, const std::optional<std::string>&) {
                          // Calling an empty std::function throws, hence the test before the call.
                          if (success) success(results);
                        },
                        {});
}

// sources_ holds the storage side of each source; the browser side is a separate base class,
// reached only by a dynamic cast. The result shares ownership and keeps the order.
std::vector<std::shared_ptr<KNFileBrowserSourceProtocol>> KNLanthorFileSystemManager::browserSources() const {
  std::vector<std::shared_ptr<KNFileBrowserSourceProtocol>> list;
  for (const auto& source : sources_)
    if (auto browser_source = std::dynamic_pointer_cast<KNFileBrowserSourceProtocol>(source))
      list.push_back(std::move(browser_source));
  return list;
}

// The observers need shared_from_this, which works only once a shared_ptr owns the manager, so
// this set-up cannot move to the constructor.
void KNLanthorFileSystemManager::managerWasRegistered() {
  // A copy, so the defaults filled in below do not alter options_.
  KNLanthorRecentFilesHandler::Options recents = options_.recents;
  if (!recents.signed_in) recents.signed_in = options_.signed_in;
  if (!recents.active_connectors) {
    // The manager owns recents_, which is given this function; a strong pointer here would form a
    // cycle that keeps both alive.
    std::weak_ptr<KNLanthorFileSystemManager> weak = weak_from_this();
    recents.active_connectors = [weak]() -> std::optional<std::vector<std::string>> {
      const auto self = weak.lock();
      return self ? self->activeConnectors() : std::nullopt;
    };
  }
  recents_ = options_.recents_folder.empty()
                 ? KNLanthorRecentFilesHandler::Make(std::move(recents))
                 : KNLanthorRecentFilesHandler::Make(std::move(recents), options_.recents_folder);
  connector_recents_ = std::make_shared<KNConnectorRecentFilesHandler>(recents_);
  // updateConnectors takes the front entry as the store's own source, so it has to be in place
  // before the first update.
  sources_ = {KNLanthorFileSystem::make(this, std::nullopt, recents_)};

  auto& center = platform::dispatch::NotificationCenter::Default();
  const auto self = shared_from_this();
  // A repeated registration replaces the earlier observations instead of adding to them.
  observers_.clear();
  observers_.push_back(center.AddObserver<KNLanthorFileSystemManager>(
      self, platform::ui::kWillEnterForegroundNotification, nullptr, nullptr,
      [](KNLanthorFileSystemManager& manager, const platform::dispatch::Notification&) { manager.updateFromServer(); }));
  observers_.push_back(center.AddObserver<KNLanthorFileSystemManager>(
      self, folivo::SVServicesAuthManagerConstants::notificationVDZSignedIn(), nullptr, nullptr,
      [](KNLanthorFileSystemManager& manager, const platform::dispatch::Notification&) {
        manager.updateFromServer();
        // Posted without waiting for the update's answer. An observer that filters by sender has
        // to compare with this same base pointer, as another base of the object may have a
        // different address.
        platform::dispatch::NotificationCenter::Default().Post(
            KNRecentFilesEntryProtocolConstants::notificationRecentsChanged,
            static_cast<KNStandardRecentFilesHandler*>(manager.recents_.get()));
      }));
  observers_.push_back(center.AddObserver<KNLanthorFileSystemManager>(
      self, folivo::SVServicesAuthManagerConstants::notificationVDZSignedOut(), nullptr, nullptr,
      [](KNLanthorFileSystemManager& manager, const platform::dispatch::Notification&) {
        manager.updateFromServer();
        // The purge does not depend on the update's answer: the recents go even when the service
        // cannot be reached.
        manager.recents_->purge();
      }));
  api_ready_ = center.AddObserver<KNLanthorFileSystemManager>(
      self, folivo::SVServicesManagerConstants::notificationAPIReady(), nullptr, nullptr,
      [](KNLanthorFileSystemManager& manager, const platform::dispatch::Notification&) {
        // Only the first ready notice asks the service; the flag is not reset by a later
        // registration.
        if (manager.api_ready_seen_) return;
        manager.api_ready_seen_ = true;
        manager.updateFromServer();
      });
  // Takes up the records already known, without asking the service.
  updateConnectors();
}

void KNLanthorFileSystemManager::updateFromServer() {
  // The answer may come after the manager is gone; the weak pointer then turns it into nothing.
  std::weak_ptr<KNLanthorFileSystemManager> weak = weak_from_this();
  const auto success = [weak] {
    if (const auto self = weak.lock()) self->updateConnectors();
  };
  // Signed out, the list empties without the service's answer; signed in,
  // a failed answer keeps the sources.
  const auto failure = [weak](const platform::Error&) {
    if (const auto self = weak.lock())
      if (!self->signedIn()) self->updateConnectors();
  };
  if (options_.get_system_folders) {
    options_.get_system_folders(success, failure);
    return;
  }
  const auto services = folivo::KNServicesManager::shared();
  if (!services) {
    // Having no services counts as a failed answer, so a signed-out manager still updates its
    // list.
    failure(errorForUnsupportedFeature());
    return;
  }
  // The answer's two values are dropped, because updateConnectors reads the records itself.
  services->getSystemFolders([success](const auto&, const auto&) { success(); }, failure);
}

// Builds the new list beside the old one, then swaps and announces. With sources native, first,
// second and records second, third, the result is native, the same second object and a new third;
// first is announced as removed.
void KNLanthorFileSystemManager::updateConnectors() {
  // Before registration there is no store source, and front() below needs one.
  if (sources_.empty()) return;
  std::vector<Dictionary> records;
  if (options_.connector_infos) {
    records = options_.connector_infos();
  } else if (const auto services = folivo::KNServicesManager::shared()) {
    for (const std::string& name : services->activeConnectors())
      if (const auto record = services->connectorInfoForName(name)) records.push_back(*record);
  }
  // This copy keeps dropped sources alive until they have been announced.
  const std::vector<std::shared_ptr<KNFileSystemProtocol>> previous = sources_;
  std::vector<std::shared_ptr<KNFileSystemProtocol>> next = {previous.front()};
  for (const Dictionary& record : records) {
    const std::string name = NameOf(record);
    // The service lists the user's own store among its connectors, as
    // "root": it is the store's own source, already first.
    if (name.empty() || name == KNLanthorConnectorKeys::nameNative ||
        name == folivo::SVLanthorConnectorConstants::connectorNameRoot)
      continue;
    std::shared_ptr<KNFileSystemProtocol> kept;
    // Starts at 1 to pass over the store's own source. The static cast holds because only
    // KNLanthorFileSystem objects are put into the list.
    for (std::size_t i = 1; i < previous.size() && !kept; ++i) {
      const auto* source = static_cast<const KNLanthorFileSystem*>(previous[i].get());
      if (source->connectorName() == name) kept = previous[i];
    }
    // A connector the service names twice gets one source.
    const bool listed = std::any_of(next.begin(), next.end(), [&](const auto& source) {
      return static_cast<const KNLanthorFileSystem*>(source.get())->connectorName() == name;
    });
    if (listed) continue;
    // Reusing the object matters: the search for dropped sources below compares pointers, so a
    // rebuilt source would count its predecessor as removed.
    next.push_back(kept ? kept : KNLanthorFileSystem::make(this, record, connector_recents_));
  }
  std::vector<std::shared_ptr<KNFileSystemProtocol>> removed;
  for (const auto& source : previous)
    if (std::find(next.begin(), next.end(), source) == next.end()) removed.push_back(source);
  // Set before the announcements, so an observer that asks for the sources finds the dropped ones
  // gone.
  sources_ = std::move(next);
  for (const auto& source : removed) static_cast<KNLanthorFileSystem*>(source.get())->postRemoved();
}

}  // namespace app
