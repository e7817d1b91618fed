// The facade's operations that change the cloud store: recents, folders,
// uploads and new versions, deletions, metadata writes (moves, renames,
// page indexes), public links, and the sign-out.
#include <filesystem>

#include "platform/net/net_error.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/sv_lanthor_rest_support.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_constants.h"
#include "services/cloud/sv_services_manager.h"

namespace folivo {

namespace fs = std::filesystem;
using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;
using namespace lanthor_rest;

void SVServicesManager::getMostRecentFiles(unsigned page_size, const std::optional<std::string>& page_key,
                                           const std::optional<std::vector<std::string>>& sources,
                                           SVRestSearchSuccess success, Failure failure) {
  // Only a missing list falls back to the native source; an empty list the caller gives is kept,
  // and the query then carries an empty "sources".
  const std::vector<std::string> wanted =
      sources ? *sources : std::vector<std::string>{SVLanthorFileMetadataConstants::sourceNative};
  // The token is ignored here because searchWithJSONQuery takes none as an argument.
  Gate(
      [this, page_size, page_key, wanted, success, failure](const std::optional<std::string>&) {
        // The filter wants a last_access above 0, and searchSortOrderDescending puts the latest
        // first.
        Dictionary query{
            {"q", Value(Dictionary{{"last_access", Value(Dictionary{{"$gt", 0}})}})},
            {"pagesize", Value(page_size)},
            {"sort", Value(Dictionary{{"last_access", SVServicesManagerConstants::searchSortOrderDescending}})},
            {"metadata", Value(Array{"last_access", "id", "parent_id", "name", "source", "modified", "md5_digest", "size"})},
            {"sources", Value(Array(wanted.begin(), wanted.end()))}};
        // Without a page key the member is left out altogether, so the first page is asked for.
        if (page_key) query["pagekey"] = *page_key;
        searchWithJSONQuery(Value(std::move(query)), success, failure);
      },
      failure);
}

void SVServicesManager::addFileToRecentFiles(const std::string& asset_id, SVRestStringSuccess success,
                                             Failure failure) {
  Gate([this, asset_id, success, failure](const std::optional<std::string>& token) {
    // The value written is the constant -1 and not this computer's time. The two false arguments
    // say that the asset is no folder and that no automatic rename is allowed.
    rest_->putMetadataWithKey(SVLanthorFileMetadataConstants::lastAccess, asset_id, false,
                              Value(SVServicesManagerConstants::serverLastAccessTime), false, token, success,
                              Mapped(failure));
  }, failure);
}

void SVServicesManager::removeFilesFromRecentFilesWithAssetIDs(const std::vector<std::string>& asset_ids,
                                                               SVRestValueSuccess success, Failure failure) {
  Gate([this, asset_ids, success, failure](const std::optional<std::string>& token) {
    rest_->deleteMetadataWithKey(SVLanthorFileMetadataConstants::lastAccess, asset_ids, token, success,
                                 Mapped(failure));
  }, failure);
}

void SVServicesManager::addFolderWithName(const std::string& name, const std::string& parent_id,
                                          SVRestStringSuccess success, Failure failure) {
  Gate([this, name, parent_id, success, failure](const std::optional<std::string>& token) {
    // The captured parent_id is const inside the lambda, so the resolved parent needs a variable
    // of its own.
    std::string parent = parent_id;
    if (parent_id == SVServicesManagerConstants::lanthorPlaceholderRootID) {
      // No root known yet: no folder can be made in it.
      if (!root_id_) {
        if (failure) failure(JSONParsingFailure());
        return;
      }
      // root_id_ is read after the gate, so a root learnt while the gate was waiting counts;
      // moveAssetID differs and reads it before.
      parent = *root_id_;
    }
    rest_->postFolderWithName(name, parent, token, success, Mapped(failure));
  }, failure);
}

void SVServicesManager::uploadFile(const std::string& path, const std::string& parent_id,
                                   std::int64_t last_viewed_page_index, const std::optional<std::string>& bookmarks,
                                   const std::optional<std::string>& description, SVRestProgress progress,
                                   std::function<void(const std::optional<std::string>&, const std::string&)> success,
                                   Failure failure) {
  // Looked at before the gate, so a missing file costs neither a sign-in nor a request.
  if (!pods::itemExistsAtPath(path)) {
    // Errors found before the gate go out through Deliver, here as in putAsset and moveAssetID.
    Deliver([failure] {
      if (failure) failure(SVMissingParameterError());
    });
    return;
  }
  Gate(
      [this, path, parent_id, last_viewed_page_index, bookmarks, description, progress, success,
       failure](const std::optional<std::string>& token) {
        rest_->postAssetFromPath(
            path, parent_id, last_viewed_page_index, bookmarks, description, progress, token,
            [path, success, failure](const std::optional<std::string>& asset_id,
                                     const std::optional<std::string>& renamed_to) {
              // The service may store the file under another name, and the local copy follows it:
              // "/tmp/a.pdf" answered with "a-1.pdf" is cached as "a-1.pdf", and as "a.pdf" when
              // no new name comes back.
              const std::string name = renamed_to ? *renamed_to : pods::lastPathComponent(path);
              // The server's id and name become the copy's path only as one component each.
              const std::optional<std::string> cached =
                  asset_id ? SVServices::lanthorCachedPathForAssetID(*asset_id, name, true) : std::nullopt;
              // Empty in two cases: the answer had no asset id, or its id or name gave no
              // acceptable path. Both reach the caller as a parsing failure, although the service
              // has already answered the upload.
              if (!cached) {
                if (failure) failure(JSONParsingFailure());
                return;
              }
              // The overloads with an error_code are used so that a file system error throws
              // nothing out of the network callback.
              std::error_code error;
              bool removable = true;
              // symlink_status looks at the link itself, so a symbolic link standing at the
              // target, even a dangling one, is removed and the copy is not written through it.
              if (fs::exists(fs::symlink_status(*cached, error))) removable = fs::remove(*cached, error) && !error;
              // copy_file without options refuses an existing target, which is why the old copy
              // has to go first.
              if (removable) fs::copy_file(path, *cached, error);
              if (success) success(asset_id, *cached);
            },
            Mapped(failure));
      },
      failure);
}

// Works in three steps, each started by the answer to the one before: store the new version, read
// back its modified date for the cache and the local file, then promote the asset if asked. Only a
// failure of the first step goes through Mapped; a failed date read is passed over, and a failed
// promotion has its own error.
void SVServicesManager::putAsset(const std::string& asset_id, const std::optional<std::string>& source,
                                 const std::string& path, bool auto_promote, std::int64_t last_viewed_page_index,
                                 const std::optional<std::string>& bookmarks, SVRestProgress progress,
                                 SVRestStringSuccess success, Failure failure) {
  // Without an asset there is nothing to give a new version; the caller hears so.
  if (asset_id.empty()) {
    Deliver([failure] {
      if (failure) failure(SVMissingParameterError());
    });
    return;
  }
  Gate(
      [this, asset_id, source, path, auto_promote, last_viewed_page_index, bookmarks, progress, success,
       failure](const std::optional<std::string>& token) {
        // Kept as one closure because the date read ends in it on success and on failure alike, so
        // the caller is answered either way.
        auto promote = [this, asset_id, auto_promote, success, failure] {
          // Without promotion the work is done here; success gets no string, since the one the put
          // returned is not passed on.
          if (!auto_promote) {
            if (success) success(std::nullopt);
            return;
          }
          // Whatever the service said about the promotion is replaced by one code, which lets the
          // caller tell "stored but not promoted" from a failed put.
          auto promotion_failed = [failure](long, const SVRestDetail&, const std::optional<platform::Error>&) {
            if (failure)
              failure(platform::Error(SVServicesConstants::servicesErrorDomain,
                                      SVServicesConstants::servicesErrorCode_promotionFailure));
          };
          // The token is asked for anew: the one captured at the gate may have been replaced while
          // the file was going up.
          rest_->getRootedForAsset(
              asset_id, auth_.accessToken(),
              [this, asset_id, success, promotion_failed](bool rooted) {
                // An asset that is already rooted needs no write, so a repeated save costs one
                // question and no change.
                if (rooted) {
                  if (success) success(std::nullopt);
                  return;
                }
                rest_->putRootedForAsset(asset_id, true, auth_.accessToken(), success, promotion_failed);
              },
              promotion_failed);
        };
        rest_->putAsset(
            asset_id, path, last_viewed_page_index, bookmarks, token, progress,
            [this, asset_id, source, path, promote](const std::optional<std::string>&) {
              // The new version is stored: a failed follow-up read only
              // leaves the cached date as it was.
              getMetadata(
                  Array{SVLanthorFileMetadataConstants::modified}, {asset_id},
                  source ? std::optional(std::vector<std::string>{*source}) : std::nullopt,
                  [this, asset_id, path, promote](const Array& results, const std::optional<std::string>&) {
                    // Only an answer with exactly one record counts; with none or two, record
                    // stays null and the dates below are left alone.
                    const Dictionary* record = results.size() == 1 ? AsDictionary(&results[0]) : nullptr;
                    const std::optional<std::string> modified =
                        StringMember(record, SVLanthorFileMetadataConstants::modified);
                    // The id is compared as well, so that the date of another asset is not stored
                    // for this one.
                    if (record && StringMember(record, "id") == asset_id && modified && !modified->empty()) {
                      // The text is read as UTC: "2026-01-02T03:04:05" becomes 1767323045 seconds.
                      // A text that gives no date skips both writes.
                      if (const auto date = pods::DateWithUTCDateString(*modified)) {
                        // The date goes to two places, the cache entry found by asset id and the
                        // local file found by path, so that both agree about the version just
                        // stored.
                        cache_.setModifiedDate(*date, asset_id, true);
                        SVServices::setCloudModifiedDateForFile(date->seconds, path, auth_.isSignedIn());
                      }
                    }
                    // Outside the checks on purpose: promotion does not depend on the date having
                    // been understood.
                    promote();
                  },
                  [promote](const platform::Error&) { promote(); });
            },
            Mapped(failure));
        // Not reset when the put ends: in this file the next putAsset replaces it and signOut
        // clears it.
        saving_ = asset_id;
      },
      failure);
}

void SVServicesManager::postUnmanagedFile(const std::string& path, std::function<void(const std::string&)> success,
                                          Failure failure) {
  Gate([this, path, success, failure](const std::optional<std::string>& token) {
    rest_->postUnmanagedFile(path, token, success, Mapped(failure));
  }, failure);
}

void SVServicesManager::deleteAsset(const std::string& asset_id, bool is_folder, SVRestValueSuccess success,
                                    Failure failure) {
  Gate([this, asset_id, is_folder, success, failure](const std::optional<std::string>& token) {
    rest_->deleteAsset(asset_id, is_folder, token, success, Mapped(failure));
  }, failure);
}

// The common way for moves, renames and page indexes to write one metadata key; each passes its
// own key and value. addFileToRecentFiles goes to the REST client directly.
void SVServicesManager::putMetadataWithKey(const std::string& key, const std::string& asset_id, bool is_folder,
                                           const Value& value, bool allow_auto_rename, SVRestStringSuccess success,
                                           Failure failure) {
  Gate([this, key, asset_id, is_folder, value, allow_auto_rename, success, failure](
           const std::optional<std::string>& token) {
    if (asset_id.empty()) return;
    rest_->putMetadataWithKey(key, asset_id, is_folder, value, allow_auto_rename, token, success, Mapped(failure));
  }, failure);
}

void SVServicesManager::moveAssetID(const std::string& asset_id, const std::optional<std::string>& to_parent_id,
                                    bool is_folder, bool allow_auto_rename, SVRestStringSuccess success,
                                    Failure failure) {
  std::optional<std::string> parent = to_parent_id;
  // No target and the placeholder both mean the root: with root_id_ "root-id", a move to nullopt
  // writes "root-id" as the parent.
  if (!parent || *parent == SVServicesManagerConstants::lanthorPlaceholderRootID) parent = root_id_;
  // The root is not fetched here. A caller that may come before it is known runs
  // ensureLanthorRootIDWithSuccess first, or gets this failure without a request being sent.
  if (!parent) {
    Deliver([failure] {
      if (failure) failure(JSONParsingFailure());
    });
    return;
  }
  putMetadataWithKey(SVLanthorFileMetadataConstants::parentID, asset_id, is_folder, Value(*parent), allow_auto_rename,
                     std::move(success), std::move(failure));
}

void SVServicesManager::renameAsset(const std::string& asset_id, const std::string& new_name, bool is_folder,
                                    SVRestStringSuccess success, Failure failure) {
  // The true allows an automatic rename, so the name that counts is the one in the answer and the
  // cache is touched only after it has come.
  putMetadataWithKey(
      SVLanthorFileMetadataConstants::name, asset_id, is_folder, Value(new_name), true,
      [this, asset_id, new_name, is_folder, success](const std::optional<std::string>& renamed_to) {
        // No name in the answer means that the requested one was taken as it is.
        const std::string name = renamed_to.value_or(new_name);
        if (is_folder)
          cache_.renameFolderWithAssetID(asset_id, name);
        else
          cache_.renameFileWithAssetID(asset_id, name);  // not one component: the copy keeps its name
        // The caller gets the service's own answer, so nullopt tells it that the name was not
        // changed.
        if (success) success(renamed_to);
      },
      std::move(failure));
}

// Has no callbacks for a caller: the dirty mark in the cache is the record of whether the page
// reached the server. Both answers are wrapped in WhileAlive, so one that comes after the manager
// is gone does nothing.
void SVServicesManager::saveLastViewedPageIndex(std::int64_t page_index, const std::string& asset_id) {
  // Marked before the write is started, so a page whose write never completes is still known to be
  // unsent.
  cache_.setDirtyPageIndexForEntryWithAssetID(asset_id, true);
  // The mark stays until the server has the page: a failed write is tried again later.
  putMetadataWithKey(
      SVLanthorFileMetadataConstants::lastPageIndex, asset_id, false, Value(page_index), false,
      WhileAlive([this, asset_id](const std::optional<std::string>&) {
        cache_.setDirtyPageIndexForEntryWithAssetID(asset_id, false);
        // Run after a failed page write too, since the file was viewed in any case. Empty
        // callbacks mean that nobody hears how this went.
        addFileToRecentFiles(asset_id, {}, {});
      }),
      WhileAlive([this, asset_id](const platform::Error&) { addFileToRecentFiles(asset_id, {}, {}); }));
}

void SVServicesManager::createPublicLinkForAssetID(const std::string& asset_id,
                                                   const std::optional<std::string>& file_name,
                                                   const std::optional<std::string>& content_type,
                                                   std::uint64_t file_size, const std::string& email_subject,
                                                   SVRestStringSuccess success, Failure failure) {
  // Kept as a value because it is handed over twice, to executeForService and to
  // handleAuthFailure. It reads the access token when it runs, so a run after a new sign-in sends
  // the new token.
  auto send = [this, asset_id, file_name, content_type, file_size, email_subject, success, failure] {
    rest_->postPublicParcelWithAssetID(asset_id, file_name, content_type, file_size, email_subject,
                                       auth_.accessToken(), success, Mapped(failure));
  };
  // Goes to the sign-in manager directly and not through Gate, because it needs its own handling
  // of an authentication failure.
  auth_.executeForService(0, send, [this, send, failure](const platform::Error& error) {
    // Domain and code must both match; a plain network failure, for instance, goes to the caller
    // as it is and starts no sign-in.
    const bool authentication =
        error.domain() == SVServicesConstants::servicesNetworkErrorDomain &&
        (error.code() == SVServicesConstants::servicesErrorCode_authenticationFailure ||
         error.code() == SVServicesConstants::servicesErrorCode_networkAuthenticationFailure);
    if (!authentication) {
      if (failure) failure(error);
      return;
    }
    // A sign-in the user abandons ends the request with the gate's error.
    auth_.handleAuthFailure(error, -1, send, [failure, error] {
      if (failure) failure(error);
    });
  });
}

void SVServicesManager::signOut() {
  // Transfers are stopped before the state they work with is cleared.
  rest_->cancelAllPostRequests();
  rest_->cancelAllGetRequests();
  // The ids belong to the account that is leaving. moveAssetID uses root_id_ without asking the
  // service, so a kept id would send the next account's moves to the old root.
  root_id_.reset();
  auto_upload_id_.reset();
  saving_.reset();
  downloading_.reset();
  // Comes after the ids are reset, so the failure callback of a waiting download finds the manager
  // already without an account's folders or a current download.
  SupersedeDownload(true);
  cache_.clearCache();
}

}  // namespace folivo
