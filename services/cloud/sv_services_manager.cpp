/*
 * Sits between the application and the REST client of the cloud file service. Requests that need a
 * session pass through Gate, which waits for the auth manager and hands on its current access
 * token; failures come back through Mapped, which turns the service's refusals into errors of the
 * services domain. Folder listings are stored on disk with their etag, and that tag goes out with
 * later refreshes. The root and auto upload ids, once learnt from the system folders, are kept for
 * later calls. One download at a time is the current one, marked by a serial that each
 * asynchronous step checks before going on. The shared instance is made on first use by an
 * installed factory.
 */
#include "services/cloud/sv_services_manager.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/files/files.h"
#include "platform/files/property_list.h"
#include "platform/net/net_error.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/keyed_archive.h"
#include "pods/ims/quendal_ux_auth_manager.h"
#include "pods/networking/services_configuration.h"
#include "services/cloud/kn_json_response_serializer.h"
#include "services/cloud/sv_lanthor_rest_support.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_constants.h"

namespace folivo {

namespace fs = std::filesystem;
using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;
using namespace lanthor_rest;

// Keeps the code under error/code in the user info, the level at which apiFailedWithStatusCode
// puts the keys of a service's answer, so callers can look in one place for both.
platform::Error SVMissingParameterError() {
  return platform::Error(SVServicesConstants::servicesErrorDomain, 400,
                         {{"error", Value(Dictionary{{"code", "MissingParameter"}})}});
}

std::string SVServicesManager::lanthorMasterBaseURI() {
  // No host of the service is built in: the services configuration names
  // it (the setting overrides it).
  if (auto name = SVServices::lanthorServerName()) return *name;
  // A configured host gets "api/" added with exactly one slash, so "host" and "host/" both give
  // "host/api/". The name from the setting above is returned as it stands. With no host the result
  // is empty, and getLanthorBaseURLsWithSuccess answers an empty master address with the
  // not-set-up error.
  const std::string host = pods::ServicesConfiguration::Load().hosts().file;
  if (host.empty()) return "";
  return host.back() == '/' ? host + "api/" : host + "/api/";
}

namespace {

// When both locks are needed, making is taken before mutex; the reverse order could deadlock. The
// factory runs under making alone, so a thread that finds an instance present never waits for a
// factory.
struct SharedManager {
  std::mutex mutex;  // guards the two fields
  // Held while the factory runs, so that one instance is ever made.
  std::mutex making;
  SVServicesManager::SharedFactory factory;
  std::shared_ptr<SVServicesManager> instance;
};

// Allocated once and never freed, so code that still asks for the shared manager while the process
// exits finds valid locks.
SharedManager& TheShared() {
  static auto* shared = new SharedManager;
  return *shared;
}

// A factory asking for the shared manager while it makes it gets none.
thread_local bool making_shared_here = false;

}  // namespace

// Replaces the factory and drops the instance the earlier one made, so the next shared() builds a
// new one. Must not be called from inside a factory: that runs with making held, and the lock is
// not recursive.
void SVServicesManager::installSharedFactory(SharedFactory factory) {
  std::shared_ptr<SVServicesManager> earlier;
  {
    // Waits for a factory that is running. Otherwise shared() could store the earlier factory's
    // manager after the new factory was installed.
    const std::lock_guard making(TheShared().making);
    const std::lock_guard lock(TheShared().mutex);
    TheShared().factory = std::move(factory);
    earlier = std::move(TheShared().instance);
  }
  // The earlier manager is let go outside the locks: its destructor may
  // reach code that asks for the shared one.
}

// Returns null when no factory is installed, when the factory returns null, or when the factory
// itself asks on the same thread. A null result is not remembered as final: the next call runs the
// factory again.
std::shared_ptr<SVServicesManager> SVServicesManager::shared() {
  {
    const std::lock_guard lock(TheShared().mutex);
    if (TheShared().instance || !TheShared().factory) return TheShared().instance;
  }
  // Must come before making is locked, because this thread already holds it while its factory runs
  // and would block on itself.
  if (making_shared_here) return nullptr;
  const std::lock_guard making(TheShared().making);
  SharedFactory factory;
  {
    // Looks again: another thread may have finished making the instance while this one waited for
    // making.
    const std::lock_guard lock(TheShared().mutex);
    if (TheShared().instance || !TheShared().factory) return TheShared().instance;
    factory = TheShared().factory;
  }
  // The flag is cleared by a destructor, so a factory that throws does not leave this thread
  // getting null for good.
  struct MakingHere {
    MakingHere() { making_shared_here = true; }
    ~MakingHere() { making_shared_here = false; }
  };
  std::shared_ptr<SVServicesManager> made;
  {
    const MakingHere here;
    made = factory();
  }
  const std::lock_guard lock(TheShared().mutex);
  TheShared().instance = std::move(made);
  return TheShared().instance;
}

// An empty master address is accepted here and reported only when the base addresses are asked
// for. The clock gets a default so that listFolder can call it without a check, and the REST
// client shares the completion queue.
SVServicesManager::SVServicesManager(SVServicesAuthManager& auth, SVLanthorCacheManager& cache, std::string master_uri,
                                     Options options)
    : auth_(auth), cache_(cache), options_(std::move(options)) {
  if (!options_.now) options_.now = SVCurrentTime;
  rest_ = std::make_unique<SVLanthorRestClient>(std::move(master_uri), SVServicesConstants::productAPIClientID(),
                                                SVLanthorRestClient::Options{options_.completion_queue});
}

SVServicesManager::~SVServicesManager() {
  // An answer being handled on another queue is finished first.
  std::lock_guard<std::recursive_mutex> hold(life_->lock);
  // Set while the lock is held, so code that checks the flag under the same lock sees either a
  // live manager or a finished one, not one halfway through destruction. The lock is recursive, so
  // a thread already holding it can destroy the manager.
  life_->alive = false;
}

// Without a completion queue the task runs at once, inside the caller's own call, so callers must
// be ready for their callback before the method returns.
void SVServicesManager::Deliver(std::function<void()> task) {
  if (options_.completion_queue)
    options_.completion_queue->Async(std::move(task), "services manager");
  else
    task();
}

// The access token is read when the gate opens, not when the request is made, so a token renewed
// in between is the one used. The work may still be given no token, and the failure may be an
// empty function.
void SVServicesManager::Gate(std::function<void(const std::optional<std::string>&)> work, Failure failure) {
  auth_.executeForService(
      0,
      WhileAlive([this, work] { work(auth_.accessToken()); }),
      [failure](const platform::Error& error) {
        if (failure) failure(error);
      });
}

// Adapts a plain failure callback to the form the REST client calls, with status and detail, and
// sends it through apiFailedWithStatusCode.
SVRestFailure SVServicesManager::Mapped(Failure failure) {
  return WhileAlive([this, failure](long status, const SVRestDetail& detail, const std::optional<platform::Error>& error) {
    apiFailedWithStatusCode(status, detail, error, failure);
  });
}

// Sorts a failed request three ways. A refusal by the service, meaning a serialization or Cocoa
// error with a status from the minimum up to but not including the maximum, becomes a services
// error. Other errors, such as a network failure, pass through unchanged. With no error object,
// one is made from the status alone.
void SVServicesManager::apiFailedWithStatusCode(long status, const SVRestDetail& detail,
                                                const std::optional<platform::Error>& error, const Failure& failure) {
  const bool mapped = error &&
                      (error->domain() == kResponseSerializationErrorDomain ||
                       error->domain() == platform::kCocoaErrorDomain) &&
                      status >= SVServicesManagerConstants::LanthorMinErrorCode &&
                      status < SVServicesManagerConstants::LanthorMaxErrorCode;
  // Here the failure callback is handed to the auth manager and not called by this method, so
  // returning is what keeps it from also being reported below. The refused request is not repeated
  // here.
  if (mapped && status == 401) {
    auth_.refreshAfterRefusedToken(failure);
    return;
  }
  platform::Error result = error ? *error : platform::Error(SVServicesConstants::servicesErrorDomain, status);
  if (mapped) {
    // The top-level keys of the answer's body become the user info, so an answer {"error": {...}}
    // can be read under "error". A body that is not a dictionary leaves the info empty, and the
    // status still serves as the code.
    platform::Error::UserInfo info;
    if (const Dictionary* body = AsDictionary(detail.body))
      for (const auto& [key, value] : *body) info[key] = value;
    result = platform::Error(SVServicesConstants::servicesErrorDomain, status, std::move(info));
  }
  if (failure) failure(result);
}

void SVServicesManager::getLanthorBaseURLsWithSuccess(std::function<void(const std::string&)> success,
                                                      Failure failure) {
  if (rest_->masterURL().empty()) {
    if (failure) failure(pods::NotSetUpError(SVServicesConstants::fileServiceNotSetUpText));
    return;
  }
  rest_->getBaseURLsWithSuccess(
      [this, success](const std::string& url) {
        // The caller gets the address before the notification goes out, so its own handling is
        // done, or at least begun, when observers of the notification run.
        if (success) success(url);
        platform::dispatch::NotificationCenter::Default().Post(SVServicesManagerConstants::notificationAPIReady(), this);
      },
      std::move(failure));
}

// Both ids must be known for the short way, in which success is called before this method returns.
// Otherwise getSystemFoldersWithSuccess fetches and stores them.
void SVServicesManager::ensureLanthorRootIDWithSuccess(std::function<void()> success, Failure failure) {
  if (root_id_ && auto_upload_id_) {
    if (success) success();
    return;
  }
  getSystemFoldersWithSuccess(
      [success](const Dictionary&, const std::optional<Array>&) {
        if (success) success();
      },
      std::move(failure));
}

// Reads two shapes of answer. {"system_folders": {"auto_upload": {"id": "7"}}, "connectors":
// [{"name": "root", "id": "3"}]} gives root 3 and auto upload 7, with the inner dictionary as the
// folders. {"root": {"id": "3"}, "auto_upload": {"id": "7"}} gives the same ids, with the whole
// answer as the folders and no connectors.
std::optional<SVServicesManager::SystemFolderIDs> SVServicesManager::systemFolderIDs(const Dictionary& r) {
  const Dictionary* root = nullptr;
  const Dictionary* auto_upload = nullptr;
  std::optional<Array> connectors;
  const Dictionary* values = &r;
  if (const Dictionary* folders = AsDictionary(Member(&r, "system_folders"))) {
    values = folders;
    const Value* list = Member(&r, "connectors");
    if (list && list->array()) {
      // The list is copied first and searched in the copy, as root then points into it. The copy
      // must not be changed or moved before the id has been read out below.
      connectors = **list->array();
      for (const Value& connector : *connectors) {
        const Dictionary* record = AsDictionary(&connector);
        if (StringMember(record, "name") == std::optional<std::string>("root")) {
          root = record;
          break;
        }
      }
    }
    auto_upload = AsDictionary(Member(folders, "auto_upload"));
  } else {
    root = AsDictionary(Member(&r, "root"));
    auto_upload = AsDictionary(Member(&r, "auto_upload"));
  }
  const std::optional<std::string> root_id = StringMember(root, "id");
  const std::optional<std::string> auto_id = StringMember(auto_upload, "id");
  // Both ids must be present and not empty. listFolder relies on this when it uses the stored root
  // id without a check after a successful fetch.
  if (!root_id || root_id->empty() || !auto_id || auto_id->empty()) return std::nullopt;
  return SystemFolderIDs{*root_id, *auto_id, *values, connectors};
}

void SVServicesManager::getSystemFoldersWithSuccess(SystemFolders success, Failure failure) {
  Gate(
      [this, success, failure](const std::optional<std::string>& token) {
        rest_->getSystemFoldersForAccessToken(
            token,
            [this, success, failure](const Dictionary& answer) {
              const std::optional<SystemFolderIDs> ids = systemFolderIDs(answer);
              if (!ids) {
                if (failure) failure(JSONParsingFailure());
                return;
              }
              // Stored before success is called, because callbacks such as the one in listFolder
              // read the stored root id straight away.
              root_id_ = ids->root_id;
              auto_upload_id_ = ids->auto_upload_id;
              if (success) success(ids->folders, ids->connectors);
            },
            Mapped(failure));
      },
      failure);
}

// This call and putRootedForAsset do not wait at the gate: they use whatever access token is held
// now, possibly none. A refused token still reaches the auth manager through Mapped.
void SVServicesManager::getRootedForAsset(const std::string& asset_id, std::function<void(bool)> success,
                                          Failure failure) {
  rest_->getRootedForAsset(asset_id, auth_.accessToken(), std::move(success), Mapped(failure));
}

void SVServicesManager::putRootedForAsset(const std::string& asset_id, bool rooted, SVRestStringSuccess success,
                                          Failure failure) {
  rest_->putRootedForAsset(asset_id, rooted, auth_.accessToken(), std::move(success), Mapped(failure));
}

// Decides whether listing files may be written to a folder. With a root of "/c", "/c/" is trimmed
// and accepted as the root, "/c/a1" is accepted if "a1" is a valid asset name, and "/cx" is
// refused because the prefix compared includes the slash.
bool SVServicesManager::IsCloudFolderPath(const std::string& path) const {
  const std::string root = SVServices::pathToLanthorRootFolder();
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  if (trimmed == root) return true;
  // root/NAME as it was given: "root/." or "root/x/.." would standardize into another folder.
  if (!trimmed.starts_with(root + "/")) return false;
  const std::string name = trimmed.substr(root.size() + 1);
  return SVServices::lanthorCachedPathForAssetID(name, std::nullopt, false).has_value();
}

void SVServicesManager::listFolder(const std::string& folder_id, const std::string& folder_path,
                                   const std::optional<std::string>& etag, Listing success, Failure failure) {
  Gate(
      [this, folder_id, folder_path, etag, success, failure](const std::optional<std::string>& token) {
        std::string id = folder_id;
        std::string path = folder_path;
        std::optional<std::string> tag = etag;
        // The placeholder stands for a root whose id the caller need not know. If it is not known
        // yet, the system folders are fetched and the listing starts over with the real id, the
        // root's own path and its stored etag. As the second call carries the real id, it does not
        // come back to this branch.
        if (folder_id == SVServicesManagerConstants::lanthorPlaceholderRootID) {
          if (!root_id_) {
            getSystemFoldersWithSuccess(
                [this, success, failure](const Dictionary&, const std::optional<Array>&) {
                  const std::string root = SVServices::pathToLanthorRootFolder();
                  listFolder(*root_id_, root, EtagForPath(root), success, failure);
                },
                failure);
            return;
          }
          id = *root_id_;
        }
        // The folder the listing files go to must be the cloud root or one
        // asset's folder in it.
        if (id.empty() || !IsCloudFolderPath(path)) {
          Deliver([failure] {
            if (failure) failure(JSONParsingFailure());
          });
          return;
        }
        rest_->listFolder(
            id, token, tag,
            WhileAlive([this, id, path, success](const std::optional<Dictionary>& listing,
                                                 const std::optional<std::string>& etag) {
              // An answer without a listing is passed on as such, and the stored plist and etag
              // stay as they were.
              if (!listing) {
                if (success) success(std::nullopt, etag);
                return;
              }
              // Only a listing that came with an etag is stored, since the tag is what ties the
              // copy on disk to a later request. This happens before success, so the caller finds
              // the files already updated.
              if (etag) {
                createMetadataPlistAtPath(path, *listing, *etag);
                cache_.addFolderToCacheWithName(pods::lastPathComponent(path), id, StringMember(&*listing, "source"));
              }
              // Entries that are not dictionaries are skipped. A listing without members gives an
              // empty vector, which callers can tell from the missing value that means no listing
              // came.
              std::vector<SVLanthorFileMetadata> members;
              const Value* list = Member(&*listing, "members");
              if (list && list->array())
                for (const Value& member : **list->array())
                  if (const Dictionary* attributes = AsDictionary(&member))
                    members.push_back(SVLanthorFileMetadata::initWithAttributes(*attributes, options_.now()));
              if (success) success(members, etag);
            }),
            Mapped(failure));
      },
      failure);
}

// The plist is written before the etag, and a failed plist write ends the method. In the other
// order, a new tag could stand beside an old listing, and later requests would claim a version
// that is not on disk.
void SVServicesManager::createMetadataPlistAtPath(const std::string& folder, const Dictionary& contents,
                                                  const std::string& etag) {
  if (!IsCloudFolderPath(folder)) return;
  if (platform::files::PrivateFolder(folder).empty()) return;
  if (!platform::files::WritePropertyListAtomically(SVServices::lanthorMetadataPlistForFolderPath(folder),
                                                    Value(contents)))
    return;
  pods::BBWriteFileAtomically(folder + "/" + SVServicesManagerConstants::lanthorFolderEtag, etag);
}

std::optional<std::string> SVServicesManager::EtagForPath(const std::string& folder) {
  return pods::BBReadFileLimited(folder + "/" + SVServicesManagerConstants::lanthorFolderEtag, 4096);
}

// Queues cached folders whose id is a single path component, as the id also names the folder on
// disk. A call made while refreshes are running adds to the same queue, and the limit on
// concurrent listings still holds.
void SVServicesManager::refreshMetadataInPlist() {
  for (const auto& entry : cache_.cachedFilesList())
    if (entry->isParent && pods::isSinglePathComponent(entry->assetID))
      refresh_queue_.emplace_back(entry->assetID, SVServices::lanthorFolderPathForAssetID(entry->assetID, true));
  StartNextRefresh();
}

// Fills the free slots from the queue. With a limit of 2 and five folders, two listings start, and
// each one that ends starts the next until the queue is empty.
void SVServicesManager::StartNextRefresh() {
  while (refreshes_running_ < SVServicesManagerConstants::maxConcurrentRefreshListings && !refresh_queue_.empty()) {
    // The pair is copied, not referenced, because pop_front destroys the entry.
    const auto [id, folder] = refresh_queue_.front();
    refresh_queue_.pop_front();
    // Counted before listFolder is called, since its callback may run before it returns and takes
    // the count down again.
    ++refreshes_running_;
    auto next = WhileAlive([this] {
      --refreshes_running_;
      StartNextRefresh();
    });
    // The results are ignored: what a refresh is for is the plist and etag that listFolder writes.
    // Success and failure both call next, because a slot not given back would stay taken.
    listFolder(
        id, folder, EtagForPath(folder),
        [next](const std::optional<std::vector<SVLanthorFileMetadata>>&, const std::optional<std::string>&) { next(); },
        [next](const platform::Error&) { next(); });
  }
}

// Does not pass the gate itself; downloadAsset calls it from inside its own. An answer without a
// token counts as a failure.
void SVServicesManager::getDownloadTokenWithSuccess(std::function<void()> success, Failure failure) {
  rest_->getDownloadTokenForAccessToken(
      auth_.accessToken(),
      [this, success, failure](const std::optional<std::string>& token) {
        if (!token) {
          if (failure) failure(JSONParsingFailure());
          return;
        }
        // Stored before success runs, as the download's start step reads the token back from the
        // auth manager.
        auth_.setDownloadToken(token);
        if (success) success();
      },
      Mapped(failure));
}

void SVServicesManager::SupersedeDownload(bool cancelled) {
  // A transfer under way that was not cancelled reports its own outcome.
  if (!pending_download_ || (pending_download_->started && !cancelled)) return;
  // The callback is taken out and the record cleared before it is delivered, so a callback that
  // starts another download does not find the old one pending.
  Failure failure = std::move(pending_download_->failure);
  pending_download_.reset();
  if (failure) Deliver([failure] { failure(platform::net::NetErrorObject(platform::net::kNetCancelled)); });
}

void SVServicesManager::downloadAsset(const std::string& asset_id, const std::string& to_path, bool cancel_previous,
                                      SVRestProgress progress, std::function<void()> success, Failure failure,
                                      std::optional<std::uint64_t> listed_bytes) {
  if (cancel_previous && downloading_) cancelDownloadForAsset(*downloading_);
  // The copy goes to root/ASSET/NAME, each one component.
  const std::string standard = to_path;
  const std::string root = SVServices::pathToLanthorRootFolder() + "/";
  // With a root of "/c/", "/c/a1/doc.pdf" leaves "a1/doc.pdf", which is checked as asset "a1" and
  // name "doc.pdf". A path outside the root leaves an empty string, finds no slash and is refused.
  const std::string inside = to_path.starts_with(root) ? to_path.substr(root.size()) : "";
  const std::size_t slash = inside.find('/');
  if (slash == std::string::npos ||
      !SVServices::lanthorCachedPathForAssetID(inside.substr(0, slash), inside.substr(slash + 1), false)) {
    Deliver([failure] {
      if (failure) failure(JSONParsingFailure());
    });
    return;
  }
  // The download is the one waited for from now on, before the service's
  // gate has let it through: a Cancel pressed while the gate or the
  // download token is still awaited stops it there.
  SupersedeDownload(false);
  // The asset id cannot tell two downloads of the same file apart; the serial can.
  const std::uint64_t serial = ++download_serial_;
  downloading_ = asset_id;
  pending_download_ = PendingDownload{asset_id, failure, false, serial};
  // Ends the download's wait when it is still current; false otherwise,
  // its failure having been called by whatever ended it.
  auto finish = [this, asset_id, serial] {
    if (downloading_ == asset_id) downloading_.reset();
    if (!DownloadIsCurrent(serial)) return false;
    pending_download_.reset();
    return true;
  };
  // For failures at the gate or in fetching the token. If the download has been superseded
  // meanwhile, SupersedeDownload has already called its failure, and this keeps it from being
  // called twice.
  auto fail_if_current = [finish, failure](const platform::Error& error) {
    if (finish() && failure) failure(error);
  };
  Gate(
      [this, asset_id, standard, progress, success, failure, listed_bytes, serial, finish,
       fail_if_current](const std::optional<std::string>&) {
        if (!DownloadIsCurrent(serial)) return;
        auto start = [this, asset_id, standard, progress, success, failure, listed_bytes, serial, finish] {
          // Checked again because a token request may lie between the gate and this point, time
          // enough for a cancel or another download.
          if (!DownloadIsCurrent(serial)) return;
          // From here on a later download no longer ends this one; only a cancel does.
          pending_download_->started = true;
          // A transfer under way reports its own outcome, even once a later
          // download has taken its place; a cancelled one reports nothing.
          rest_->getAsset(
              asset_id, standard, progress, auth_.downloadToken(), auth_.accessToken(),
              [this, success, finish] {
                finish();
                // With no application_active function set, the application counts as active and
                // success is called at once.
                if (!options_.application_active || options_.application_active()) {
                  if (success) success();
                  return;
                }
                // Every success that waits for the app's return is delivered then.
                waiting_for_activation_.push_back(success ? success : [] {});
                if (!activation_observer_)
                  activation_observer_ = platform::dispatch::NotificationCenter::Default().AddObserver(
                      kSVApplicationDidBecomeActive, nullptr, nullptr, [this](const platform::dispatch::Notification&) {
                        // The list is emptied before delivery, so each success is delivered once.
                        // The explicit clear is needed because a moved-from vector has no
                        // guaranteed content.
                        auto waiting = std::move(waiting_for_activation_);
                        waiting_for_activation_.clear();
                        Deliver([waiting] {
                          for (const auto& deliver : waiting) deliver();
                        });
                        Deliver([this] { activation_observer_.reset(); });
                      });
              },
              [this, failure, finish](long status, const SVRestDetail& detail,
                                      const std::optional<platform::Error>& error) {
                finish();
                if (status == SVServicesManagerConstants::InvalidDownloadTokenCode) {
                  // Dropping the refused token makes the next download fetch a fresh one. This
                  // download is not retried, and the failure goes straight to the caller, since
                  // the refusal concerns the download token and not the access token.
                  auth_.setDownloadToken(std::nullopt);
                  if (failure) failure(error ? *error : platform::Error(SVServicesConstants::servicesErrorDomain, 401));
                  return;
                }
                apiFailedWithStatusCode(status, detail, error, failure);
              },
              listed_bytes);
        };
        if (auth_.downloadToken())
          start();
        else
          getDownloadTokenWithSuccess(start, fail_if_current);
      },
      fail_if_current);
}

void SVServicesManager::cancelDownloadForAsset(const std::string& asset_id) {
  // Another file's download goes on: a screen left late for a file whose
  // download ended must not stop the next one.
  if (!downloading_ || *downloading_ != asset_id) return;
  downloading_.reset();
  rest_->cancelGetRequestsForAsset(asset_id);
  // Passing true also ends a transfer that has already started, so its caller hears of the
  // cancellation from here.
  SupersedeDownload(true);
}

void SVServicesManager::searchWithJSONQuery(const Value& query, SVRestSearchSuccess success, Failure failure) {
  Gate([this, query, success, failure](const std::optional<std::string>& token) {
    rest_->postSearchWithJSONQuery(query, token, success, Mapped(failure));
  }, failure);
}

void SVServicesManager::getMetadata(const Array& fields, const std::vector<std::string>& asset_ids,
                                    const std::optional<std::vector<std::string>>& sources,
                                    SVRestSearchSuccess success, Failure failure) {
  Gate([this, fields, asset_ids, sources, success, failure](const std::optional<std::string>& token) {
    rest_->getMetadata(fields, asset_ids, sources, token, success, Mapped(failure));
  }, failure);
}

// Needs no session: neither gate nor token is used, and the failure is given the REST client's
// status and detail unmapped.
void SVServicesManager::getConnectorUIHelpersWithSuccess(SVRestDictionarySuccess success, SVRestFailure failure) {
  rest_->getConnectorUIHelpersWithSuccess(std::move(success), std::move(failure));
}

}  // namespace folivo
