/*
 * Signs users in and out against the identity host and remembers the session between runs. The
 * sign-in and refresh calls meet in Token, which sends a form through Send, stores the answer
 * under the state mutex, numbers it as a Snapshot, writes that with Keep off the lock and hands
 * the result to the caller's queue through Post. Accessors call Load first, so the kept session is
 * read before a question about the user is answered. Web sign-in takes two steps: authorizeURL
 * sets a pending state and verifier, and finishWebSignIn uses them up. Callbacks hold the shared
 * State, so a late network answer can outlive the manager.
 */
#include "pods/ims/quendal_ux_auth_manager.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <system_error>
#include <thread>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/curl_transfer.h"
#include "platform/net/net_error.h"
#include "platform/net/url_components.h"
#include "platform/settings/user_defaults.h"
#include "platform/settings/value.h"
#include "pods/networking/oauth_pkce.h"
#include "pods/networking/services_configuration.h"
#include "pods/networking/zfk_service_error.h"
#include "pods/networking/zfk_url_strings.h"

namespace pods {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

// The whole session is one JSON entry under this account. Load, ReadBehind and Keep must use the
// same service and account, or a session written would not be found again.
constexpr char kSessionAccount[] = "session";
// Lives in the user defaults rather than the secret store, so a sign-out leaves it in place.
constexpr char kDeviceIDSetting[] = "identityDeviceID";
constexpr char kBaseScope[] = "openid,profile,email";
constexpr char kNotKeptText[] = "The sign-in details could not be saved.";
constexpr char kNotForgottenText[] = "The sign-in details could not be removed.";

// Joins the fields as name=value pairs in the given order: a with 1 and b with 2 give "a=1&b=2".
// Both sides are percent-encoded, so an "&" or "=" inside a token cannot split its field. An empty
// list gives an empty body.
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields)
    body += (body.empty() ? "" : "&") + PercentEncoded(name) + "=" + PercentEncoded(value);
  return body;
}

// A missing name and a value that is not a string both give "", so callers test for emptiness
// alone.
std::string Text(const Dictionary& dictionary, const char* name) {
  const auto it = dictionary.find(name);
  return it != dictionary.end() && it->second.string() ? *it->second.string() : "";
}

// Asks for MainQueue() again at each call and keeps no reference to it, so a holder of this
// executor follows a change of main loop.
class CurrentMainQueue final : public platform::dispatch::Executor {
 public:
  void Async(std::function<void()> task, std::string name) override {
    platform::dispatch::MainQueue().Async(std::move(task), std::move(name));
  }
  bool IsCurrent() const override { return platform::dispatch::MainQueue().IsCurrent(); }
};

double SystemNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Held by shared_ptr, because network callbacks and ReadBehind's detached thread take
// shared_from_this and may finish after the manager is destroyed.
struct QuendalUXAuthManager::State : std::enable_shared_from_this<State> {
  // Not owned: a store or queue passed in Options must outlive its use here.
  platform::secrets::SecretStore* store;
  std::mutex queue_mutex;
  platform::dispatch::Executor* queue;  // null once the component is gone: answers late for it are dropped
  std::function<double()> now;
  platform::net::HttpSession session;

  mutable std::mutex mutex;  // everything below
  std::string host, client_id, client_secret, redirect_uri;
  std::vector<std::string> scopes;
  // Set by setUsername and setPassword, held in memory only and left out of Snapshot. The next
  // successful Token clears them.
  std::string username, password;
  // Belong to the last authorize page. Both are replaced by authorizeURL and emptied by the first
  // redirect that matches.
  std::string pending_state, pending_verifier;
  // The signed-in user, as kept in the store.
  std::string access_token, device_token;
  // Seconds since 1970 on the clock of now. The starting 0 makes a token without a known expiry
  // count as expired.
  double expires_at = 0;
  std::optional<QuendalAuthUserProfile> profile;
  bool loaded = false;
  bool reading = false;          // ReadBehind's thread asks the store
  std::condition_variable read;  // loaded became true
  std::uint64_t generation = 0;  // of the last snapshot taken
  std::string not_kept;          // why the last snapshot written was not kept; empty when it was
  std::mutex keep_mutex;         // taken before mutex, never while holding it
  // The newest snapshot handed to the store. Guarded by keep_mutex rather than mutex, since only
  // Keep touches it.
  std::uint64_t kept_generation = 0;

  State(Options& options)
      : store(options.store ? options.store : &platform::secrets::SecretStore::Standard()),
        queue(options.queue ? options.queue : &platform::dispatch::MainQueue()),
        now(options.now ? options.now : SystemNow),
        session(Accepting(std::move(options.session))) {}

  // Every answer reaches the component, which reads the service's error bodies itself.
  static platform::net::HttpSession::Configuration Accepting(platform::net::HttpSession::Configuration configuration) {
    // With the full range accepted, a 401 arrives as an ordinary response with its body, and Send
    // turns it into a service error. A narrower range would lose the service's own error code and
    // description.
    configuration.accepted_statuses = {{100, 599}};
    return configuration;
  }

  // The mutex is held across Async, so once the destructor has cleared queue no call into the
  // executor is running or can start. The executor must only queue the task: one that ran it
  // inside Async would run the callback under queue_mutex, and a callback that led to another Post
  // would lock it twice.
  void Post(std::function<void()> callback, const char* name) {
    const std::lock_guard lock(queue_mutex);
    if (queue) queue->Async(std::move(callback), name);
  }

  // The caller holds mutex. The redirect URL is not part of this, so authorizeURL checks it
  // separately.
  bool Configured() const { return !host.empty() && !client_id.empty() && !client_secret.empty(); }

  // Loads the services configuration again only to learn what is wrong with it, and adds that
  // after a colon. It takes no lock, so it can be called with or without mutex held.
  platform::Error NotConfigured() const {
    std::string problem;
    (void)ServicesConfiguration::Load(&problem);
    return NotSetUpError(problem.empty() ? kNotConfiguredText : std::string(kNotConfiguredText) + ": " + problem);
  }

  // Reads the kept session once (under the lock). While ReadBehind's
  // thread reads it, a question on the main thread answers as for nobody
  // signed in rather than wait for the keyring; one from another thread
  // waits for the answer.
  void Load(std::unique_lock<std::mutex>& lock) {
    if (loaded) return;
    if (reading) {
      if (platform::dispatch::MainLoop::IsMainThread()) return;
      // The wait releases the lock, which ReadBehind's thread needs in order to store its answer.
      // This is why callers pass a unique_lock and not a lock_guard.
      read.wait(lock, [&] { return loaded; });
      return;
    }
    // Set whatever the lookup finds, so a store without an entry is asked once and not at every
    // question. This lookup runs under the lock, unlike the one in ReadBehind.
    loaded = true;
    Apply(store->Lookup(kSecretService, kSessionAccount));
  }

  // The kept session (under the lock).
  void Apply(const std::optional<std::string>& kept) {
    const std::optional<Value> parsed = kept ? platform::settings::ParseJson(*kept) : std::nullopt;
    // An entry that is missing, is not JSON or is not an object changes nothing, which leaves
    // nobody signed in.
    if (!parsed || !parsed->dictionary()) return;
    const Dictionary& d = **parsed->dictionary();
    access_token = Text(d, "access_token");
    device_token = Text(d, "device_token");
    if (const auto it = d.find("expires_at"); it != d.end() && it->second.is_number())
      expires_at = it->second.AsReal();
    if (const auto it = d.find("profile"); it != d.end() && it->second.dictionary()) {
      const Dictionary& p = **it->second.dictionary();
      profile = QuendalAuthUserProfile{Text(p, "userId"), Text(p, "email"), Text(p, "displayName")};
    }
  }

  // Reads the kept session on a thread of its own, off the lock, unless it
  // was read (or is being read) already; then posts
  // kQuendalAuthManagerSessionReadNotification on the queue.
  void ReadBehind() {
    {
      const std::lock_guard lock(mutex);
      // A second call, or one after a question has already read the store, starts no thread and
      // posts no notification.
      if (loaded || reading) return;
      reading = true;
    }
    // The thread is detached, so this reference is what keeps State alive if the manager goes
    // first.
    auto self = shared_from_this();
    try {
      std::thread([self] {
        // Asked without the lock, so main-thread questions can be answered while a slow keyring is
        // still working.
        const std::optional<std::string> kept = self->store->Lookup(kSecretService, kSessionAccount);
        {
          const std::lock_guard lock(self->mutex);
          self->reading = false;
          self->loaded = true;
          // A sign-in or sign-out while the keyring was asked is newer than its answer.
          if (self->generation == 0) self->Apply(kept);
        }
        // Wakes the questions from other threads that wait in Load.
        self->read.notify_all();
        self->Post(
            [] { platform::dispatch::NotificationCenter::Default().Post(kQuendalAuthManagerSessionReadNotification); },
            "identity session read");
      }).detach();
    } catch (const std::system_error&) {
      // No thread could be started. With reading false again, a later question reads the store
      // itself in Load.
      const std::lock_guard lock(mutex);
      reading = false;
    }
  }

  // What the store is to keep of the signed-in user (taken under the
  // lock): nothing, and the entry removed, when nobody is signed in.
  struct Snapshot {
    // Taken under mutex, so the numbers follow the order in which the session changed, even when
    // the writes happen in another order.
    std::uint64_t generation = 0;
    std::optional<std::string> kept;
  };
  // The caller holds mutex and calls this in the same locked stretch as its change, so the
  // snapshot matches that change exactly. Raising generation also tells ReadBehind that its older
  // answer must not be applied.
  Snapshot Take() {
    Snapshot snapshot{++generation, std::nullopt};
    // The snapshot leaves with kept empty, which Keep reads as an order to remove the entry.
    if (device_token.empty()) return snapshot;
    Dictionary kept{{"access_token", Value(access_token)}, {"device_token", Value(device_token)},
                    {"expires_at", Value(expires_at)}};
    if (profile)
      kept["profile"] = Value(Dictionary{{"userId", Value(profile->quendalID)},
                                         {"email", Value(profile->email)},
                                         {"displayName", Value(profile->displayName)}});
    snapshot.kept = platform::settings::ToJson(Value(kept));
    return snapshot;
  }

  // Writes a snapshot, off the lock: a keyring may take until its deadline
  // to answer, and the accessors the windows call must not wait for it. A
  // snapshot older than one written already is dropped. What the store
  // could not keep is remembered for notKept.
  void Keep(const Snapshot& snapshot) {
    // Held for the whole write, so two writes to the store cannot overlap.
    const std::lock_guard keeping(keep_mutex);
    // If a sign-in took snapshot 4 and a sign-out took 5, and 5 was written first, then 4 stops
    // here. Without this check the signed-out user would come back at the next start.
    if (snapshot.generation <= kept_generation) return;
    kept_generation = snapshot.generation;
    std::string error;
    const bool done = snapshot.kept ? store->Store(kSecretService, kSessionAccount, *snapshot.kept, &error)
                                    : store->Remove(kSecretService, kSessionAccount, &error);
    // A store that fails without giving a reason still needs a text here, because an empty
    // not_kept means that the session was kept.
    if (!done && error.empty()) error = snapshot.kept ? kNotKeptText : kNotForgottenText;
    // Taken only after the store has answered. The order is keep_mutex and then mutex, and the
    // reverse could deadlock.
    const std::lock_guard lock(mutex);
    not_kept = done ? "" : error;
  }

  // Sends to the identity host only; done gets the decoded object or an error.
  void Send(const std::string& method, const std::string& endpoint, const std::string& form, const std::string& bearer,
            std::function<void(const std::optional<platform::Error>&, const Dictionary&)> done) {
    platform::net::HttpRequest request;
    request.method = method;
    {
      // Only the host is read under the lock, which is released before the request starts. Callers
      // must not hold mutex when they call Send.
      const std::lock_guard lock(mutex);
      request.url = urlStringWithEndPoint(host, endpoint);
    }
    if (method == "POST") {
      request.body = form;
      request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    } else if (!form.empty()) {
      // For other methods the encoded form becomes the query, as with the client_id of the
      // provider list.
      request.url += "?" + form;
    }
    request.headers.emplace_back("Accept", "application/json");
    if (!bearer.empty()) request.headers.emplace_back("Authorization", "Bearer " + bearer);
    request.timeout = 30;
    session.Start(std::move(request), [done](const platform::net::HttpResponse& response) {
      // Static, so the reference given to done on the error paths always has an object behind it.
      static const Dictionary kNone;
      // No usable HTTP answer came, so this is a network error. Answers with an error status pass
      // this test and are handled below by status.
      if (!response.ok()) {
        done(platform::net::NetErrorObject(response.error), kNone);
        return;
      }
      const std::optional<Value> parsed = platform::settings::ParseJson(response.body);
      // Points into parsed, so the dictionary is valid only during the call to done. A handler
      // must copy what it posts onward.
      const Dictionary* body = parsed && parsed->dictionary() ? parsed->dictionary()->get() : nullptr;
      // The error and error_description items are optional. A 500 with an HTML page has no
      // dictionary, so both become nullopt and the status is still reported.
      if (response.status >= 300) {
        const std::string code = body ? Text(*body, "error") : "";
        const std::string message = body ? Text(*body, "error_description") : "";
        done(errorForServiceWithDomain(kIMSErrorDomain, kZFKIMSErrorCodeFailure,
                                       static_cast<std::uint64_t>(response.status), response.headers,
                                       code.empty() ? std::nullopt : std::optional(code),
                                       message.empty() ? std::nullopt : std::optional(message), nullptr),
             kNone);
        return;
      }
      // A success status is not enough: an empty body, or JSON that is not an object, is a
      // decoding error.
      if (!body) {
        done(platform::net::NetErrorObject(platform::net::kNetCannotDecodeContentData), kNone);
        return;
      }
      done(std::nullopt, *body);
    });
  }

  // The token endpoint with a grant; on success the user is kept signed in.
  void Token(std::vector<std::pair<std::string, std::string>> fields, ProfileSuccess success, Failure failure) {
    bool was_signed_in = false;
    {
      std::unique_lock lock(mutex);
      fields.insert(fields.begin(), {{"client_id", client_id}, {"client_secret", client_secret},
                                     {"device_id", DeviceID()}});
      // Needed before the answer arrives. Without it a kept user would look signed out and a
      // refresh would announce a new sign-in, and a later first Load could put the old stored
      // session over the new tokens.
      Load(lock);
      was_signed_in = !device_token.empty();
    }
    auto self = shared_from_this();
    Send("POST", "token/v1", FormBody(fields), "",
         [self, success, failure, was_signed_in](const std::optional<platform::Error>& error, const Dictionary& body) {
           // Both tokens are required, and this is checked before any field is changed, so an
           // incomplete answer leaves the current session as it was.
           if (!error && (Text(body, "access_token").empty() || Text(body, "device_token").empty())) {
             self->Post([failure] {
               failure(platform::net::NetErrorObject(platform::net::kNetBadServerResponse));
             }, "identity failure");
             return;
           }
           if (error) {
             self->Post([failure, error = *error] { failure(error); }, "identity failure");
             return;
           }
           QuendalAuthUserProfile profile;
           Snapshot snapshot;
           {
             const std::lock_guard lock(self->mutex);
             self->access_token = Text(body, "access_token");
             self->device_token = Text(body, "device_token");
             double expires_in = 0;
             if (const auto it = body.find("expires_in"); it != body.end() && it->second.is_number())
               expires_in = it->second.AsReal();
             // At time 1000 an expires_in of 3600 gives 4600. When expires_in is missing the
             // result is the present moment, and because validity needs a strictly later time, the
             // next refreshAccess asks the service again.
             self->expires_at = self->now() + expires_in;
             if (const auto it = body.find("profile"); it != body.end() && it->second.dictionary()) {
               const Dictionary& p = **it->second.dictionary();
               self->profile = QuendalAuthUserProfile{Text(p, "userId"), Text(p, "email"), Text(p, "displayName")};
             }
             if (self->profile) profile = *self->profile;
             // Once a device token has been obtained, later calls to forceRefreshAccess use it and
             // not the password.
             self->username.clear();
             self->password.clear();
             // Taken before the lock is released, so no other change can slip in between the new
             // tokens and their number.
             snapshot = self->Take();
           }
           // Kept before the caller hears, so that notKept speaks of this sign-in.
           self->Keep(snapshot);
           // A refresh for a user who was already signed in stays silent. The notification goes
           // straight to the center and is sent before success is queued.
           if (!was_signed_in)
             platform::dispatch::NotificationCenter::Default().Post(kQuendalAuthManagerLoggedInNotification);
           self->Post([success, profile] { success(profile); }, "identity success");
         });
  }

  // Makes the identifier on first use and returns the same one afterwards. It touches no field of
  // State, so Token may call it with mutex held.
  std::string DeviceID() const {
    auto& defaults = platform::settings::UserDefaults::Standard();
    std::optional<std::string> id = defaults.StringForKey(kDeviceIDSetting);
    if (!id || id->empty()) {
      id = RandomBase64UrlToken(16);
      defaults.SetObject(kDeviceIDSetting, *id);
    }
    return *id;
  }
};

platform::Error NotSetUpError(const std::string& text) {
  return platform::Error(kIMSErrorDomain, kZFKIMSErrorCodeNotConfigured, {{kLocalizedDescriptionErrorKey, text}});
}

// The code is compared together with the domain, because another domain may use the same number
// for something else.
bool IsNotSetUpError(const platform::Error& error) {
  return error.domain() == kIMSErrorDomain && error.code() == kZFKIMSErrorCodeNotConfigured;
}

platform::dispatch::Executor& TheCurrentMainQueue() {
  static auto* queue = new CurrentMainQueue;
  return *queue;
}

// The first call builds the manager, and the language makes concurrent first calls wait for it. It
// is never deleted, so it stays usable while the process shuts down.
QuendalUXAuthManager& QuendalUXAuthManager::sharedManager() {
  static QuendalUXAuthManager* manager = [] {
    Options options;
    options.queue = &TheCurrentMainQueue();
    auto* shared = new QuendalUXAuthManager(std::move(options));
    auto& defaults = platform::settings::UserDefaults::Standard();
    const ServiceHosts hosts = ServicesConfiguration::Load().hosts();
    std::string client_id = defaults.StringForKey(kClientIDSetting).value_or("");
    std::string client_secret = defaults.StringForKey(kClientSecretSetting).value_or("");
    // The pair comes whole from one place: the settings, else the services configuration.
    if (client_id.empty() || client_secret.empty()) {
      client_id = hosts.identity_client_id;
      client_secret = hosts.identity_client_secret;
    }
    shared->setAuthenticationParametersWithClientID(client_id, client_secret);
    shared->setAuthenticationEndpoint(hosts.identity);
    return shared;
  }();
  return *manager;
}

QuendalUXAuthManager::QuendalUXAuthManager(Options options) : state_(std::make_shared<State>(options)) {}
// Waits for a Post in progress and then cuts off the queue: callbacks not yet handed over are
// dropped, while those already queued still run. The requests themselves are not cancelled here.
QuendalUXAuthManager::~QuendalUXAuthManager() {
  const std::lock_guard lock(state_->queue_mutex);
  state_->queue = nullptr;
}

void QuendalUXAuthManager::setAuthenticationEndpoint(std::string ims_host) {
  const std::lock_guard lock(state_->mutex);
  // A host that is not https is replaced by an empty one, which makes isConfigured false and stops
  // the operations that check it from sending credentials.
  state_->host = IsHttpsURL(ims_host) ? std::move(ims_host) : "";
}

void QuendalUXAuthManager::setAuthenticationParametersWithClientID(std::string client_id, std::string client_secret,
                                                                   std::vector<std::string> additional_scopes) {
  const std::lock_guard lock(state_->mutex);
  state_->client_id = std::move(client_id);
  state_->client_secret = std::move(client_secret);
  state_->scopes = std::move(additional_scopes);
}

bool QuendalUXAuthManager::setRedirectURL(const std::string& redirect_uri) {
  const std::lock_guard lock(state_->mutex);
  // A query or fragment is refused as well, and a refused URL leaves the earlier one in place.
  if (!IsHttpsURL(redirect_uri) || redirect_uri.find_first_of("?#") != std::string::npos) return false;
  state_->redirect_uri = redirect_uri;
  return true;
}

bool QuendalUXAuthManager::isConfigured() const {
  const std::lock_guard lock(state_->mutex);
  return state_->Configured();
}

platform::Error QuendalUXAuthManager::notConfiguredError() const { return state_->NotConfigured(); }

// The device token decides who is signed in. An expired access token does not change the answer.
bool QuendalUXAuthManager::isAuthenticated() const {
  std::unique_lock lock(state_->mutex);
  state_->Load(lock);
  return !state_->device_token.empty();
}

bool QuendalUXAuthManager::hasValidAccessToken() const {
  std::unique_lock lock(state_->mutex);
  state_->Load(lock);
  // Strictly later: a token that expires at 4600 is no longer valid when the clock reads 4600.
  return !state_->access_token.empty() && state_->expires_at > state_->now();
}

// Returns the token even when it has expired, so a caller that needs a usable one must also ask
// hasValidAccessToken or go through refreshAccess.
std::optional<std::string> QuendalUXAuthManager::accessToken() const {
  std::unique_lock lock(state_->mutex);
  state_->Load(lock);
  return state_->access_token.empty() ? std::nullopt : std::optional(state_->access_token);
}

std::optional<std::string> QuendalUXAuthManager::deviceToken() const {
  std::unique_lock lock(state_->mutex);
  state_->Load(lock);
  return state_->device_token.empty() ? std::nullopt : std::optional(state_->device_token);
}

std::optional<double> QuendalUXAuthManager::accessTokenExpirationTime() const {
  std::unique_lock lock(state_->mutex);
  state_->Load(lock);
  return state_->access_token.empty() ? std::nullopt : std::optional(state_->expires_at);
}

std::optional<QuendalAuthUserProfile> QuendalUXAuthManager::userProfile() const {
  std::unique_lock lock(state_->mutex);
  state_->Load(lock);
  // A profile is given out only together with a device token.
  return state_->device_token.empty() ? std::nullopt : state_->profile;
}

void QuendalUXAuthManager::readKeptSessionBehind() { state_->ReadBehind(); }

bool QuendalUXAuthManager::keptSessionRead() const {
  // Does not call Load, so asking this never starts or waits for a read. It is also false when
  // nothing has asked about the user yet.
  const std::lock_guard lock(state_->mutex);
  return state_->loaded;
}

std::string QuendalUXAuthManager::deviceID() const { return state_->DeviceID(); }

std::string QuendalUXAuthManager::clientID() const {
  const std::lock_guard lock(state_->mutex);
  return state_->client_id;
}

std::string QuendalUXAuthManager::clientScope() const {
  const std::lock_guard lock(state_->mutex);
  std::string scope = kBaseScope;
  // Extra scopes follow the base ones in the order given: a and b yield
  // "openid,profile,email,a,b".
  for (const std::string& extra : state_->scopes) scope += "," + extra;
  return scope;
}

std::string QuendalUXAuthManager::imsHost() const {
  const std::lock_guard lock(state_->mutex);
  return state_->host;
}

std::optional<std::string> QuendalUXAuthManager::authorizeURL(const std::string& locale) {
  // Must come before the lock below, because clientScope takes the same mutex and that mutex is
  // not recursive.
  const std::string scope = clientScope();
  const std::string device_id = deviceID();
  const std::lock_guard lock(state_->mutex);
  if (!state_->Configured() || state_->redirect_uri.empty()) return std::nullopt;
  // Overwriting the pair makes the redirect of any earlier page fail to match. When the function
  // returns above without a URL, the earlier pair stays valid.
  state_->pending_state = RandomBase64UrlToken(16);
  // The verifier stays in memory and only its S256 challenge goes into the URL. It is sent later
  // with the token request, to show that the same client began the flow.
  state_->pending_verifier = RandomBase64UrlToken(32);
  const Dictionary query{{"client_id", Value(state_->client_id)},
                         {"scope", Value(scope)},
                         {"locale", Value(locale)},
                         {"response_type", Value("device")},
                         {"device_id", Value(device_id)},
                         {"redirect_uri", Value(state_->redirect_uri)},
                         {"state", Value(state_->pending_state)},
                         {"code_challenge", Value(PkceChallengeS256(state_->pending_verifier))},
                         {"code_challenge_method", Value("S256")}};
  return urlStringWithGetParameters(urlStringWithEndPoint(state_->host, "authorize/v1"), query);
}

bool QuendalUXAuthManager::handleRedirect(const std::string& url,
                                          std::function<void(const std::optional<platform::Error>&)> done) {
  std::optional<std::map<std::string, std::string>> result;
  {
    // Released before finishWebSignIn, which takes the same mutex and checks the state again,
    // since it may have changed in between.
    const std::lock_guard lock(state_->mutex);
    result = platform::net::CatchRedirect(state_->redirect_uri, state_->pending_state, url);
  }
  return result && finishWebSignIn(*result, std::move(done));
}

bool QuendalUXAuthManager::finishWebSignIn(const std::map<std::string, std::string>& result,
                                           std::function<void(const std::optional<platform::Error>&)> done) {
  const auto text = [&](const char* name) {
    const auto found = result.find(name);
    return found == result.end() ? std::string() : found->second;
  };
  std::string verifier;
  {
    const std::lock_guard lock(state_->mutex);
    // The emptiness test matters: with no page pending, a result without a state item would
    // otherwise equal the empty pending_state and be accepted.
    if (state_->pending_state.empty() || text("state") != state_->pending_state) return false;
    // One redirect per page: a replay finds no state to match.
    state_->pending_state.clear();
    verifier.swap(state_->pending_verifier);
  }
  // The service's refusal wins over a token beside it.
  const std::string token = text("device_token");
  // The presence of an error item counts, even with an empty value. A redirect with neither an
  // error nor a device token fails under the code no_device_token.
  if (result.count("error") || token.empty()) {
    const std::string code = result.count("error") ? text("error") : "no_device_token";
    const std::string description = text("error_description");
    // Posted and not called here, so done runs after this function has handed over and not inside
    // the caller's own call.
    state_->Post([done, code, description] {
      done(errorForServiceWithDomain(kIMSErrorDomain, kZFKIMSErrorCodeFailure, 0, code,
                                     description.empty() ? std::nullopt : std::optional(description), nullptr));
    }, "identity redirect failure");
    return true;
  }
  // The redirect's device token is not stored directly. Token exchanges it, and what is kept is
  // the pair of tokens in the service's answer.
  state_->Token({{"grant_type", "device_token"}, {"device_token", token}, {"code_verifier", verifier}},
                [done](const QuendalAuthUserProfile&) { done(std::nullopt); },
                [done](const platform::Error& error) { done(error); });
  return true;
}

void QuendalUXAuthManager::loginWithDeviceToken(const std::string& device_token, ProfileSuccess success,
                                                Failure failure) {
  // Checked before Token, so nothing is sent without a client and host, and the failure still
  // arrives through the queue like any other.
  if (!isConfigured()) {
    state_->Post([failure, error = state_->NotConfigured()] { failure(error); }, "identity failure");
    return;
  }
  state_->Token({{"grant_type", "device_token"}, {"device_token", device_token}}, std::move(success),
                std::move(failure));
}

void QuendalUXAuthManager::loginWithSocialProviderID(const std::string& provider_id,
                                                     const std::string& provider_token, ProfileSuccess success,
                                                     Failure failure) {
  if (!isConfigured()) {
    state_->Post([failure, error = state_->NotConfigured()] { failure(error); }, "identity failure");
    return;
  }
  // Differs from a device-token sign-in only in its grant fields. The answer goes through the same
  // Token handling and is kept the same way.
  state_->Token({{"grant_type", "social_token"}, {"provider_id", provider_id}, {"provider_token", provider_token}},
                std::move(success), std::move(failure));
}

void QuendalUXAuthManager::refreshAccess(ProfileSuccess success, Failure failure) {
  std::string device_token;
  std::optional<QuendalAuthUserProfile> profile;
  bool valid = false;
  {
    // Everything the decision needs is copied in one locked stretch, so token, expiry and profile
    // belong to the same session. isConfigured comes after it because it locks the same mutex.
    std::unique_lock lock(state_->mutex);
    state_->Load(lock);
    device_token = state_->device_token;
    valid = !state_->access_token.empty() && state_->expires_at > state_->now();
    profile = state_->profile;
  }
  if (!isConfigured()) {
    state_->Post([failure, error = state_->NotConfigured()] { failure(error); }, "identity failure");
    return;
  }
  if (device_token.empty()) {
    state_->Post([failure] { failure(platform::Error(kIMSErrorDomain, kZFKIMSErrorCodeInvalidSession)); },
                         "identity failure");
    return;
  }
  // A token that is still valid needs no request. Success gets the profile at hand, or an empty
  // one when none is known.
  if (valid) {
    state_->Post([success, profile] { success(profile.value_or(QuendalAuthUserProfile{})); },
                         "identity success");
    return;
  }
  state_->Token({{"grant_type", "device_token"}, {"device_token", device_token}}, std::move(success),
                std::move(failure));
}

void QuendalUXAuthManager::forceRefreshAccess(ProfileSuccess success, Failure failure) {
  if (!isConfigured()) {
    state_->Post([failure, error = state_->NotConfigured()] { failure(error); }, "identity failure");
    return;
  }
  std::string username, password, device_token;
  {
    std::unique_lock lock(state_->mutex);
    state_->Load(lock);
    username = state_->username;
    password = state_->password;
    device_token = state_->device_token;
  }
  // Both must be set; a user name alone falls through to the device token. If this request fails,
  // the pair stays set and the next call tries it again.
  if (!username.empty() && !password.empty()) {
    state_->Token({{"grant_type", "password"}, {"username", username}, {"password", password}}, std::move(success),
                  std::move(failure));
    return;
  }
  if (device_token.empty()) {
    state_->Post([failure] { failure(platform::Error(kIMSErrorDomain, kZFKIMSErrorCodeInvalidSession)); },
                         "identity failure");
    return;
  }
  state_->Token({{"grant_type", "device_token"}, {"device_token", device_token}}, std::move(success),
                std::move(failure));
}

void QuendalUXAuthManager::logout(Success success, Failure) {
  std::string access_token, device_token;
  bool configured = false;
  State::Snapshot snapshot;
  {
    std::unique_lock lock(state_->mutex);
    // Loads the kept session first, so its device token can be reported to the service and a later
    // first read cannot bring the session back.
    state_->Load(lock);
    // The swap empties the shared fields while the locals keep the tokens for the logout request.
    access_token.swap(state_->access_token);
    device_token.swap(state_->device_token);
    state_->profile.reset();
    state_->expires_at = 0;
    snapshot = state_->Take();
    configured = state_->Configured();
  }
  // Forgotten here first: the service is told when it can be reached, but a
  // failure to reach it leaves nobody signed in on this computer.
  auto notify = [state = state_, success, was = !device_token.empty()] {
    if (was) platform::dispatch::NotificationCenter::Default().Post(kQuendalAuthManagerLoggedOutNotification);
    state->Post([success] { success(); }, "identity signed out");
  };
  // Forgotten by the store too, off the lock: questions from other threads
  // meanwhile are answered (nobody signed in) without waiting for it.
  state_->Keep(snapshot);
  if (device_token.empty() || !configured) {
    notify();
    return;
  }
  // The error is ignored on purpose of the local result: the session is already gone here, so
  // success follows whether or not the service accepted the request.
  state_->Send("POST", "logout/v1", FormBody({{"device_token", device_token}}), access_token,
               [notify](const std::optional<platform::Error>&, const Dictionary&) { notify(); });
}

std::optional<std::string> QuendalUXAuthManager::notKept() const {
  const std::lock_guard lock(state_->mutex);
  // Also empty before anything has been written, so None does not show that a write took place.
  return state_->not_kept.empty() ? std::nullopt : std::optional(state_->not_kept);
}

void QuendalUXAuthManager::enabledSocialSignInProviderIDs(std::function<void(const std::vector<std::string>&)> result,
                                                          Failure failure) {
  if (!isConfigured()) {
    state_->Post([failure, error = state_->NotConfigured()] { failure(error); }, "identity failure");
    return;
  }
  // The handler holds State and not this, because the answer may come after the manager is
  // destroyed.
  auto state = state_;
  state_->Send("GET", "providers/v1", FormBody({{"client_id", clientID()}}), "",
               [state, result, failure](const std::optional<platform::Error>& error, const Dictionary& body) {
                 if (error) {
                   state->Post([failure, error = *error] { failure(error); }, "identity failure");
                   return;
                 }
                 std::vector<std::string> ids;
                 // A missing list gives an empty result and not a failure. Entries that are not
                 // strings are skipped: "a", 5, "b" yields a and b.
                 if (const auto it = body.find("providers"); it != body.end() && it->second.array())
                   for (const Value& id : **it->second.array())
                     if (id.string()) ids.push_back(*id.string());
                 state->Post([result, ids] { result(ids); }, "identity providers");
               });
}

// Has no effect until forceRefreshAccess runs with a password set as well. Setting it sends
// nothing.
void QuendalUXAuthManager::setUsername(std::string username) {
  const std::lock_guard lock(state_->mutex);
  state_->username = std::move(username);
}

void QuendalUXAuthManager::setPassword(std::string password) {
  const std::lock_guard lock(state_->mutex);
  state_->password = std::move(password);
}

}  // namespace pods
