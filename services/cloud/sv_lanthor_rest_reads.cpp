// The file service's reads: root id, system folders, folder listings with
// entity tags, the download token, the connectors' descriptions, metadata
// of assets, an asset's source and rooted flag, and the download of a file
// into a local path.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "platform/files/files.h"
#include "platform/net/net_error.h"
#include "platform/settings/user_defaults.h"
#include "services/cloud/kn_json_response_serializer.h"
#include "services/cloud/sv_lanthor_rest_client.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_constants.h"
#include "services/cloud/sv_lanthor_rest_support.h"
#include "services/cloud/sv_url_reference.h"

namespace folivo {

using platform::settings::Dictionary;
using platform::settings::Value;
using Constants = SVLanthorRestClientConstants;
using namespace lanthor_rest;

namespace {







// Carries the raw code from MoveIntoPlace, an errno or the value of a std::error_code, under its
// own key, so the cause of the failed move stays readable behind the general message.
platform::Error FileError(int code) {
  return platform::Error(platform::kCocoaErrorDomain, 512,
                         {{"NSLocalizedDescription", std::string("The downloaded file could not be put in place.")},
                          {"NSUnderlyingErrorCode", code}});
}

// Moves the finished download into place: a rename when both are on one
// file system, else a copy beside the destination renamed over it, so the
// destination is either the old file or the whole new one.
int MoveIntoPlace(const std::string& from, const std::string& to) {
  // Passing this to copy_file selects the overload that reports through it instead of throwing, so
  // a failed copy comes back as a return code like every other failure here.
  std::error_code error;
  const std::filesystem::path destination(to);
  // rename does not create folders, so the parent is dealt with first. A bare name such as "a.bin"
  // has no parent path and skips this.
  if (destination.has_parent_path()) platform::files::PrivateFolder(destination.parent_path().string());
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  // Only EXDEV, source and destination on different file systems, is worth a copy. Any other errno
  // goes straight back to the caller with the source still in place.
  if (errno != EXDEV) return errno;
  // The copy sits in the destination's own folder, so the second rename stays within one file
  // system: "/docs/a.pdf" is first written as "/docs/a.pdf.download". A leftover of that name is
  // overwritten.
  const std::string beside = to + ".download";
  std::filesystem::copy_file(from, beside, std::filesystem::copy_options::overwrite_existing, error);
  if (error || ::rename(beside.c_str(), to.c_str()) != 0) {
    // Read before the unlink below, which may change errno. The rename runs only when the copy
    // succeeded, so a set error means the copy failed and otherwise errno belongs to the rename.
    const int code = error ? error.value() : errno;
    ::unlink(beside.c_str());
    return code;
  }
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

// Token and base URL are checked before anything is sent, and either one missing ends in the
// failure callback with status 0. The other token-based reads follow the same pattern.
void SVLanthorRestClient::getRootIDForAccessToken(const std::optional<std::string>& token, SVRestStringSuccess success,
                                                  SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  // Fetched once into a local, so the emptiness check and the URL built below use the same value.
  const std::string api = apiURL();
  if (api.empty()) return Fail(failure, 0, {}, NotDiscovered());
  // The path is appended with no separator, so the base has to end in a slash.
  Call call{"GET", api + "root"};
  call.headers = {{"Authorization", Bearer(*token)}, {"Accept", Constants::acceptHeaderValueVersion1}};
  // The handler holds copies of both callbacks, because it may run after this method has returned.
  // failure is also handed to Read, for calls that fail before there is a body to interpret.
  Read(
      std::move(call),
      [success, failure](const std::optional<Value>& body, long, const platform::net::HttpResponse&) {
        const Dictionary* dictionary = AsDictionary(body);
        if (!dictionary) {
          if (failure) failure(0, {}, JSONParsingFailure());
        } else if (success) {
          // The optional from StringMember is passed on unchecked, so success can arrive without
          // an id. getSourceForAsset is stricter and turns an empty result into a failure.
          success(StringMember(dictionary, "id"));
        }
      },
      failure);
}

// Trades the access token for the separate token that getAsset sends under its "Download" scheme;
// getAsset does not accept the access token in its place.
void SVLanthorRestClient::getDownloadTokenForAccessToken(const std::optional<std::string>& token,
                                                         SVRestStringSuccess success, SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string api = apiURL();
  if (api.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Call call{"GET", api + "session/download_token"};
  call.headers = {{"Authorization", Bearer(*token)}, {"Accept", Constants::acceptHeaderValueVersion1}};
  Read(
      std::move(call),
      [success, failure](const std::optional<Value>& body, long, const platform::net::HttpResponse&) {
        const Dictionary* dictionary = AsDictionary(body);
        if (!dictionary) {
          if (failure) failure(0, {}, JSONParsingFailure());
        } else if (success) {
          success(StringMember(dictionary, "download_token"));
        }
      },
      failure);
}

void SVLanthorRestClient::getSystemFoldersForAccessToken(const std::optional<std::string>& token,
                                                         SVRestDictionarySuccess success, SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string api = apiURL();
  if (api.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Call call{"GET", api + "system_folders"};
  // This call asks for version 2 of the answer, while the other reads here that send an Accept
  // header ask for version 1.
  call.headers = {{"Authorization", Bearer(*token)}, {"Accept", Constants::acceptHeaderValueVersion2}};
  Read(
      std::move(call),
      [success, failure](const std::optional<Value>& body, long, const platform::net::HttpResponse&) {
        const Dictionary* dictionary = AsDictionary(body);
        if (!dictionary) {
          // A body that is not a dictionary fails here without an error object, so callers must
          // not count on one being present.
          if (failure) failure(0, {}, std::nullopt);
        } else if (success) {
          success(*dictionary);
        }
      },
      failure);
}

// A conditional read. Without an etag it fetches the whole listing; with one, the server may
// answer that nothing changed, and success then gets no listing and the caller's own tag back.
void SVLanthorRestClient::listFolder(const std::string& folder_id, const std::optional<std::string>& token,
                                     const std::optional<std::string>& etag, SVRestListingSuccess success,
                                     SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string api = apiURL();
  if (api.empty()) return Fail(failure, 0, {}, NotDiscovered());
  // The id becomes part of the path, where a raw slash or question mark would make the URL name
  // another resource, hence URLPathSegment.
  Call call{"GET", api + "folders/" + URLPathSegment(folder_id)};
  call.headers = {{"Authorization", Bearer(*token)}, {"Accept", Constants::acceptHeaderValueVersion1}};
  if (etag) call.headers.emplace_back("If-None-Match", *etag);
  call.parameters = Value(Dictionary{{"metadata", Constants::listingMetadata}});
  call.max_bytes = Constants::maxListingBytes;
  Read(
      std::move(call),
      [success, failure, etag](const std::optional<Value>& body, long status,
                               const platform::net::HttpResponse& response) {
        // A dictionary is looked for before the status is examined, so the "no change" branch is
        // reached only when there is no listing to deliver. Anything left over is a parsing
        // failure.
        if (const Dictionary* dictionary = AsDictionary(body)) {
          const std::string tag = response.Header("etag");
          // An empty tag becomes nullopt, so that a caller storing it does not later send an empty
          // If-None-Match.
          if (success) success(*dictionary, tag.empty() ? std::nullopt : std::optional(tag));
        } else if (status == Constants::noChangeInFolderContentsCode) {
          // An empty listing means "keep what you have", not "the folder is empty"; an empty
          // folder still arrives as a dictionary.
          if (success) success(std::nullopt, etag);
        } else if (failure) {
          failure(0, {}, JSONParsingFailure());
        }
      },
      failure);
}

// Takes no token and sends no Authorization header. It uses its own base URL, and both a missing
// base and an unusable body fail without an error object.
void SVLanthorRestClient::getConnectorUIHelpersWithSuccess(SVRestDictionarySuccess success, SVRestFailure failure) {
  const std::string base = uiHelpersURL();
  if (base.empty()) return Fail(failure, 0, {}, std::nullopt);
  Call call{"GET", base + "ui_helpers/connectors"};
  call.headers = {{"Accept", Constants::acceptHeaderValueVersion1}};
  Read(
      std::move(call),
      [success, failure](const std::optional<Value>& body, long, const platform::net::HttpResponse&) {
        const Dictionary* dictionary = AsDictionary(body);
        if (!dictionary) {
          if (failure) failure(0, {}, std::nullopt);
        } else if (success) {
          success(*dictionary);
        }
      },
      failure);
}

// Picks the byte limit for a download. A listed size wins, even a listed 0, since only its
// presence is tested; next comes the user setting, then the built-in default.
std::uint64_t SVLanthorRestClient::downloadBound(std::optional<std::uint64_t> listed_bytes) {
  if (listed_bytes) return platform::net::DownloadBoundOfListing(*listed_bytes);
  const std::int64_t cap = platform::settings::UserDefaults::Standard().IntegerForKey(Constants::downloadCapSetting);
  // The sign test comes before the cast: -1 would otherwise turn into 18446744073709551615, in
  // effect no limit. Zero and negative settings both fall back to the default.
  return cap > 0 ? static_cast<std::uint64_t>(cap) : Constants::defaultDownloadCapBytes;
}

// Downloads into a temporary file and moves it to to_path only once the answer is complete and
// good, so a failed transfer never touches an existing file there. The handler below owns the
// temporary file and must remove or move it on each way out. The unnamed string parameter is
// ignored.
void SVLanthorRestClient::getAsset(const std::string& asset_id, const std::string& to_path, SVRestProgress progress,
                                   const std::optional<std::string>& download_token, const std::optional<std::string>&,
                                   std::function<void()> success, SVRestFailure failure,
                                   std::optional<std::uint64_t> listed_bytes) {
  // The download token is the download's only authorisation.
  if (!download_token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string base = downloadURL();
  if (base.empty()) return Fail(failure, 0, {}, NotDiscovered());
  const std::string folder = temporaryDownloadDirPath();
  std::string temporary = folder + "/download-XXXXXX";
  // mkstemp replaces the six X characters in the string itself, so temporary must be writable and
  // holds the real name afterwards. It also creates the file, which keeps simultaneous downloads
  // apart. An empty folder skips the call, as the template would then point at the root directory.
  // Only the name is needed later, so the descriptor is closed at once.
  const int descriptor = folder.empty() ? -1 : ::mkstemp(temporary.data());
  if (descriptor < 0) return Fail(failure, 0, {}, platform::net::NetErrorObject(platform::net::kNetCannotWriteToFile));
  ::close(descriptor);
  Call call{"GET", ResolveURLReference(base, "assets/" + URLPathSegment(asset_id))};
  call.headers = {{"Authorization", "Download " + *download_token}};
  call.download_file = temporary;
  call.max_download_bytes = downloadBound(listed_bytes);
  // Stays empty when the caller wants no progress.
  platform::net::HttpSession::ProgressHandler on_progress;
  // Turns running totals into steps: totals of 100, 250 and 250 report 100, then 150, then
  // nothing. The last total lives behind a shared pointer because the lambda's own captures are
  // const and copies of the handler must share one count.
  if (progress)
    on_progress = [progress, last = std::make_shared<std::int64_t>(0)](const platform::net::HttpProgress& step) {
      const std::int64_t written = step.received - *last;
      // A repeated or lower total is dropped and leaves the last total as it was, so the reported
      // steps never add up to more than the highest total seen.
      if (written <= 0) return;
      *last = step.received;
      progress(written, step.received, step.to_receive);
    };
  // The handler gets the raw response and sorts it out itself. Cancellation and the size limit
  // come before the general failure test because each needs its own outcome.
  Issue(
      std::move(call),
      [temporary, to_path, success, failure](const platform::net::HttpResponse& response) {
        if (response.error == platform::net::kNetCancelled) {
          ::unlink(temporary.c_str());
          // A cancelled download calls neither success nor failure, so a caller that cancels must
          // do its own tidying up.
          return;
        }
        if (response.error == platform::net::kNetDataLengthExceedsMaximum) {
          ::unlink(temporary.c_str());
          if (failure)
            failure(0, {},
                    platform::Error(platform::kCocoaErrorDomain, Constants::downloadTooLargeErrorCode,
                                    {{"NSLocalizedDescription", std::string(Constants::downloadTooLargeText)}}));
          return;
        }
        if (!response.ok()) {
          ::unlink(temporary.c_str());
          if (failure)
            failure(response.status, {response.status ? std::optional(response) : std::nullopt, std::nullopt},
                    KNJSONResponseSerializer::errorForFailedResponse(response));
          return;
        }
        // A 3xx answer (a 304) carries no file.
        if (response.status >= 300) {
          ::unlink(temporary.c_str());
          if (failure) failure(response.status, {response, std::nullopt}, std::nullopt);
          return;
        }
        // The transfer has worked by now, so a failure from here carries a successful status such
        // as 200 together with the file error. Callers must not judge the outcome by status alone.
        if (const int code = MoveIntoPlace(temporary, to_path); code != 0) {
          ::unlink(temporary.c_str());
          if (failure) failure(response.status, {response, std::nullopt}, FileError(code));
          return;
        }
        // Reached only after the move, so the caller can open to_path right away.
        if (success) success();
      },
      std::move(on_progress));
}

// Expressed as a search by id. For ids "a" and "b" the query is {"metadata": fields, "q":
// {"object_id": {"$in": ["a", "b"]}}}. The token is not checked here but handed on to
// postSearchWithJSONQuery.
void SVLanthorRestClient::getMetadata(const platform::settings::Array& fields, const std::vector<std::string>& asset_ids,
                                      const std::optional<std::vector<std::string>>& sources,
                                      const std::optional<std::string>& token, SVRestSearchSuccess success,
                                      SVRestFailure failure) {
  // A caller waits for one of its callbacks, even when there is nothing to ask.
  if (asset_ids.empty()) return Fail(failure, 0, {}, std::nullopt);
  platform::settings::Array ids(asset_ids.begin(), asset_ids.end());
  Dictionary query{{"metadata", Value(fields)},
                   {"q", Value(Dictionary{{"object_id", Value(Dictionary{{"$in", Value(std::move(ids))}})}})}};
  // No sources leaves the key out altogether, whereas a present but empty list is sent as an empty
  // array.
  if (sources) query["sources"] = Value(platform::settings::Array(sources->begin(), sources->end()));
  postSearchWithJSONQuery(Value(std::move(query)), token, std::move(success), std::move(failure));
}

void SVLanthorRestClient::getSourceForAsset(const std::string& asset_id, const std::optional<std::string>& token,
                                            std::function<void(const std::string&)> success, SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string api = apiURL();
  if (api.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Call call{"GET", ResolveURLReference(api, "assets/" + URLPathSegment(asset_id) + "/metadata/source")};
  call.headers = {{"Authorization", Bearer(*token)}, {"Accept", Constants::acceptHeaderValueVersion1}};
  Read(
      std::move(call),
      [success, failure](const std::optional<Value>& body, long, const platform::net::HttpResponse&) {
        const Dictionary* dictionary = AsDictionary(body);
        const std::optional<std::string> source = dictionary ? StringMember(dictionary, "source") : std::nullopt;
        // Covers both a body that is no dictionary and one without a usable "source", so success
        // always receives a real string.
        if (!source) {
          if (failure) failure(0, {}, JSONParsingFailure());
        } else if (success) {
          success(*source);
        }
      },
      failure);
}

void SVLanthorRestClient::getRootedForAsset(const std::string& asset_id, const std::optional<std::string>& token,
                                            std::function<void(bool)> success, SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string api = apiURL();
  if (api.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Call call{"GET", ResolveURLReference(api, "assets/" + URLPathSegment(asset_id) + "/rooted")};
  call.headers = {{"Authorization", Bearer(*token)}, {"Accept", Constants::acceptHeaderValueVersion1}};
  Read(
      std::move(call),
      [success, failure](const std::optional<Value>& body, long, const platform::net::HttpResponse&) {
        const Dictionary* dictionary = AsDictionary(body);
        const Value* rooted = dictionary ? Member(dictionary, "rooted") : nullptr;
        // A missing flag is a failure and is not read as false, so a caller cannot mistake an
        // incomplete answer for an asset that is not rooted.
        if (!rooted || !rooted->is_number()) {
          if (failure) failure(0, {}, JSONParsingFailure());
        } else if (success) {
          success(rooted->AsBool());
        }
      },
      failure);
}

// Sends the new flag as a JSON body, {"rooted": true} for example, and reports the name the server
// gave the asset if it renamed it.
void SVLanthorRestClient::putRootedForAsset(const std::string& asset_id, bool rooted,
                                            const std::optional<std::string>& token, SVRestStringSuccess success,
                                            SVRestFailure failure) {
  if (!token) return Fail(failure, 0, {}, AuthenticationFailure());
  const std::string api = apiURL();
  if (api.empty()) return Fail(failure, 0, {}, NotDiscovered());
  Call call{"PUT", ResolveURLReference(api, "assets/" + URLPathSegment(asset_id) + "/rooted")};
  call.json = true;
  call.parameters = Value(Dictionary{{"rooted", rooted}});
  call.headers = {{"Authorization", Bearer(*token)}, {"Content-Type", Constants::contentTypeHeaderValue}};
  Read(
      std::move(call),
      [success](const std::optional<Value>& body, long, const platform::net::HttpResponse&) {
        const Dictionary* dictionary = AsDictionary(body);
        // A missing body or missing "renamed_to" still counts as success, with nullopt, so failure
        // is left entirely to Read once the call is issued.
        if (success) success(dictionary ? StringMember(dictionary, "renamed_to") : std::nullopt);
      },
      failure);
}

}  // namespace folivo
