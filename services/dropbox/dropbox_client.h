// The Dropbox client: the documented HTTP API v2, spoken over platform/net
// to the hosts of the services configuration. Every call is synchronous on
// the caller's thread (the app runs them on a worker queue), ends once, and
// can be cancelled through its flag.
//
// Accounts: linking is OAuth 2's code flow with PKCE (S256) and offline
// access; the refresh token of each account lives in the secret store only
// (service kSecretService, the account id as account), the linked ids in
// the setting kAccountsSetting; access tokens stay in memory. Unlinking
// revokes the token on the server, then forgets the secret. Without an app
// key (the setting kAppKeySetting, empty unless the user set one) the client
// is not set up and sends nothing.
//
// Tokens go only to the configured hosts, over https (or to this machine,
// for tests' servers), and are never logged or put in an error text.
// Answers 429 and 503 are waited out (Retry-After) a bounded number of times.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http_session.h"
#include "pods/networking/services_configuration.h"
#include "services/dropbox/dropbox_pkce.h"
#include "services/dropbox/dropbox_types.h"

namespace platform::secrets {
class SecretStore;
}

namespace folivo {

// One file of a batch upload and how it is committed.
struct DropboxUploadEntry {
  std::string local_path;
  std::string remote_path;  // the target, beginning with "/"
  enum class Mode { kAdd, kOverwrite, kUpdate };
  Mode mode = Mode::kAdd;
  std::string update_rev;  // kUpdate: the revision the upload replaces
  bool autorename = false;
  std::string client_modified;  // RFC 3339 UTC, seconds; empty: none
  bool mute = true;
};

// Bytes moved so far and expected in all (0 when not known).
using DropboxProgress = std::function<void(std::int64_t done, std::int64_t expected)>;

class DropboxClient {
 public:
  static constexpr char kSecretService[] = "dropbox";
  static constexpr char kAppKeySetting[] = "dropboxAppKey";
  static constexpr char kAccountsSetting[] = "dropboxLinkedAccounts";
  static constexpr char kNotSetUpText[] = "Dropbox is not set up on this computer";
  static constexpr char kTooLargeText[] =
      "The file Dropbox sent is larger than the file it listed, so the download was stopped.";

  struct Options {
    std::string app_key;  // empty: not set up
    pods::DropboxHosts hosts;
    platform::secrets::SecretStore* secrets = nullptr;  // null: the standard store
    // Waits out a Retry-After (seconds); null: sleeps, watching the cancel flag.
    std::function<void(double seconds, const std::atomic<bool>* cancel)> wait;
    int max_attempts = 4;          // of one call, 429 and 503 included
    double max_retry_after = 300;  // seconds one wait may last
    std::size_t upload_chunk_bytes = 8u << 20;
    std::size_t max_pages = 1000;  // of one listing
    std::uint64_t max_download_bytes = std::uint64_t{4} << 30;
  };

  // The app's client: the app key of the setting, the configured hosts.
  static Options StandardOptions();

  // While one lives, the calls this thread makes tell on_wait how long they
  // are about to wait out a busy answer (seconds, after the bound), before
  // each wait; the innermost one on a thread is told. Calls are synchronous,
  // so a caller learns that its own call waits, and why its answer is late.
  class WaitNotice {
   public:
    explicit WaitNotice(std::function<void(double seconds)> on_wait);
    ~WaitNotice();
    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;

   private:
    friend class DropboxClient;
    static void Tell(double seconds);
    std::function<void(double)> on_wait_;
    WaitNotice* outer_;
  };

  explicit DropboxClient(Options options);
  ~DropboxClient();
  DropboxClient(const DropboxClient&) = delete;
  DropboxClient& operator=(const DropboxClient&) = delete;

  bool isSetUp() const { return !options_.app_key.empty(); }
  const Options& options() const { return options_; }

  // --- Accounts
  // The page to open in the user's browser for this attempt.
  std::string authorizationUrl(const DropboxPkce& pkce, const std::string& redirect_uri) const;
  // Trades the redirect's code for tokens; the account id on success (its
  // refresh token stored, the id among the linked ones).
  DropboxResult<std::string> finishAuthorization(const DropboxPkce& pkce,
                                                 const std::string& redirect_uri,
                                                 const std::string& code,
                                                 const std::atomic<bool>* cancel = nullptr);

  enum class Restored { kAll, kSomeUnavailable };
  // Rebuilds the table of linked accounts from the setting and the secret
  // store: an id whose secret is gone is dropped; while the store does not
  // answer, the id stays (not authorised) and kSomeUnavailable is answered,
  // so that nothing of it is pruned.
  Restored reauthorize();
  // The linked ids, in the order they were linked.
  std::vector<std::string> linkedAccountIds() const;
  // Linked with a readable credential.
  bool isAuthorized(const std::string& account_id) const;
  bool secretStoreUnavailable() const;
  // Revokes the account's token (best effort), forgets its secret and its
  // id; the error, when the secret could not be removed.
  DropboxResult<DropboxNothing> unlink(const std::string& account_id);
  // A current access token of the account (refreshed when none is held).
  DropboxResult<std::string> accessToken(const std::string& account_id,
                                         const std::atomic<bool>* cancel = nullptr);

  // --- Calls (the paths are the server's, "" for an account's root)
  DropboxResult<DropboxAccount> getCurrentAccount(const std::string& account_id,
                                                  const std::atomic<bool>* cancel = nullptr);
  DropboxResult<DropboxMetadata> getMetadata(const std::string& account_id, const std::string& path,
                                             const std::atomic<bool>* cancel = nullptr);
  // Every page of the folder, in the server's order; a failed page fails it
  // all. Bounded by max_pages and by a cursor that comes back unchanged.
  // page_limit: entries a page may hold (0: the server's choice).
  DropboxResult<std::vector<DropboxMetadata>> listFolder(const std::string& account_id,
                                                         const std::string& path,
                                                         const std::atomic<bool>* cancel = nullptr,
                                                         unsigned page_limit = 0);
  // Downloads to destination (replaced whole only when complete). A file
  // whose listing gave its size (listed_bytes) may bring only as much as
  // platform::net::DownloadBoundOfListing allows, else max_download_bytes:
  // more stops it with kTooLargeText, the partial file removed.
  DropboxResult<DropboxMetadata> download(const std::string& account_id, const std::string& path,
                                          const std::string& destination,
                                          const DropboxProgress& progress = {},
                                          const std::atomic<bool>* cancel = nullptr,
                                          std::optional<std::uint64_t> listed_bytes = std::nullopt);
  // A PNG thumbnail ("w128h128" and the like) to destination; an answer
  // longer than max_bytes (0: the download limit) fails.
  DropboxResult<DropboxMetadata> getThumbnail(const std::string& account_id,
                                              const std::string& path, const std::string& size,
                                              const std::string& destination,
                                              const std::atomic<bool>* cancel = nullptr,
                                              std::uint64_t max_bytes = 0);
  // Uploads the files in sessions of upload_chunk_bytes and commits them in
  // one batch: one result per entry, in order; the whole call fails only
  // when no entry could be committed for a reason common to all.
  DropboxResult<std::vector<DropboxResult<DropboxMetadata>>> uploadBatch(
      const std::string& account_id, const std::vector<DropboxUploadEntry>& entries,
      const DropboxProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);
  // The file's shared link: a new one, or the one it already has.
  DropboxResult<std::string> sharedLink(const std::string& account_id, const std::string& path,
                                        const std::atomic<bool>* cancel = nullptr);

 private:
  struct Account {
    std::string access_token;
    bool readable = false;  // its refresh token could be read
  };
  // One exchange, waiting out 429 and 503; the answer or the error.
  DropboxResult<platform::net::HttpResponse> Exchange(platform::net::HttpRequest request,
                                                      const std::atomic<bool>* cancel,
                                                      const DropboxProgress& progress = {});
  // An authorised exchange: the bearer set, refreshed once on 401.
  DropboxResult<platform::net::HttpResponse> Authorised(const std::string& account_id,
                                                        platform::net::HttpRequest request,
                                                        const std::atomic<bool>* cancel,
                                                        const DropboxProgress& progress = {});
  // A JSON call on the API host: the answer's body.
  DropboxResult<std::string> Call(const std::string& account_id, const std::string& endpoint,
                                  const nlohmann::json& argument, const std::atomic<bool>* cancel);
  // A content call: the argument in "Dropbox-API-Arg".
  DropboxResult<platform::net::HttpResponse> Content(
      const std::string& account_id, const std::string& endpoint, const nlohmann::json& argument,
      std::string body, const std::string& download_file, const std::atomic<bool>* cancel,
      const DropboxProgress& progress = {}, std::uint64_t max_download_bytes = 0);
  DropboxResult<std::string> Refresh(const std::string& account_id,
                                     const std::atomic<bool>* cancel);
  DropboxResult<DropboxMetadata> ResultMetadata(
      const DropboxResult<platform::net::HttpResponse>& answer, bool thumbnail);
  DropboxResult<std::string> UploadSession(const std::string& account_id,
                                           const DropboxUploadEntry& entry, std::uint64_t* offset,
                                           std::int64_t done_before, std::int64_t expected,
                                           const DropboxProgress& progress,
                                           const std::atomic<bool>* cancel);
  void StoreAccountIds();
  platform::secrets::SecretStore& Secrets() const;
  DropboxError NotSetUp() const;

  Options options_;
  std::unique_ptr<platform::net::HttpSession> session_;
  mutable std::mutex mutex_;
  std::vector<std::string> order_;
  std::map<std::string, Account> accounts_;
};

}  // namespace folivo
