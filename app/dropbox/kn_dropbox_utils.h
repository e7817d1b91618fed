// The app's one point of contact with Dropbox accounts: it links accounts
// (the page in the user's browser, the redirect caught on 127.0.0.1),
// unlinks them, keeps each account's display data in preferences, works
// out the link status analytics report, and owns the folders of the
// Dropbox copies and thumbnails (one folder per account under each root).
//
// The app key is a setting (DropboxClient::kAppKeySetting), empty by
// default: then nothing is linked and nothing is sent.
//
// Caches are pruned to the linked accounts at every linkage change, but a
// copy still needed (referenced by an open document, or waiting in the
// outbox to be saved back) is never removed, and nothing is pruned while
// the secret store does not answer (a locked keyring would otherwise look
// like no account at all).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/dropbox/kn_dropbox_thumbnail_requests.h"
#include "platform/dispatch/executor.h"
#include "platform/dispatch/observation.h"
#include "platform/settings/value.h"
#include "pods/building-blocks/prefs.h"
#include "services/dropbox/dropbox_client.h"

namespace app {

inline const pods::BBPref<pods::PrefKind::kBoolean> dropboxHasAnyAccountEverLinked{
    "dropboxHasAnyAccountEverLinked", false};
inline const pods::BBPref<pods::PrefKind::kBoolean> dropboxFirstLaunch{"dropboxFirstLaunch", true};
inline const pods::BBPref<pods::PrefKind::kDictionary> dropboxEmailAddresses{
    "dropboxEmailAddresses"};
inline const pods::BBPref<pods::PrefKind::kDictionary> dropbox_displayNames{"dropbox_displayNames"};
inline const pods::BBPref<pods::PrefKind::kDictionary> dropbox_emailAddresses{
    "dropbox_emailAddresses"};
inline const pods::BBPref<pods::PrefKind::kDictionary> dropbox_teamNames{"dropbox_teamNames"};
inline const pods::BBPref<pods::PrefKind::kString> dropbox_LinkStatus{"dropbox_LinkStatus"};

class KNDropboxUtils : public std::enable_shared_from_this<KNDropboxUtils> {
 public:
  static constexpr const char* kAccountIdKey = "accountId";
  static std::string notificationDropboxLinkageChanged() {
    return "KNDropboxUtils.notificationDropboxLinkageChanged";
  }
  static std::string notificationDropboxAccountInfoUpdated() {
    return "KNDropboxUtils.notificationDropboxAccountInfoUpdated";
  }

  struct Options {
    std::shared_ptr<folivo::DropboxClient> client;  // null: the standard client
    // Opens the authorisation page; null: the application's URL handler.
    std::function<bool(const std::string& url)> open_url;
    platform::dispatch::Executor* main = nullptr;    // null: the main queue
    platform::dispatch::Executor* worker = nullptr;  // null: the global queue
    // Whether a copy must be kept; null: referenced, or waiting in the outbox.
    std::function<bool(const std::string& path)> copy_is_needed;
    // Shows the account-linked prompt, then runs the block; null: runs it.
    std::function<void(std::function<void()>)> present_account_linked;
    // Tells the user why a link failed; null: nothing.
    std::function<void(const std::string& text)> link_failed;
    double listener_lifetime = 300;
  };

  // The app's object: none while the managed configuration disables
  // Dropbox storage (and none was made before).
  static std::shared_ptr<KNDropboxUtils> shared();
  // Whether the managed configuration leaves Dropbox storage on.
  static bool storageEnabled();
  // Installs one (tests, the shell); null: none.
  static void setShared(std::shared_ptr<KNDropboxUtils> utils);
  static std::shared_ptr<KNDropboxUtils> make(Options options);
  ~KNDropboxUtils();

  // Set by the URL integration when the promotion must not appear; per process.
  bool suppressDropboxPromotionalPrompt = false;

  folivo::DropboxClient& client() { return *client_; }
  const std::shared_ptr<folivo::DropboxClient>& sharedClient() const { return client_; }
  // Where answers land (the main queue) and where requests run.
  platform::dispatch::Executor& mainQueue() const { return *options_.main; }
  platform::dispatch::Executor& workerQueue() const { return *options_.worker; }
  // The list rows' thumbnail requests, run on the worker queue.
  KNDropboxThumbnailRequests& thumbnailRequests() const { return *thumbnail_requests_; }
  // The cache trim on the worker queue (the app calls it when it goes to
  // the background); done runs on the main queue after it.
  void trimFileCacheInBackground(std::function<void()> done = {});
  bool isSetUp() const { return client_->isSetUp(); }

  // ---- Accounts
  // Starts linking: the page opens in the browser; false (nothing sent)
  // when Dropbox is not set up or the page cannot be opened.
  bool linkNewAccount();
  bool linkInProgress() const { return link_in_progress_.load(); }
  void cancelLink();
  void unlinkAccountId(const std::string& account_id);
  // Rebuilds the linked accounts from the stored credentials, then
  // announces a linkage change.
  void reauthorize();

  std::string sourceNameForAccountId(const std::string& account_id) const;
  std::optional<std::string> displayNameForAccountId(const std::string& account_id) const;
  std::optional<std::string> emailAddressForAccountId(const std::string& account_id) const;
  std::optional<std::string> dropboxAccountIdAtIndex(std::size_t index) const;
  bool atLeastOneAccountAuthorized() const;
  bool accountsWereLinked() const;

  // ---- Cache folders
  static std::string fileCacheFolder();
  static std::string iconCacheFolder();
  // The account's folder (made for the file cache); empty when the id is
  // not one plain name.
  static std::string fileCacheFolderForAccountId(const std::string& account_id);
  static std::string iconCacheFolderForAccountId(const std::string& account_id);
  // Whether the copy at path is referenced or waits in the outbox (main queue).
  static bool copyIsReferencedOrQueued(const std::string& path);
  // The canonical paths of the files waiting in the outbox (main queue).
  static std::set<std::string> queuedCopies();

  // The linkage handler (also run for every linkage notification).
  void linkageChanged();
  // The link status text of the stored team names.
  static std::string linkStatusForTeamNames(const platform::settings::Dictionary& team_names);

 private:
  explicit KNDropboxUtils(Options options);
  void start();
  void finishLink(const folivo::DropboxResult<std::string>& result, bool cancelled);
  void completeLink(const std::string& account_id);
  void storeAccountData(const folivo::DropboxAccount& account);
  // Removes folder (a cache root's entry) except the copies still needed.
  void removeKeepingNeeded(const std::string& folder) const;
  void postLinkageChanged(const std::optional<std::string>& account_id);

  Options options_;
  std::shared_ptr<folivo::DropboxClient> client_;
  std::shared_ptr<KNDropboxThumbnailRequests> thumbnail_requests_;
  platform::dispatch::Observation linkage_observation_;
  std::atomic<bool> link_in_progress_{false};
  std::shared_ptr<std::atomic<bool>> link_cancel_;
  std::vector<std::string> ids_before_link_;
};

}  // namespace app
