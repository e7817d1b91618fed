// The client of the cloud store's file service: it finds the service's
// URLs from one master URL, owns a foreground and a background session,
// and turns each operation into exactly one request whose outcome reaches
// the caller through its success or its failure callback (status, detail,
// error). The facade above supplies the tokens and reads the failures.
//
// Every authorised request carries its headers (authorisation, Accept,
// conditional headers) on the shared request serializer only while it is
// built: set, issued, cleared, so nothing of one request rides on the
// next. Ids and keys placed in a path are one percent-encoded segment.
//
// The frame (creation, discovery, the convention, cancellation) lives in
// sv_lanthor_rest_client.cpp, the reads and download in
// sv_lanthor_rest_reads.cpp, search and the writes in
// sv_lanthor_rest_writes.cpp, uploads in sv_lanthor_rest_uploads.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/executor.h"
#include "platform/error.h"
#include "platform/net/http_session.h"
#include "platform/settings/value.h"

namespace folivo {

struct SVLanthorRestClientConstants {
  static constexpr long noChangeInFolderContentsCode = 304;
  static constexpr unsigned resourceTimeoutValue = 600;
  static constexpr const char* acceptHeaderValueVersion1 = "application/vnd.quendal.cirrion+json;version=1";
  static constexpr const char* acceptHeaderValueVersion2 = "application/vnd.quendal.cirrion+json;version=2";
  static constexpr const char* contentTypeHeaderValue = "application/vnd.quendal.cirrion+json;version=1; charset=utf-8";
  static constexpr const char* Https = "https";
  static constexpr const char* lanthorTempUploadsPath = "a.com.uploads";
  static constexpr const char* lanthorTempDownloadsPath = "a.com.downloads";
  static constexpr const char* backgroundSessionIdentifier = "com.quendal.reader.SVLanthorRestClient.backgroundSession";
  // The fields a listing asks for.
  static constexpr const char* listingMetadata =
      "name, size, content_type, modified, last_pagenum, bookmarks, shared, parent_id, source";
  // Listings and search results larger than this are refused, not held.
  static constexpr std::size_t maxListingBytes = 64u << 20;
  // A download may exceed the size its listing gave by a quarter and this
  // much (a file changed since it was listed; the network layer's margin,
  // which the Dropbox client keeps too); one whose size is not known is
  // bounded by the setting downloadCapSetting (bytes; absent or not
  // positive: defaultDownloadCapBytes).
  static constexpr std::uint64_t downloadMarginBytes = platform::net::kDownloadMarginBytes;
  static constexpr const char* downloadCapSetting = "cloudDownloadMaxBytes";
  static constexpr std::uint64_t defaultDownloadCapBytes = std::uint64_t{1} << 30;
  // The refusal's error: the file domain's too-large code, not a network
  // error (the network works; the answer was not the file listed).
  static constexpr long downloadTooLargeErrorCode = 263;
  static constexpr const char* downloadTooLargeText =
      "The file the server sent is larger than the file it listed, so the download was stopped.";
};

// What a failure passes besides status and error: the answer of a read
// (or none), or the decoded body of a write (or none).
struct SVRestDetail {
  std::optional<platform::net::HttpResponse> response;
  std::optional<platform::settings::Value> body;
};

using SVRestFailure =
    std::function<void(long status, const SVRestDetail& detail, const std::optional<platform::Error>& error)>;
using SVRestStringSuccess = std::function<void(const std::optional<std::string>&)>;
using SVRestDictionarySuccess = std::function<void(const platform::settings::Dictionary&)>;
using SVRestValueSuccess = std::function<void(const std::optional<platform::settings::Value>&)>;
using SVRestSearchSuccess =
    std::function<void(const platform::settings::Array& results, const std::optional<std::string>& next_page_key)>;
using SVRestListingSuccess = std::function<void(const std::optional<platform::settings::Dictionary>& listing,
                                                const std::optional<std::string>& etag)>;
// Bytes written in this step, total written, total expected.
using SVRestProgress = std::function<void(std::int64_t, std::int64_t, std::int64_t)>;

// The shared request serializer: the headers of the request being built,
// and whether its parameters are a JSON body (else a query or form).
struct SVRequestSerializer {
  bool json = false;
  platform::net::HttpHeaders headers;
  // Sets the header, or removes it when value is none.
  void setValue(const std::optional<std::string>& value, const std::string& name);
};

struct SVLanthorRestClientOptions {
  // Where callbacks run; null: the process's queue of completions.
  platform::dispatch::Executor* completion_queue = nullptr;
};

class SVLanthorRestClient {
 public:
  using Options = SVLanthorRestClientOptions;

  SVLanthorRestClient(std::string master_url, std::string client_id, Options options = {});
  ~SVLanthorRestClient();
  SVLanthorRestClient(const SVLanthorRestClient&) = delete;
  SVLanthorRestClient& operator=(const SVLanthorRestClient&) = delete;

  const std::string& masterURL() const { return master_url_; }
  const std::string& clientID() const { return client_id_; }
  // Empty until the first discovery that succeeds.
  std::string apiURL() const;
  std::string uploadURL() const;
  std::string downloadURL() const;
  std::string usersURL() const;
  std::string sendURL() const;
  std::string uiHelpersURL() const;
  platform::net::HttpSession& sessionManager() { return *foreground_; }
  platform::net::HttpSession& backgroundSessionManager() { return *background_; }
  // A copy of the foreground serializer as it is between requests.
  SVRequestSerializer requestSerializer() const;

  // Discovery: the six URLs replaced together, the identity URL to success.
  void getBaseURLsWithSuccess(std::function<void(const std::string& ims_url)> success,
                              std::function<void(const platform::Error&)> failure);

  // Reads.
  void getRootIDForAccessToken(const std::optional<std::string>& token, SVRestStringSuccess success,
                               SVRestFailure failure);
  void getSystemFoldersForAccessToken(const std::optional<std::string>& token, SVRestDictionarySuccess success,
                                      SVRestFailure failure);
  void listFolder(const std::string& folder_id, const std::optional<std::string>& token,
                  const std::optional<std::string>& etag, SVRestListingSuccess success, SVRestFailure failure);
  void getDownloadTokenForAccessToken(const std::optional<std::string>& token, SVRestStringSuccess success,
                                      SVRestFailure failure);
  void getConnectorUIHelpersWithSuccess(SVRestDictionarySuccess success, SVRestFailure failure);
  // Progress is this download's own, from the network's thread. Bounded by
  // downloadBound(listed_bytes): more bytes stop it, and it fails with
  // downloadTooLargeText (the partial file removed).
  void getAsset(const std::string& asset_id, const std::string& to_path, SVRestProgress progress,
                const std::optional<std::string>& download_token, const std::optional<std::string>& token,
                std::function<void()> success, SVRestFailure failure,
                std::optional<std::uint64_t> listed_bytes = std::nullopt);
  // The most bytes a download of a file listed with that size may bring.
  static std::uint64_t downloadBound(std::optional<std::uint64_t> listed_bytes);
  // With no ids, failure (0, none, none) and nothing sent.
  void getMetadata(const platform::settings::Array& fields, const std::vector<std::string>& asset_ids,
                   const std::optional<std::vector<std::string>>& sources, const std::optional<std::string>& token,
                   SVRestSearchSuccess success, SVRestFailure failure);
  void getSourceForAsset(const std::string& asset_id, const std::optional<std::string>& token,
                         std::function<void(const std::string&)> success, SVRestFailure failure);
  void getRootedForAsset(const std::string& asset_id, const std::optional<std::string>& token,
                         std::function<void(bool)> success, SVRestFailure failure);
  void putRootedForAsset(const std::string& asset_id, bool rooted, const std::optional<std::string>& token,
                         SVRestStringSuccess success, SVRestFailure failure);

  // Search and writes.
  void postSearchWithJSONQuery(const platform::settings::Value& query, const std::optional<std::string>& token,
                               SVRestSearchSuccess success, SVRestFailure failure);
  void postFolderWithName(const std::string& name, const std::string& parent_id,
                          const std::optional<std::string>& token, SVRestStringSuccess success,
                          SVRestFailure failure);
  void deleteAsset(const std::string& asset_id, bool is_folder, const std::optional<std::string>& token,
                   SVRestValueSuccess success, SVRestFailure failure);
  void putMetadataWithKey(const std::string& key, const std::string& asset_id, bool is_folder,
                          const platform::settings::Value& value, bool allow_auto_rename,
                          const std::optional<std::string>& token, SVRestStringSuccess success,
                          SVRestFailure failure);
  void deleteMetadataWithKey(const std::string& key, const std::vector<std::string>& asset_ids,
                             const std::optional<std::string>& token, SVRestValueSuccess success,
                             SVRestFailure failure);
  void postPublicParcelWithAssetID(const std::string& asset_id, const std::optional<std::string>& file_name,
                                   const std::optional<std::string>& content_type, std::uint64_t file_size,
                                   const std::string& email_subject, const std::optional<std::string>& token,
                                   SVRestStringSuccess success, SVRestFailure failure);
  void getUsersAnonCohortsWithSuccess(SVRestValueSuccess success, SVRestFailure failure);

  // Uploads, in the background session: a new document into a folder
  // (success: its id, and the name the service chose instead of the file's
  // when the folder held that name), new contents of a document (success:
  // none, once its page index is written), an unmanaged file for the
  // conversion services (success: the stored file's id). Progress is each
  // upload's own, from the network's thread. The body is written first
  // into a private file of its own, removed when the upload ends.
  using SVRestAssetSuccess =
      std::function<void(const std::optional<std::string>& asset_id, const std::optional<std::string>& renamed_to)>;
  void postAssetFromPath(const std::string& path, const std::string& parent_id, std::int64_t last_viewed_page_index,
                         const std::optional<std::string>& user_bookmarks_json,
                         const std::optional<std::string>& task_description, SVRestProgress progress,
                         const std::optional<std::string>& token, SVRestAssetSuccess success, SVRestFailure failure);
  void putAsset(const std::string& asset_id, const std::string& path, std::int64_t last_viewed_page_index,
                const std::optional<std::string>& user_bookmarks_json, const std::optional<std::string>& token,
                SVRestProgress progress, SVRestStringSuccess success, SVRestFailure failure);
  void postUnmanagedFile(const std::string& path, const std::optional<std::string>& token,
                         std::function<void(const std::string&)> success, SVRestFailure failure);
  // A new, empty body file in the private uploads folder of the cache
  // folder (lanthor_rest::StagingFolder); empty when none can be made.
  static std::string tempFilePath();
  static void removeTempStreamedFile(const std::string& path);
  // The media type of the path's extension, or empty.
  static std::string mimeTypeForPath(const std::string& path);

  // Cancellation of the tasks under way at the call.
  void cancelAllPostAssetRequests();
  void cancelPostAssetTaskWithDescription(const std::string& description);
  void cancelAllPostRequests();
  void cancelGetRequestsForAsset(const std::string& asset_id);
  void cancelAllGetRequests();

  // The private folder of the cache folder where downloads wait until
  // complete (lanthor_rest::StagingFolder).
  static std::string temporaryDownloadDirPath();

 private:
  struct Tasks;
  struct Call {
    Call(std::string method_, std::string url_) : method(std::move(method_)), url(std::move(url_)) {}
    std::string method, url;
    bool background = false;
    bool json = false;  // a JSON body (the JSON serializer swapped in)
    std::optional<platform::settings::Value> parameters;
    std::string raw_body;  // a body already written
    std::string body_file, download_file;  // an upload's body, a download's file
    platform::net::HttpHeaders headers;  // set on the serializer for this request only
    std::size_t max_bytes = 8u << 20;
    std::uint64_t max_download_bytes = 0;  // of a download's file; 0: no bound
    std::string description;
  };
  using Completion = std::function<void(const platform::net::HttpResponse&)>;

  std::string Base(std::string SVLanthorRestClient::*field) const;
  // The request convention: headers set, request built and issued, headers cleared.
  std::shared_ptr<platform::net::HttpTask> Issue(Call call, Completion completion,
                                                 platform::net::HttpSession::ProgressHandler progress = {});
  platform::net::HttpRequest BuildRequest(const Call& call) const;
  void Fail(const SVRestFailure& failure, long status, SVRestDetail detail,
            std::optional<platform::Error> error) const;
  // The GET-type request: failure (status, response, error); success with the body.
  void Read(Call call, std::function<void(const std::optional<platform::settings::Value>&, long status,
                                          const platform::net::HttpResponse&)> body,
            SVRestFailure failure);
  // A data task: failure (status, decoded body, error).
  void Write(Call call, SVRestValueSuccess body, SVRestFailure failure);
  // Writes the body (the metadata part when given, then the file) and
  // sends it; done gets the answer once the body file is gone.
  void Upload(Call call, const std::optional<std::string>& metadata, const std::string& path,
              SVRestProgress progress, std::function<void(const platform::net::HttpResponse&)> done,
              SVRestFailure failure);
  void Cancel(bool background, const std::string& method, const std::optional<std::string>& url,
              const std::optional<std::string>& description);

  std::string master_url_, client_id_;
  platform::dispatch::Executor* queue_;
  mutable std::mutex mutex_;
  SVRequestSerializer serializer_;
  std::string api_url_, upload_url_, download_url_, users_url_, send_url_, ui_helpers_url_;
  std::unique_ptr<platform::net::HttpSession> foreground_, background_;
  std::shared_ptr<Tasks> tasks_;
};

// The JSON-parsing-failure error of the services domain.
platform::Error JSONParsingFailure();

}  // namespace folivo
