/*
 * Links Dropbox accounts and runs their metadata, listing, download, upload and sharing requests.
 * A public method builds its arguments and goes through Call for JSON or Content for file bytes;
 * both pass to Authorised, which adds a bearer token, and then to Exchange, which blocks until an
 * answer, an error or a cancel. Refresh tokens live in the secret store and access tokens only in
 * memory, while the list of account ids goes to the user defaults. reauthorize or
 * finishAuthorization must have registered an account before its requests can get a token. The
 * account map and its order share one mutex, which is released before network calls.
 */
#include "services/dropbox/dropbox_client.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "platform/net/net_error.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/user_defaults.h"
#include "platform/settings/value.h"
#include "pods/networking/zfk_url_strings.h"
#include "services/dropbox/dropbox_local_paths.h"
#include "services/dropbox/dropbox_wire.h"

namespace folivo {
namespace {

using platform::net::HttpRequest;
using platform::net::HttpResponse;
using Kind = DropboxError::Kind;

DropboxError Failure(Kind kind, std::string description) {
  DropboxError error;
  error.kind = kind;
  error.description = std::move(description);
  return error;
}

DropboxError Cancelled() { return Failure(Kind::kCancelled, "Cancelled."); }

// Names and values are encoded before they are joined, so an ampersand or equals sign inside a
// value cannot be read as a field boundary. Two fields come out as name=value&name=value, and an
// empty list gives an empty body.
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += pods::PercentEncoded(name) + "=" + pods::PercentEncoded(value);
  }
  return body;
}

// Sleeps in slices of 50 ms so that a cancel ends a long wait almost at once. A null cancel waits
// the full time, and zero or negative seconds return immediately. The steady clock keeps the wait
// right when the system time is changed.
void SleepWatching(double seconds, const std::atomic<bool>* cancel) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end && !(cancel && cancel->load()))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Builds the commit part of one finish_batch_v2 entry. Add and overwrite are sent as plain
// strings, but update has to be a tagged object because it carries the revision it replaces. The
// modification time is left out when empty, since an empty string is no timestamp.
nlohmann::json CommitOf(const DropboxUploadEntry& entry) {
  nlohmann::json commit = {
      {"path", entry.remote_path}, {"autorename", entry.autorename}, {"mute", entry.mute}};
  switch (entry.mode) {
    case DropboxUploadEntry::Mode::kAdd:
      commit["mode"] = "add";
      break;
    case DropboxUploadEntry::Mode::kOverwrite:
      commit["mode"] = "overwrite";
      break;
    case DropboxUploadEntry::Mode::kUpdate:
      commit["mode"] = {{".tag", "update"}, {"update", entry.update_rev}};
      break;
  }
  if (!entry.client_modified.empty()) commit["client_modified"] = entry.client_modified;
  return commit;
}

// The tag of a failed batch entry ("path/conflict", "lookup_failed"), as a summary.
std::string FailureSummary(const nlohmann::json& entry) {
  // Each level names its variant in .tag and holds the details under a key of that same name. For
  // {".tag": "failure", "failure": {".tag": "path", "path": {".tag": "conflict"}}} the outer tag
  // is skipped and the next two give "path/conflict".
  std::string summary;
  const nlohmann::json* level = &entry;
  // The depth limit bounds the walk to three joined tags below the outer one, however deep the
  // answer nests. An entry that is no object, or has no string tag, leaves the summary empty.
  for (int depth = 0; depth < 4 && level->is_object(); ++depth) {
    const auto tag = level->find(".tag");
    if (tag == level->end() || !tag->is_string()) break;
    const std::string name = tag->get<std::string>();
    if (depth > 0) summary += summary.empty() ? name : "/" + name;
    const auto inner = level->find(depth == 0 ? "failure" : name);
    if (inner == level->end()) break;
    level = &*inner;
  }
  return summary;
}

}  // namespace

namespace {
// Head of a per-thread chain of notices, linked through outer_. Being thread-local it needs no
// lock, and a wait on one thread is not told to a notice made on another.
thread_local DropboxClient::WaitNotice* innermost_wait_notice = nullptr;
}  // namespace

// The new notice remembers the current head and takes its place until it is destroyed. Notices
// must therefore end in reverse order of creation and on the thread that made them, as scoped
// locals do; otherwise the head would point at a dead object.
DropboxClient::WaitNotice::WaitNotice(std::function<void(double seconds)> on_wait)
    : on_wait_(std::move(on_wait)), outer_(innermost_wait_notice) {
  innermost_wait_notice = this;
}

DropboxClient::WaitNotice::~WaitNotice() { innermost_wait_notice = outer_; }

// Only the innermost notice is told. If its handler is empty the call does nothing, and the outer
// notices stay silent too, so an inner notice without a handler mutes the ones around it.
void DropboxClient::WaitNotice::Tell(double seconds) {
  if (innermost_wait_notice && innermost_wait_notice->on_wait_) innermost_wait_notice->on_wait_(seconds);
}

DropboxClient::Options DropboxClient::StandardOptions() {
  Options options;
  options.app_key =
      platform::settings::UserDefaults::Standard().StringForKey(kAppKeySetting).value_or("");
  options.hosts = pods::ServicesConfiguration::Load().dropbox();
  return options;
}

DropboxClient::DropboxClient(Options options) : options_(std::move(options)) {
  platform::net::HttpSession::Configuration configuration;
  configuration.accepted_statuses = {{100, 599}};  // every status is read here
  session_ = std::make_unique<platform::net::HttpSession>(std::move(configuration));
  // A wait function given in the options replaces the real sleep. It receives the cancel flag as
  // well, and Exchange checks that flag again after the wait returns.
  if (!options_.wait) options_.wait = SleepWatching;
  if (options_.max_attempts < 1) options_.max_attempts = 1;
  // A chunk size of zero would make UploadSession read nothing on each turn and never reach the
  // end of a file that has bytes, so it becomes 8 MiB.
  if (options_.upload_chunk_bytes == 0) options_.upload_chunk_bytes = 8u << 20;
}

DropboxClient::~DropboxClient() = default;

platform::secrets::SecretStore& DropboxClient::Secrets() const {
  return options_.secrets ? *options_.secrets : platform::secrets::SecretStore::Standard();
}

DropboxError DropboxClient::NotSetUp() const { return Failure(Kind::kNotSetUp, kNotSetUpText); }

// Builds the address of the sign-in page. Only the challenge goes out here; the verifier of the
// same pkce is sent later by finishAuthorization, so the caller has to keep that object, and the
// same redirect address, between the two calls. The offline access type asks for a refresh token,
// without which finishAuthorization refuses the answer. The result is empty when the client is not
// set up.
std::string DropboxClient::authorizationUrl(const DropboxPkce& pkce,
                                            const std::string& redirect_uri) const {
  if (!isSetUp()) return "";
  platform::settings::Dictionary query;
  const std::vector<std::pair<std::string, std::string>> items = {
      {"client_id", options_.app_key},    {"response_type", "code"},
      {"redirect_uri", redirect_uri},     {"state", pkce.state},
      {"code_challenge", pkce.challenge}, {"code_challenge_method", "S256"},
      {"token_access_type", "offline"}};
  std::string url = options_.hosts.authorize;
  // A configured address that already has a query is extended with an ampersand; otherwise the
  // first item opens the query with a question mark. After the first item the separator is an
  // ampersand in both cases.
  char separator = url.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : items) {
    url += separator + pods::PercentEncoded(name) + "=" + pods::PercentEncoded(value);
    separator = '&';
  }
  return url;
}

// Turns the asynchronous session into a blocking call, so it must not run on a thread that has to
// stay responsive. An error result means cancelled or no usable transport; an HTTP status such as
// 401 or 409 comes back as a value for the caller to judge. The progress handler is called with
// done and total bytes.
DropboxResult<HttpResponse> DropboxClient::Exchange(HttpRequest request,
                                                    const std::atomic<bool>* cancel,
                                                    const DropboxProgress& progress) {
  for (int attempt = 1;; ++attempt) {
    if (cancel && cancel->load()) return Cancelled();
    // The promise is shared with the completion handler, so it stays alive until the handler has
    // finished with it, even if this turn of the loop has already read the future and moved on.
    auto promise = std::make_shared<std::promise<HttpResponse>>();
    std::future<HttpResponse> future = promise->get_future();
    platform::net::HttpSession::ProgressHandler on_progress;
    if (progress)
      on_progress = [progress](const platform::net::HttpProgress& p) {
        // One handler serves both directions: while there is a body to send, the sent bytes are
        // reported, otherwise the received ones.
        if (p.to_send > 0)
          progress(p.sent, p.to_send);
        else
          progress(p.received, p.to_receive);
      };
    const auto task = session_->Start(
        request, [promise](const HttpResponse& response) { promise->set_value(response); },
        on_progress);
    // Polling every 50 ms is how the cancel flag reaches the running task. The loop keeps waiting
    // after Cancel until the completion handler has run, because the future is read right below.
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
      if (cancel && cancel->load()) task->Cancel();
    HttpResponse response = future.get();
    // A set flag wins even when the answer arrived in the meantime, so a caller that cancelled
    // gets the cancelled error and not a late success.
    if (response.error == platform::net::kNetCancelled || (cancel && cancel->load()))
      return Cancelled();
    if (!response.ok()) {
      DropboxError error = Failure(Kind::kNetwork, response.error_description.empty()
                                                       ? "Dropbox could not be reached."
                                                       : response.error_description);
      error.net_error = response.error;
      return error;
    }
    // Too many requests and service unavailable are retried after the delay Dropbox asks for,
    // bounded by max_retry_after. With max_attempts 3 the first two such answers are waited out
    // and the third is returned as it is, for the caller to turn into an error.
    if ((response.status == 429 || response.status == 503) && attempt < options_.max_attempts) {
      const double seconds =
          DropboxRetryAfter(response.Header("retry-after"), response.body, options_.max_retry_after);
      // The notice is told before the wait starts, so a screen can show the delay while it lasts.
      WaitNotice::Tell(seconds);
      options_.wait(seconds, cancel);
      continue;
    }
    return response;
  }
}

// Trades the stored refresh token for a new access token and caches it under the account. It takes
// the mutex itself, at the end, so callers must not hold it.
DropboxResult<std::string> DropboxClient::Refresh(const std::string& account_id,
                                                  const std::atomic<bool>* cancel) {
  std::string secret_error;
  const std::optional<std::string> refresh =
      Secrets().Lookup(kSecretService, account_id, &secret_error);
  if (!refresh) {
    // An empty error text means the store answered and has no such secret; a filled one means the
    // store itself failed. Both give kNotLinked, but the person is told which of the two happened.
    if (secret_error.empty())
      return Failure(Kind::kNotLinked, "This Dropbox account is not linked.");
    return Failure(Kind::kNotLinked,
                   "The keyring is locked or does not answer, so Dropbox cannot be reached.");
  }
  // Checked before the request is built, so the refresh token does not leave over an unencrypted
  // address.
  if (!pods::IsHttpsURL(options_.hosts.api))
    return Failure(Kind::kNetwork,
                   "The Dropbox host is not a secure address, so nothing was sent.");
  HttpRequest request;
  request.method = "POST";
  request.url = options_.hosts.api + "/oauth2/token";
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = FormBody({{"grant_type", "refresh_token"},
                           {"refresh_token", *refresh},
                           {"client_id", options_.app_key}});
  auto answer = Exchange(std::move(request), cancel);
  if (!answer.ok()) return answer.error();
  const HttpResponse& response = answer.value();
  if (response.status != 200) {
    DropboxError error = DropboxErrorFromAnswer(response.status, response.body);
    // A refusal at this endpoint concerns the refresh token itself, so trying again would not
    // help. The kind kUnauthorized lets uploadBatch stop instead of failing file by file.
    if (response.status == 400 || response.status == 401) {
      error.kind = Kind::kUnauthorized;
      error.description =
          "Dropbox no longer accepts this account's sign-in. Link the account again.";
    }
    return error;
  }
  const nlohmann::json tokens = DropboxParseJson(response.body);
  if (!tokens.is_object() || !tokens.contains("access_token") ||
      !tokens["access_token"].is_string())
    return Failure(Kind::kBadAnswer, "Dropbox sent an answer the app cannot read.");
  std::string access = tokens["access_token"].get<std::string>();
  const std::lock_guard lock(mutex_);
  accounts_[account_id].access_token = access;
  // A successful lookup proves the secret can be read, so an account that reauthorize kept as
  // unreadable recovers here once the keyring is open.
  accounts_[account_id].readable = true;
  return access;
}

// Returns the cached access token, or fetches one when the cache is empty, as it is after
// reauthorize. An unknown account is refused here, without a look at the secret store.
DropboxResult<std::string> DropboxClient::accessToken(const std::string& account_id,
                                                      const std::atomic<bool>* cancel) {
  if (!isSetUp()) return NotSetUp();
  {
    const std::lock_guard lock(mutex_);
    const auto it = accounts_.find(account_id);
    if (it == accounts_.end())
      return Failure(Kind::kNotLinked, "This Dropbox account is not linked.");
    // The token is copied out under the lock. The block ends before Refresh, which takes the same
    // mutex and waits on the network.
    if (!it->second.access_token.empty()) return it->second.access_token;
  }
  return Refresh(account_id, cancel);
}

// Sends a request with the account's token and renews that token once if Dropbox answers 401. The
// address is checked first, so neither a token nor the request's content goes to a host without
// HTTPS.
DropboxResult<HttpResponse> DropboxClient::Authorised(const std::string& account_id,
                                                      HttpRequest request,
                                                      const std::atomic<bool>* cancel,
                                                      const DropboxProgress& progress) {
  if (!pods::IsHttpsURL(request.url))
    return Failure(Kind::kNetwork,
                   "The Dropbox host is not a secure address, so nothing was sent.");
  auto token = accessToken(account_id, cancel);
  if (!token.ok()) return token.error();
  for (bool refreshed = false;; refreshed = true) {
    // Each turn works on a copy: the request is needed whole for a second try, and adding the
    // header to the original would leave the old token in it beside the new one.
    HttpRequest attempt = request;
    attempt.headers.emplace_back("Authorization", "Bearer " + token.value());
    auto answer = Exchange(std::move(attempt), cancel, progress);
    // A second 401 is returned to the caller like any other status, which keeps a token that is
    // refused right after its renewal from looping for ever.
    if (!answer.ok() || answer.value().status != 401 || refreshed) return answer;
    {
      const std::lock_guard lock(mutex_);
      accounts_[account_id].access_token.clear();
    }
    token = Refresh(account_id, cancel);
    if (!token.ok()) return token.error();
  }
}

// Sends a JSON request to the API host and returns the body of a 200 answer unparsed. Any other
// status becomes a DropboxError that is built from the status and body, which sharedLink relies on
// to tell refusals apart.
DropboxResult<std::string> DropboxClient::Call(const std::string& account_id,
                                               const std::string& endpoint,
                                               const nlohmann::json& argument,
                                               const std::atomic<bool>* cancel) {
  HttpRequest request;
  request.method = "POST";
  request.url = options_.hosts.api + endpoint;
  request.headers = {{"Content-Type", "application/json"}};
  // A path with bytes that are not valid UTF-8 would make dump throw by default; the replace
  // handler writes a replacement character for them.
  request.body = argument.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  request.max_response_bytes = 64u << 20;
  auto answer = Authorised(account_id, std::move(request), cancel);
  if (!answer.ok()) return answer.error();
  if (answer.value().status != 200)
    return DropboxErrorFromAnswer(answer.value().status, answer.value().body);
  return std::move(answer.value().body);
}

// Talks to the content host, where the arguments travel in a header because the body is file data.
// An empty download_file marks the request as an upload; otherwise the answer's body goes to that
// file and the whole response is returned for its headers.
DropboxResult<HttpResponse> DropboxClient::Content(const std::string& account_id,
                                                   const std::string& endpoint,
                                                   const nlohmann::json& argument, std::string body,
                                                   const std::string& download_file,
                                                   const std::atomic<bool>* cancel,
                                                   const DropboxProgress& progress,
                                                   std::uint64_t max_download_bytes) {
  HttpRequest request;
  request.method = "POST";
  request.url = options_.hosts.content + endpoint;
  // A download sends no body and so no media type (libcurl's form type
  // would be refused); an upload's body is bytes.
  request.headers = {{"Dropbox-API-Arg", DropboxApiArg(argument)},
                     {"Content-Type", download_file.empty() ? "application/octet-stream" : ""}};
  request.body = std::move(body);
  request.download_file = download_file;
  // Zero means no bound of the caller's own. With an option of 100, a caller's 20 gives 20, while
  // both 0 and 500 give 100, so a caller can tighten the limit but not raise it.
  request.max_download_bytes =
      max_download_bytes != 0 ? std::min(max_download_bytes, options_.max_download_bytes)
                              : options_.max_download_bytes;
  auto answer = Authorised(account_id, std::move(request), cancel, progress);
  if (!answer.ok()) return answer.error();
  if (answer.value().status != 200)
    return DropboxErrorFromAnswer(answer.value().status, answer.value().body);
  return answer;
}

// Exchanges the code from the sign-in page for tokens and registers the account. It uses Exchange
// directly, since there is no token for Authorised yet. The redirect address and verifier must
// belong to the authorizationUrl call that led to this code. Returns the new account's id.
DropboxResult<std::string> DropboxClient::finishAuthorization(const DropboxPkce& pkce,
                                                              const std::string& redirect_uri,
                                                              const std::string& code,
                                                              const std::atomic<bool>* cancel) {
  if (!isSetUp()) return NotSetUp();
  HttpRequest request;
  request.method = "POST";
  request.url = options_.hosts.api + "/oauth2/token";
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = FormBody({{"grant_type", "authorization_code"},
                           {"code", code},
                           {"client_id", options_.app_key},
                           {"redirect_uri", redirect_uri},
                           {"code_verifier", pkce.verifier}});
  if (!pods::IsHttpsURL(request.url))
    return Failure(Kind::kNetwork,
                   "The Dropbox host is not a secure address, so nothing was sent.");
  auto answer = Exchange(std::move(request), cancel);
  if (!answer.ok()) return answer.error();
  if (answer.value().status != 200) {
    DropboxError error = DropboxErrorFromAnswer(answer.value().status, answer.value().body);
    error.description = "Dropbox did not accept the sign-in. Try linking the account again.";
    return error;
  }
  const nlohmann::json tokens = DropboxParseJson(answer.value().body);
  // A missing field and one that is not a string both read as empty, so the single test below
  // covers each malformed answer.
  const auto text = [&tokens](const char* name) {
    return tokens.is_object() && tokens.contains(name) && tokens[name].is_string()
               ? tokens[name].get<std::string>()
               : std::string();
  };
  const std::string access = text("access_token"), refresh = text("refresh_token"),
                    account_id = text("account_id");
  // The id names the account's cache folders: one plain path component.
  if (access.empty() || refresh.empty() || !DropboxIsSafeComponent(account_id))
    return Failure(Kind::kBadAnswer, "Dropbox sent an answer the app cannot read.");
  std::string secret_error;
  // The secret is stored before the account is registered, so an account that could not be kept
  // never shows up among the linked ones.
  if (!Secrets().Store(kSecretService, account_id, refresh, &secret_error)) {
    // Tokens the app cannot keep are ended at Dropbox, not left live for
    // a link no one holds (revoking the access token ends its refresh
    // token too); best effort, the refusal is said either way.
    HttpRequest revoke;
    revoke.method = "POST";
    revoke.url = options_.hosts.api + "/2/auth/token/revoke";
    revoke.headers = {{"Authorization", "Bearer " + access}};
    (void)Exchange(std::move(revoke), nullptr);
    return Failure(Kind::kNotLinked,
                   "The account could not be kept in the keyring: " + secret_error);
  }
  {
    const std::lock_guard lock(mutex_);
    // Linking an account again replaces its token but keeps its place in the order, without a
    // duplicate id.
    if (!accounts_.count(account_id)) order_.push_back(account_id);
    accounts_[account_id] = Account{access, true};
  }
  StoreAccountIds();
  return account_id;
}

// Writes the ids, in link order, to the user defaults; no token goes there. The ids are copied
// under the lock and written after it, so callers must have released the mutex first.
void DropboxClient::StoreAccountIds() {
  platform::settings::Array ids;
  {
    const std::lock_guard lock(mutex_);
    for (const std::string& id : order_) ids.emplace_back(id);
  }
  platform::settings::UserDefaults::Standard().SetObject(kAccountsSetting,
                                                         platform::settings::Value(ids));
}

// Rebuilds the accounts from the stored ids at start, without using the network. If the ids are A,
// B, A and the keyring fails on B, the result is A readable, B kept but unreadable, and
// kSomeUnavailable. All cached access tokens are dropped, so the next request of each account
// refreshes.
DropboxClient::Restored DropboxClient::reauthorize() {
  std::vector<std::string> stored;
  if (const auto value =
          platform::settings::UserDefaults::Standard().ObjectForKey(kAccountsSetting);
      value && value->array())
    for (const platform::settings::Value& id : **value->array())
      if (id.string() && DropboxIsSafeComponent(*id.string())) stored.push_back(*id.string());
  Restored restored = Restored::kAll;
  std::vector<std::string> order;
  std::map<std::string, Account> accounts;
  for (const std::string& id : stored) {
    if (accounts.count(id)) continue;
    std::string error;
    const bool present = Secrets().Lookup(kSecretService, id, &error).has_value();
    if (!present && error.empty()) continue;  // the secret is gone: so is the link
    // A store that fails says nothing about whether the link still exists, so the account stays
    // listed and only its readable flag is off. Dropping it would lose the link over a keyring
    // that is merely locked.
    if (!present) restored = Restored::kSomeUnavailable;
    order.push_back(id);
    accounts[id] = Account{"", present};
  }
  {
    const std::lock_guard lock(mutex_);
    order_ = std::move(order);
    accounts_ = std::move(accounts);
  }
  // Writing the list back removes the ids that were skipped above: malformed ones, duplicates and
  // those whose secret is gone.
  StoreAccountIds();
  return restored;
}

std::vector<std::string> DropboxClient::linkedAccountIds() const {
  const std::lock_guard lock(mutex_);
  return order_;
}

// Answers from memory alone: the account is known and its secret could be read. Dropbox may still
// refuse the token, which shows only in a later request.
bool DropboxClient::isAuthorized(const std::string& account_id) const {
  const std::lock_guard lock(mutex_);
  const auto it = accounts_.find(account_id);
  return isSetUp() && it != accounts_.end() && it->second.readable;
}

bool DropboxClient::secretStoreUnavailable() const {
  const std::lock_guard lock(mutex_);
  for (const auto& [id, account] : accounts_)
    if (!account.readable) return true;
  return false;
}

// The revocation has to come before the secret is removed, because Authorised may need the refresh
// token to get an access token. If the keyring refuses the removal, the account stays registered
// and unlink can be called again.
DropboxResult<DropboxNothing> DropboxClient::unlink(const std::string& account_id) {
  if (isSetUp() && isAuthorized(account_id)) {
    HttpRequest request;
    request.method = "POST";
    request.url = options_.hosts.api + "/2/auth/token/revoke";
    // Best effort: offline, the token still goes with the secret below.
    (void)Authorised(account_id, std::move(request), nullptr);
  }
  std::string error;
  if (!Secrets().Remove(kSecretService, account_id, &error))
    return Failure(Kind::kNotLinked, "The account could not be removed from the keyring: " + error);
  {
    const std::lock_guard lock(mutex_);
    accounts_.erase(account_id);
    std::erase(order_, account_id);
  }
  StoreAccountIds();
  return DropboxNothing{};
}

// The endpoint takes no argument, so a JSON null is passed and the body sent is the word null.
DropboxResult<DropboxAccount> DropboxClient::getCurrentAccount(const std::string& account_id,
                                                               const std::atomic<bool>* cancel) {
  auto body = Call(account_id, "/2/users/get_current_account", nullptr, cancel);
  if (!body.ok()) return body.error();
  auto account = DropboxParseAccount(body.value());
  if (!account) return Failure(Kind::kBadAnswer, "Dropbox sent an answer the app cannot read.");
  return std::move(*account);
}

DropboxResult<DropboxMetadata> DropboxClient::getMetadata(const std::string& account_id,
                                                          const std::string& path,
                                                          const std::atomic<bool>* cancel) {
  // Dropbox names the root folder with an empty path and not with a slash, so "/" is translated
  // here, as it is in listFolder.
  auto body =
      Call(account_id, "/2/files/get_metadata", {{"path", path == "/" ? "" : path}}, cancel);
  if (!body.ok()) return body.error();
  auto metadata = DropboxParseMetadataText(body.value());
  if (!metadata) return Failure(Kind::kBadAnswer, "Dropbox sent an answer the app cannot read.");
  return std::move(*metadata);
}

// Follows the cursors until Dropbox reports no more and returns the entries of all pages together.
// A failure on a later page discards what was gathered, so callers never take a partial listing
// for a full one. page_limit sets the size asked for one page, not the total; zero leaves it to
// Dropbox.
DropboxResult<std::vector<DropboxMetadata>> DropboxClient::listFolder(
    const std::string& account_id, const std::string& path, const std::atomic<bool>* cancel,
    unsigned page_limit) {
  nlohmann::json argument = {{"path", path == "/" ? "" : path}};
  if (page_limit > 0) argument["limit"] = page_limit;
  std::vector<DropboxMetadata> entries;
  std::set<std::string> cursors;
  std::string endpoint = "/2/files/list_folder";
  for (std::size_t page_count = 0;; ++page_count) {
    // With max_pages 2 two pages are read, and a third is refused if the second says there is
    // more. This bounds a listing whose cursors keep changing.
    if (page_count >= options_.max_pages)
      return Failure(Kind::kBadAnswer,
                     "The Dropbox folder has more entries than the app can list.");
    auto body = Call(account_id, endpoint, argument, cancel);
    if (!body.ok()) return body.error();
    auto page = DropboxParseListPage(body.value());
    if (!page) return Failure(Kind::kBadAnswer, "Dropbox sent an answer the app cannot read.");
    for (DropboxMetadata& entry : page->entries)
      if (entry.kind != DropboxMetadata::Kind::kDeleted) entries.push_back(std::move(entry));
    if (!page->has_more) return entries;
    // A continuing page needs a cursor that has not been seen before. An empty or repeated one
    // would fetch the same entries again and again.
    if (page->cursor.empty() || !cursors.insert(page->cursor).second)
      return Failure(Kind::kBadAnswer, "Dropbox sent the same part of the listing twice.");
    endpoint = "/2/files/list_folder/continue";
    // The cursor replaces the whole argument: the path and limit belong to the first request only.
    argument = {{"cursor", page->cursor}};
  }
}

// On the content host the body is the file, so its record comes as JSON in the dropbox-api-result
// header. A thumbnail's record sits one level deeper, under file_metadata; without that key the
// whole object is tried.
DropboxResult<DropboxMetadata> DropboxClient::ResultMetadata(
    const DropboxResult<HttpResponse>& answer, bool thumbnail) {
  if (!answer.ok()) return answer.error();
  const nlohmann::json result = DropboxParseJson(answer.value().Header("dropbox-api-result"));
  auto metadata = DropboxParseMetadata(
      thumbnail && result.is_object() && result.contains("file_metadata") ? result["file_metadata"]
                                                                          : result);
  if (!metadata) return Failure(Kind::kBadAnswer, "Dropbox sent an answer the app cannot read.");
  return std::move(*metadata);
}

// Saves the file at destination and returns its record. When the listed size is known, it sets a
// tighter bound than the general one, so a file much larger than listed ends the transfer.
DropboxResult<DropboxMetadata> DropboxClient::download(const std::string& account_id,
                                                       const std::string& path,
                                                       const std::string& destination,
                                                       const DropboxProgress& progress,
                                                       const std::atomic<bool>* cancel,
                                                       std::optional<std::uint64_t> listed_bytes) {
  auto answer =
      Content(account_id, "/2/files/download", {{"path", path}}, "", destination, cancel, progress,
              listed_bytes ? platform::net::DownloadBoundOfListing(*listed_bytes) : 0);
  // The network works and the account is fine: the answer was not the file
  // listed, which the person is told in those words.
  if (listed_bytes && !answer.ok() &&
      answer.error().net_error == platform::net::kNetDataLengthExceedsMaximum) {
    DropboxError error = Failure(Kind::kBadAnswer, kTooLargeText);
    error.net_error = answer.error().net_error;
    return error;
  }
  return ResultMetadata(answer, false);
}

// Asks for a PNG of the given size and saves it at destination. A max_bytes of zero leaves only
// the general download bound.
DropboxResult<DropboxMetadata> DropboxClient::getThumbnail(const std::string& account_id,
                                                           const std::string& path,
                                                           const std::string& size,
                                                           const std::string& destination,
                                                           const std::atomic<bool>* cancel,
                                                           std::uint64_t max_bytes) {
  const nlohmann::json argument = {{"resource", {{".tag", "path"}, {"path", path}}},
                                   {"format", "png"},
                                   {"size", size},
                                   {"mode", "strict"}};
  return ResultMetadata(
      Content(account_id, "/2/files/get_thumbnail_v2", argument, "", destination, cancel, {},
              max_bytes),
      true);
}

// Sends one file in chunks and returns the id of the closed session, which uploadBatch still has
// to commit before the file exists at Dropbox. *offset counts the bytes Dropbox has accepted, also
// after a failure. done_before is the total of the files before this one, so progress runs over
// the whole batch.
DropboxResult<std::string> DropboxClient::UploadSession(
    const std::string& account_id, const DropboxUploadEntry& entry, std::uint64_t* offset,
    std::int64_t done_before, std::int64_t expected, const DropboxProgress& progress,
    const std::atomic<bool>* cancel) {
  std::ifstream in(entry.local_path, std::ios::binary);
  if (!in) return Failure(Kind::kRefused, "The file to upload cannot be read.");
  std::string session_id;
  *offset = 0;
  std::string chunk(options_.upload_chunk_bytes, '\0');
  bool first = true;
  while (true) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) return Failure(Kind::kRefused, "The file to upload cannot be read.");
    // Looking one byte ahead finds the end when the size is an exact multiple of the chunk. A 16
    // MiB file in chunks of 8 MiB takes two requests, the second with close true, and no empty
    // third one. An empty file takes a single start request with no bytes and close true.
    const bool last = in.eof() || in.peek() == std::char_traits<char>::eof();
    nlohmann::json argument;
    std::string endpoint;
    if (first) {
      endpoint = "/2/files/upload_session/start";
      argument = {{"close", last}};
    } else {
      endpoint = "/2/files/upload_session/append_v2";
      // The offset is the number of bytes sent before this chunk, so it is raised only after the
      // answer has come back without an error.
      argument = {{"cursor", {{"session_id", session_id}, {"offset", *offset}}}, {"close", last}};
    }
    auto answer = Content(account_id, endpoint, argument, chunk.substr(0, got), "", cancel);
    if (!answer.ok()) return answer.error();
    if (first) {
      const nlohmann::json started = DropboxParseJson(answer.value().body);
      if (!started.is_object() || !started.contains("session_id") ||
          !started["session_id"].is_string())
        return Failure(Kind::kBadAnswer, "Dropbox sent an answer the app cannot read.");
      session_id = started["session_id"].get<std::string>();
    }
    first = false;
    *offset += got;
    if (progress) progress(done_before + static_cast<std::int64_t>(*offset), expected);
    if (last) return session_id;
  }
}

// Uploads each file into its own session and then commits them all in one call. The outer result
// fails when the batch as a whole cannot go on; otherwise the vector holds one result for each
// entry, in the order given. An empty list returns an empty vector without a request.
DropboxResult<std::vector<DropboxResult<DropboxMetadata>>> DropboxClient::uploadBatch(
    const std::string& account_id, const std::vector<DropboxUploadEntry>& entries,
    const DropboxProgress& progress, const std::atomic<bool>* cancel) {
  if (!isSetUp()) return NotSetUp();
  std::int64_t expected = 0;
  for (const DropboxUploadEntry& entry : entries) {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(entry.local_path, ignored);
    // A file whose size cannot be read adds nothing to the total here; its own error appears when
    // UploadSession opens it.
    if (!ignored) expected += static_cast<std::int64_t>(size);
  }
  std::vector<std::optional<DropboxResult<DropboxMetadata>>> results(entries.size());
  nlohmann::json batch = nlohmann::json::array();
  std::vector<std::size_t> committed;
  std::int64_t done = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint64_t offset = 0;
    auto session = UploadSession(account_id, entries[i], &offset, done, expected, progress, cancel);
    // Bytes sent for a file that then failed stay counted, so the progress of the next file does
    // not jump backwards.
    done += static_cast<std::int64_t>(offset);
    if (!session.ok()) {
      // These errors would meet the remaining files as well, so the batch ends before anything is
      // committed. Other errors, such as a local file that cannot be opened, are kept for that
      // entry and the loop goes on.
      if (session.error().isCancelled() || session.error().kind == Kind::kNotLinked ||
          session.error().kind == Kind::kNotSetUp || session.error().kind == Kind::kUnauthorized)
        return session.error();
      results[i] = session.error();
      continue;
    }
    batch.push_back({{"cursor", {{"session_id", session.value()}, {"offset", offset}}},
                     {"commit", CommitOf(entries[i])}});
    // Remembers which entry each batch position stands for. If the second of three files fails,
    // committed is {0, 2}, and the answer at position 1 belongs to entry 2.
    committed.push_back(i);
  }
  if (!committed.empty()) {
    auto body =
        Call(account_id, "/2/files/upload_session/finish_batch_v2", {{"entries", batch}}, cancel);
    if (!body.ok()) return body.error();
    const nlohmann::json answer = DropboxParseJson(body.value());
    const nlohmann::json* answered =
        answer.is_object() && answer.contains("entries") && answer["entries"].is_array()
            ? &answer["entries"]
            : nullptr;
    for (std::size_t k = 0; k < committed.size(); ++k) {
      const std::size_t i = committed[k];
      // Answers are matched by position, so an array that is missing or too short leaves its
      // unmatched files with an error instead of no result.
      if (!answered || k >= answered->size()) {
        results[i] = Failure(Kind::kBadAnswer, "Dropbox sent an answer the app cannot read.");
        continue;
      }
      const nlohmann::json& entry = (*answered)[k];
      const bool success = entry.is_object() && entry.value(".tag", "") == "success";
      // A success entry is the file's record under the tag "success".
      nlohmann::json record = entry;
      if (success) record[".tag"] = "file";
      auto metadata = success ? DropboxParseMetadata(record) : std::nullopt;
      if (metadata) {
        results[i] = std::move(*metadata);
      } else {
        DropboxError error = Failure(Kind::kRefused, "Dropbox did not accept the file.");
        error.summary = FailureSummary(entry);
        results[i] = std::move(error);
      }
    }
  }
  std::vector<DropboxResult<DropboxMetadata>> out;
  out.reserve(results.size());
  // Each slot is filled by now: an entry either failed in its session or was committed and got its
  // result in the loop above. Dereferencing the optional depends on that.
  for (auto& result : results) out.push_back(std::move(*result));
  return out;
}

// Returns the address of a link to the file, creating one if there is none. Dropbox refuses to
// create a second link with the same settings, and that refusal leads on to a lookup of the
// existing one.
DropboxResult<std::string> DropboxClient::sharedLink(const std::string& account_id,
                                                     const std::string& path,
                                                     const std::atomic<bool>* cancel) {
  auto body =
      Call(account_id, "/2/sharing/create_shared_link_with_settings", {{"path", path}}, cancel);
  if (body.ok()) {
    const nlohmann::json link = DropboxParseJson(body.value());
    if (link.is_object() && link.contains("url") && link["url"].is_string())
      return link["url"].get<std::string>();
    return Failure(Kind::kBadAnswer, "Dropbox sent an answer the app cannot read.");
  }
  // Only a 409 whose summary begins with this tag goes on to the lookup. The test is on the prefix
  // because Dropbox appends further parts to the summary, as in "shared_link_already_exists/..".
  if (body.error().status != 409 ||
      body.error().summary.rfind("shared_link_already_exists", 0) != 0)
    return body.error();
  // The file has a link already: the refusal may carry it, else ask for it.
  auto links = Call(account_id, "/2/sharing/list_shared_links",
                    {{"path", path}, {"direct_only", true}}, cancel);
  if (!links.ok()) return links.error();
  const nlohmann::json answer = DropboxParseJson(links.value());
  if (answer.is_object() && answer.contains("links") && answer["links"].is_array())
    for (const nlohmann::json& link : answer["links"])
      if (link.is_object() && link.contains("url") && link["url"].is_string())
        return link["url"].get<std::string>();
  // Reached when the answer has no list of links or no entry with a text url, since the first
  // usable url returns at once.
  return Failure(Kind::kApi, "Dropbox did not give a link for this file.");
}

}  // namespace folivo
