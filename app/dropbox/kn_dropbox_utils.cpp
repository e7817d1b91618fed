/*
 * Links and unlinks Dropbox accounts, keeps their names, emails and teams in preferences, and
 * clears the cache folders of accounts that are gone. Network calls and the wait for the browser
 * run on the worker; their results return to the main queue through weak references, so a late
 * answer does nothing once the object is destroyed. Linking, unlinking and reauthorizing lead to a
 * linkage notification, which start() observes and which prunes stored data and fetches account
 * details anew. Cached files that are still referenced or queued in the outbox survive the
 * clearing.
 */
#include "app/dropbox/kn_dropbox_utils.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/dropbox/pkn_dropbox_file_info.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "pods/emm/emm_application.h"
#include "services/dropbox/dropbox_local_paths.h"
#include "services/dropbox/dropbox_redirect_listener.h"
#include "services/workflows/kn_dropbox_accounts.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_outbox_task_base.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::settings::Dictionary;
using platform::settings::Value;

// Guards the shared object in shared() and setShared(). It is not recursive and is held while a
// new object starts, so nothing reached from start() may call shared() on the same thread.
std::mutex& SharedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<KNDropboxUtils>& SharedUtils() {
  static std::shared_ptr<KNDropboxUtils> utils;
  return utils;
}

// The linked accounts as the services' account records and the account
// screens ask them (none once the object is gone).
class LinkedDropboxAccounts final : public folivo::KNDropboxAccounts {
 public:
  // Holds the object weakly, so the installed account provider does not keep it alive after
  // setShared() replaces it.
  explicit LinkedDropboxAccounts(std::weak_ptr<KNDropboxUtils> utils) : utils_(std::move(utils)) {}
  bool accountsWereLinked() const override {
    const auto utils = utils_.lock();
    return utils && utils->accountsWereLinked();
  }
  bool atLeastOneAccountAuthorized() const override {
    const auto utils = utils_.lock();
    return utils && utils->atLeastOneAccountAuthorized();
  }
  std::vector<std::string> accountIds() const override {
    const auto utils = utils_.lock();
    return utils ? utils->client().linkedAccountIds() : std::vector<std::string>{};
  }
  std::string sourceNameForAccountId(const std::string& account_id) const override {
    const auto utils = utils_.lock();
    return utils ? utils->sourceNameForAccountId(account_id) : "";
  }
  std::string emailAddressForAccountId(const std::string& account_id) const override {
    const auto utils = utils_.lock();
    return utils ? utils->emailAddressForAccountId(account_id).value_or("") : "";
  }
  void unlinkAccountId(const std::string& account_id) override {
    if (const auto utils = utils_.lock()) utils->unlinkAccountId(account_id);
  }

 private:
  std::weak_ptr<KNDropboxUtils> utils_;
};

// Gives nothing for a missing dictionary, a missing key or a value that is not a string; a stored
// empty string does come back as a value.
std::optional<std::string> StringIn(const std::optional<Dictionary>& dictionary,
                                    const std::string& key) {
  if (!dictionary) return std::nullopt;
  const auto it = dictionary->find(key);
  if (it == dictionary->end() || !it->second.string()) return std::nullopt;
  return *it->second.string();
}

// The dictionary without the keys that are not linked ids; stored only
// when that changes it.
void PruneToIds(const pods::BBPref<pods::PrefKind::kDictionary>& pref,
                const std::set<std::string>& ids) {
  std::optional<Dictionary> stored = pref.get();
  if (!stored) return;
  Dictionary pruned;
  for (const auto& [key, value] : *stored)
    if (ids.count(key)) pruned.emplace(key, value);
  // Entries are only ever left out of the copy, so equal sizes mean equal contents.
  if (pruned.size() != stored->size()) pref.set(pruned);
}

// No value erases the key, whereas an empty string is stored as an entry. The preference is
// written only when the dictionary really changes.
void SetEntry(const pods::BBPref<pods::PrefKind::kDictionary>& pref, const std::string& key,
              const std::optional<std::string>& value) {
  Dictionary dictionary = pref.get().value_or(Dictionary{});
  Dictionary changed = dictionary;
  if (value)
    changed.insert_or_assign(key, Value(*value));
  else
    changed.erase(key);
  if (!(changed == dictionary)) pref.set(changed);
}

void Track(const char* event, const std::optional<std::string>& status = std::nullopt) {
  if (const auto analytics = KNZFKAnalytics::shared())
    analytics->trackDropboxAccountLinkEvent(event, std::nullopt, status, std::nullopt);
}

}  // namespace

bool KNDropboxUtils::storageEnabled() {
  const std::shared_ptr<pods::EMMFeature> feature = pods::EMMApplication::shared().feature();
  if (!feature) return true;
  // Without a management feature storage is allowed, but a feature of another class refuses it,
  // because the cast then gives null.
  const auto trevix = std::dynamic_pointer_cast<KNEMMFeatureTrevix>(feature);
  return trevix && trevix->dropboxStorageIsEnabled();
}

// Null while storage is not enabled, so callers must check. The question is asked again on each
// call until an object exists; after that the object is returned without asking.
std::shared_ptr<KNDropboxUtils> KNDropboxUtils::shared() {
  const std::lock_guard lock(SharedMutex());
  std::shared_ptr<KNDropboxUtils>& utils = SharedUtils();
  if (!utils && storageEnabled()) {
    utils = std::shared_ptr<KNDropboxUtils>(new KNDropboxUtils(Options{}));
    utils->start();
    folivo::KNDropboxAccounts::install(std::make_shared<LinkedDropboxAccounts>(utils));
  }
  return utils;
}

// Only swaps the object and the account provider that goes with it. It does not call start(), so
// the object should come from make().
void KNDropboxUtils::setShared(std::shared_ptr<KNDropboxUtils> utils) {
  const std::lock_guard lock(SharedMutex());
  SharedUtils() = std::move(utils);
  if (SharedUtils())
    folivo::KNDropboxAccounts::install(std::make_shared<LinkedDropboxAccounts>(SharedUtils()));
  else
    folivo::KNDropboxAccounts::install(nullptr);
}

std::shared_ptr<KNDropboxUtils> KNDropboxUtils::make(Options options) {
  auto utils = std::shared_ptr<KNDropboxUtils>(new KNDropboxUtils(std::move(options)));
  // Kept out of the constructor because start() uses shared_from_this(), which needs an owning
  // shared_ptr to exist first.
  utils->start();
  return utils;
}

KNDropboxUtils::KNDropboxUtils(Options options) : options_(std::move(options)) {
  client_ = options_.client
                ? options_.client
                : std::make_shared<folivo::DropboxClient>(folivo::DropboxClient::StandardOptions());
  if (!options_.main) options_.main = &platform::dispatch::MainQueue();
  if (!options_.worker) options_.worker = &platform::dispatch::DispatchQueue::Global();
  // Must follow the worker default above, since the requests keep a reference to that executor.
  thumbnail_requests_ = std::make_shared<KNDropboxThumbnailRequests>(*options_.worker);
  if (!options_.open_url)
    options_.open_url = [](const std::string& url) {
      return platform::ui::Application::Shared().OpenUrl(url);
    };
  if (!options_.copy_is_needed) options_.copy_is_needed = copyIsReferencedOrQueued;
}

// A waiting link job holds the listener, the client and the cancel flag but not this object, so
// raising the flag is what ends the wait before the listener's lifetime runs out.
KNDropboxUtils::~KNDropboxUtils() { cancelLink(); }

void KNDropboxUtils::start() {
  // The first start of an installation finds no links of an earlier one:
  // the linked ids live in this installation's own settings.
  if (dropboxFirstLaunch.get()) dropboxFirstLaunch.set(false);
  std::error_code ignored;
  const std::string support = platform::files::ApplicationSupportFolder();
  // With an empty support path the two names below would be relative, and folders in the working
  // directory would be deleted.
  if (!support.empty()) {
    fs::remove_all(fs::path(support) / "DropboxFiles", ignored);
    fs::remove_all(fs::path(support) / "DropboxThumbnails", ignored);
  }
  for (const auto* pref : {&dropbox_displayNames, &dropbox_emailAddresses, &dropbox_teamNames})
    if (!pref->get()) pref->set(Dictionary{});
  // A new process holds no references: every count starts at zero.
  PKNDropboxFileInfo::resetReferenceCounts(fileCacheFolder());
  // Linkage posts, including the ones this object makes itself, arrive here and run
  // linkageChanged() on the main executor.
  linkage_observation_ =
      platform::dispatch::NotificationCenter::Default().AddObserver<KNDropboxUtils>(
          shared_from_this(), notificationDropboxLinkageChanged(), nullptr, options_.main,
          [](KNDropboxUtils& utils, const platform::dispatch::Notification&) {
            utils.linkageChanged();
          });
}

std::string KNDropboxUtils::fileCacheFolder() {
  return platform::files::ApplicationSupportFolder() + "/DropboxFileCacheV2";
}

std::string KNDropboxUtils::iconCacheFolder() {
  return platform::files::CachesFolder() + "/DropboxThumbnailCacheV2";
}

// An id that fails the component check gives an empty path before any folder is made from it.
// Otherwise the folder is prepared as a side effect of asking.
std::string KNDropboxUtils::fileCacheFolderForAccountId(const std::string& account_id) {
  if (!folivo::DropboxIsSafeComponent(account_id)) return "";
  const std::string folder = fileCacheFolder() + "/" + account_id;
  platform::files::PrivateFolder(folder);
  return folder;
}

// Only names the folder and does not make it. For a refused id the empty result makes a later
// remove_all delete nothing.
std::string KNDropboxUtils::iconCacheFolderForAccountId(const std::string& account_id) {
  if (!folivo::DropboxIsSafeComponent(account_id)) return "";
  return iconCacheFolder() + "/" + account_id;
}

// Paths are stored in canonical form and must be looked up in the same form, as both callers do;
// otherwise a symlink in the path could make a queued copy look unneeded.
std::set<std::string> KNDropboxUtils::queuedCopies() {
  std::set<std::string> queued;
  if (const auto outbox = folivo::KNOutboxQueue::shared()) {
    std::error_code ignored;
    // A store that has finished stays listed until the list is cleared;
    // its copy is no longer needed for it.
    for (const auto& task : outbox->tasks())
      if (task && task->taskStatus() != folivo::KNOutboxTaskStatusCompleted && task->fileInfo() &&
          !task->fileInfo()->path().empty())
        queued.insert(fs::weakly_canonical(task->fileInfo()->path(), ignored).string());
  }
  return queued;
}

bool KNDropboxUtils::copyIsReferencedOrQueued(const std::string& path) {
  // A count other than zero settles it without reading the outbox. Otherwise the whole queued set
  // is built for this one path, which is why the cache trim takes the set once beforehand.
  if (PKNDropboxFileInfo::refCountAtPath(path) != 0) return true;
  std::error_code ignored;
  return queuedCopies().count(fs::weakly_canonical(path, ignored).string()) > 0;
}

// Clears a folder slot by slot. If slot A holds one needed file and slot B none, B is deleted, A
// stays with everything in it, and the folder stays because it is not empty.
void KNDropboxUtils::removeKeepingNeeded(const std::string& folder) const {
  std::error_code error;
  // symlink_status does not follow links, so a link to a directory is removed as a link and its
  // target is left alone. An empty or missing path ends here with nothing deleted.
  if (folder.empty() || !fs::is_directory(fs::symlink_status(folder, error))) {
    fs::remove(folder, error);
    return;
  }
  // Each slot goes whole, unless a copy in it is still needed.
  for (const fs::directory_entry& slot : fs::directory_iterator(folder, error)) {
    bool needed = false;
    if (slot.is_directory(error) && !slot.is_symlink(error)) {
      for (const fs::directory_entry& file : fs::recursive_directory_iterator(slot.path(), error))
        if (file.is_regular_file(error) && options_.copy_is_needed(file.path().string()))
          needed = true;
    } else {
      // A loose file or a link directly in the folder is asked about by its own path.
      needed = options_.copy_is_needed(slot.path().string());
    }
    if (!needed) fs::remove_all(slot.path(), error);
  }
  if (fs::is_empty(folder, error)) fs::remove(folder, error);
}

// A new link passes its account id; unlinking and reauthorizing pass none, and then the
// notification carries no id.
void KNDropboxUtils::postLinkageChanged(const std::optional<std::string>& account_id) {
  platform::dispatch::Notification::UserInfo info;
  if (account_id) info[kAccountIdKey] = *account_id;
  platform::dispatch::NotificationCenter::Default().Post(notificationDropboxLinkageChanged(), this,
                                                         std::move(info));
}

void KNDropboxUtils::linkageChanged() {
  const std::vector<std::string> linked = client_->linkedAccountIds();
  const std::set<std::string> ids(linked.begin(), linked.end());
  // With the keyring silent, a linked account may look unlinked: keep all.
  const bool hold = client_->secretStoreUnavailable();
  if (!hold)
    for (const auto* pref : {&dropbox_displayNames, &dropbox_emailAddresses, &dropbox_teamNames})
      PruneToIds(*pref, ids);
  // Starts again from no accounts; storeAccountData works the status out anew as each answer comes
  // in. It stays at this value when no account is authorized.
  dropbox_LinkStatus.set(std::string(KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_STATUS_0P_0B()));
  for (const std::string& id : linked) {
    // An account that is linked but not authorized is not asked, yet keeps its stored names, since
    // its id is still in the set used for pruning.
    if (!client_->isAuthorized(id)) continue;
    options_.worker->Async(
        [weak = weak_from_this(), client = client_, id, main = options_.main] {
          auto account = client->getCurrentAccount(id);
          // The record is stored under the id it carries itself, so an answer for a different
          // account is dropped.
          if (!account.ok() || account.value().account_id != id) return;
          main->Async([weak, record = account.value()] {
            if (auto utils = weak.lock()) utils->storeAccountData(record);
          });
        },
        "dropbox account data");
  }
  // The folders are judged by the same ids as the preferences, so the hold has to cover them too.
  if (hold) return;
  std::error_code error;
  for (const std::string& root : {iconCacheFolder(), fileCacheFolder()}) {
    if (!fs::is_directory(root, error)) continue;
    // Entries are gathered first and deleted afterwards, so the walk is over before the folder
    // changes.
    std::vector<fs::path> stale;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error))
      if (!ids.count(entry.path().filename().string())) stale.push_back(entry.path());
    for (const fs::path& entry : stale) {
      // A file copy may hold an edit still to be saved back, so it is checked first; thumbnails go
      // outright.
      if (root == fileCacheFolder())
        removeKeepingNeeded(entry.string());
      else
        fs::remove_all(entry, error);
    }
  }
}

// An account with an empty team name counts as personal, any other name as business. Two personal
// accounts and no business one already give the multiple status, as does one personal with two
// business. Past that first test neither count exceeds one, so the remaining cases cover
// everything.
std::string KNDropboxUtils::linkStatusForTeamNames(const Dictionary& team_names) {
  int personal = 0, business = 0;
  for (const auto& [id, team] : team_names)
    (team.string() && !team.string()->empty() ? business : personal)++;
  if (personal >= 2 || business >= 2)
    return KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_STATUS_MULTIPLE_P_MULTIPLE_B();
  if (personal == 1 && business == 1) return KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_STATUS_1P_1B();
  if (personal == 1) return KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_STATUS_1P_0B();
  if (business == 1) return KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_STATUS_0P_1B();
  return KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_STATUS_0P_0B();
}

void KNDropboxUtils::storeAccountData(const folivo::DropboxAccount& account) {
  // An answer that arrives after its account was unlinked keeps nothing.
  if (!client_->isAuthorized(account.account_id)) return;
  SetEntry(dropbox_displayNames, account.account_id, account.display_name);
  SetEntry(dropbox_emailAddresses, account.account_id, account.email);
  // A missing team is stored as an empty string, not left out, because linkStatusForTeamNames
  // counts entries: without one a personal account would not be counted.
  SetEntry(dropbox_teamNames, account.account_id, account.team_name.value_or(""));
  // Posted once the three entries are stored, so listeners read the new values.
  platform::dispatch::NotificationCenter::Default().Post(
      notificationDropboxAccountInfoUpdated(), this, {{kAccountIdKey, account.account_id}});
  dropbox_LinkStatus.set(linkStatusForTeamNames(dropbox_teamNames.get().value_or(Dictionary{})));
}

// True means only that the link has begun; its outcome arrives later in finishLink() on the main
// queue.
bool KNDropboxUtils::linkNewAccount() {
  // The exchange tests and takes the flag in one step, so a second call during a link is refused.
  // Setup is checked first, so a client that is not set up does not leave the flag raised.
  if (!isSetUp() || link_in_progress_.exchange(true)) return false;
  auto listener = std::make_shared<folivo::DropboxRedirectListener>();
  std::string error;
  const folivo::DropboxPkce pkce = folivo::DropboxPkce::Fresh();
  // The listener has to be open before the page is requested, because its redirect address is part
  // of the authorization URL.
  if (!listener->Open(&error) ||
      !options_.open_url(client_->authorizationUrl(pkce, listener->redirectUri()))) {
    // Without this reset later attempts would be refused as if a link were still running.
    link_in_progress_ = false;
    Track(KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_FAILED());
    if (options_.link_failed)
      options_.link_failed(error.empty() ? "The Dropbox page could not be opened in the browser."
                                         : error);
    return false;
  }
  // A fresh flag for each link, so an earlier cancellation cannot stop this one.
  link_cancel_ = std::make_shared<std::atomic<bool>>(false);
  // Taken before the authorization can add the account, so completeLink() can tell a re-link from
  // a new one.
  ids_before_link_ = client_->linkedAccountIds();
  options_.worker->Async(
      [weak = weak_from_this(), client = client_, listener, pkce, cancel = link_cancel_,
       lifetime = options_.listener_lifetime, main = options_.main] {
        const auto outcome = listener->Wait(pkce.state, lifetime, cancel.get());
        using Kind = folivo::DropboxRedirectListener::Outcome::Kind;
        // The result starts as cancelled, and an outcome that is neither a code nor a failure
        // stays that way. finishLink() then tracks a cancellation and shows no error.
        folivo::DropboxError failed;
        failed.kind = folivo::DropboxError::Kind::kCancelled;
        failed.description = outcome.error;
        folivo::DropboxResult<std::string> result = failed;
        if (outcome.kind == Kind::kCode) {
          // The exchange must use the same PKCE pair and redirect address as the authorization
          // URL, or the server rejects the code.
          result = client->finishAuthorization(pkce, listener->redirectUri(), outcome.code,
                                               cancel.get());
          // The browser's page says so only once the account is kept.
          listener->Answer(result.ok(), result.ok() ? "" : result.error().description);
        } else if (outcome.kind == Kind::kFailed)
          result =
              folivo::DropboxError{folivo::DropboxError::Kind::kNetwork, 0, 0, "", outcome.error};
        main->Async([weak, result] {
          if (auto utils = weak.lock())
            utils->finishLink(result, !result.ok() && result.error().isCancelled());
        });
      },
      "dropbox link");
  return true;
}

// Only raises the flag. The link counts as in progress until finishLink() has run on the main
// queue, so a new one is refused until then.
void KNDropboxUtils::cancelLink() {
  if (link_cancel_) *link_cancel_ = true;
}

void KNDropboxUtils::finishLink(const folivo::DropboxResult<std::string>& result, bool cancelled) {
  // Cleared before the callbacks below, so one of them may start another link.
  link_in_progress_ = false;
  link_cancel_.reset();
  if (result.ok()) {
    completeLink(result.value());
    return;
  }
  Track(cancelled ? KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_CANCELED()
                  : KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_FAILED());
  if (!cancelled && options_.link_failed) options_.link_failed(result.error().description);
}

void KNDropboxUtils::completeLink(const std::string& account_id) {
  // A newly linked account starts with empty caches; copies still needed
  // (an edit waiting to be saved back after a re-link) stay.
  removeKeepingNeeded(fileCacheFolder() + "/" + account_id);
  std::error_code ignored;
  fs::remove_all(iconCacheFolderForAccountId(account_id), ignored);
  const bool again = std::find(ids_before_link_.begin(), ids_before_link_.end(), account_id) !=
                     ids_before_link_.end();
  dropboxHasAnyAccountEverLinked.set(true);
  // The status sent is the one from before this link, as the linkage change that updates it is
  // posted only afterwards.
  Track(KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_SUCCESS(), dropbox_LinkStatus.get());
  auto done = [weak = weak_from_this(), account_id] {
    if (auto utils = weak.lock()) utils->postLinkageChanged(account_id);
  };
  // A presenter must call done, or the new link is not announced and its account data is not
  // fetched. A re-link, or having no presenter, announces it at once.
  if (again || !options_.present_account_linked)
    done();
  else
    options_.present_account_linked(done);
}

void KNDropboxUtils::unlinkAccountId(const std::string& account_id) {
  options_.worker->Async(
      [weak = weak_from_this(), client = client_, account_id, main = options_.main] {
        auto unlinked = client->unlink(account_id);
        main->Async([weak, account_id, unlinked] {
          auto utils = weak.lock();
          // The account is already unlinked by now; what is skipped here is pruned by a later
          // linkageChanged(), which no longer finds the id.
          if (!utils) return;
          // On failure the stored names and cached files stay as they were.
          if (!unlinked.ok()) {
            if (utils->options_.link_failed)
              utils->options_.link_failed(unlinked.error().description);
            return;
          }
          for (const auto* pref :
               {&dropbox_displayNames, &dropbox_emailAddresses, &dropbox_teamNames})
            SetEntry(*pref, account_id, std::nullopt);
          utils->postLinkageChanged(std::nullopt);
          utils->removeKeepingNeeded(fileCacheFolder() + "/" + account_id);
          std::error_code ignored;
          fs::remove_all(iconCacheFolderForAccountId(account_id), ignored);
          Track(KNZFKAnalytics::DROPBOX_ACCOUNT_UNLINK_SUCCESS(), dropbox_LinkStatus.get());
        });
      },
      "dropbox unlink");
}

void KNDropboxUtils::trimFileCacheInBackground(std::function<void()> done) {
  const bool aggressive = aggressiveDropboxPurging.get();
  // The outbox is read here, on the main queue; the walk runs on the worker.
  options_.worker->Async(
      [aggressive, queued = queuedCopies(), main = options_.main, done = std::move(done)] {
        PKNDropboxFileInfo::trimFileCache(
            fileCacheFolder(), aggressive, [&queued](const std::string& path) {
              std::error_code ignored;
              return queued.count(fs::weakly_canonical(path, ignored).string()) > 0;
            });
        // Runs on the main queue once the trim is over; an empty function is skipped.
        if (done) main->Async(done);
      },
      "dropbox cache trim");
}

// The post makes linkageChanged() run, which fetches the data of accounts that are now authorized.
void KNDropboxUtils::reauthorize() {
  client_->reauthorize();
  postLinkageChanged(std::nullopt);
}

std::optional<std::string> KNDropboxUtils::displayNameForAccountId(
    const std::string& account_id) const {
  return StringIn(dropbox_displayNames.get(), account_id);
}

std::optional<std::string> KNDropboxUtils::emailAddressForAccountId(
    const std::string& account_id) const {
  return StringIn(dropbox_emailAddresses.get(), account_id);
}

std::string KNDropboxUtils::sourceNameForAccountId(const std::string& account_id) const {
  // The name is used only to tell two or more accounts apart. With a single account, or before its
  // name has been stored, the plain label is returned.
  if (client_->linkedAccountIds().size() >= 2)
    if (const auto name = displayNameForAccountId(account_id))
      return formatWithTokens(KNString::IDS_DROPBOX_ACCOUNT_LABEL_WITH_NAME(), {}, *name);
  return KNString::IDS_DROPBOX_ACCOUNT_LABEL_WITHOUT_NAME();
}

// The index follows the order in which the client lists its ids; one past the end gives nothing.
std::optional<std::string> KNDropboxUtils::dropboxAccountIdAtIndex(std::size_t index) const {
  const std::vector<std::string> ids = client_->linkedAccountIds();
  if (index >= ids.size()) return std::nullopt;
  return ids[index];
}

bool KNDropboxUtils::atLeastOneAccountAuthorized() const {
  for (const std::string& id : client_->linkedAccountIds())
    if (client_->isAuthorized(id)) return true;
  return false;
}

bool KNDropboxUtils::accountsWereLinked() const {
  // Reads dropboxEmailAddresses, a different preference from the dropbox_emailAddresses that
  // start() and storeAccountData() write, so accounts linked through this class do not change the
  // answer.
  const auto earlier = dropboxEmailAddresses.get();
  return earlier && !earlier->empty();
}

}  // namespace app
