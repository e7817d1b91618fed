/*
 * Runs a conversion as a chain of asynchronous steps: find the service's addresses, refresh the
 * user's session, then POST the JSON body and parse the answer. Both public post methods go
 * through Post and differ in endpoint, body and timeout. An error at any step ends the chain and
 * goes to the completion. An identity client must have been given with setIms, or the chain stops
 * before the POST. Callbacks that use the client hold a weak copy of alive_; once the client is
 * gone they return without calling the completion.
 */
#include "pods/vrc/zfk_vrc.h"

#include <utility>

#include "platform/net/net_error.h"
#include "pods/networking/services_configuration.h"
#include "pods/networking/zfk_service_error.h"
#include "pods/networking/zfk_url_strings.h"

namespace pods {

using platform::settings::Value;

// Discovery under way: the operations waiting for its outcome.
struct ZFKVRC::Discovery {
  // Each entry is the finish wrapper made in ensureBaseURIs, so each operation's own cancellation
  // is checked when the shared outcome arrives.
  std::vector<std::function<void(const std::optional<platform::Error>&)>> waiting;
};

ZFKVRCConfiguration ZFKVRCConfiguration::configurationForEnvironment(int environment,
                                                                     std::optional<std::string> client_id) {
  ZFKVRCConfiguration configuration;
  configuration.clientID = std::move(client_id);
  static constexpr const char* kNames[] = {"production", "stage", "test"};
  // Keeps the index within kNames. An environment outside 0 to 2 leaves masterURL empty, and the
  // first operation then fails with kNetBadURL.
  if (environment < 0 || environment > 2) return configuration;
  const std::optional<ServiceHosts> hosts = ServicesConfiguration::Load().hostsFor(kNames[environment]);
  // The configuration keeps only https hosts.
  if (hosts && !hosts->conversion.empty())
    configuration.masterURL = urlStringWithEndPoint(hosts->conversion, "/dravo/api/") + "/";
  return configuration;
}

// Version 1 gives "application/vnd.quendal.dex+json;version=1".
std::string ZFKVRC::contentTypeWithVersion(std::uint64_t version) {
  return std::string(vrcContentType) + ";version=" + std::to_string(version);
}

ZFKVRC::ZFKVRC(ZFKVRCConfiguration configuration, platform::dispatch::Executor* queue)
    : configuration_(std::move(configuration)), queue_(queue) {
  platform::net::HttpSession::Configuration session;
  // Answers of 304 and 400 to 499 are read: their bodies say why.
  session.accepted_statuses = {{200, 299}, {304, 304}, {400, 499}};
  // Serializer asks for vrcContentType in its Accept header, so that type has to be listed here
  // beside the plain JSON ones.
  session.accepted_media_types = {"application/json", "text/json", "text/javascript", vrcContentType};
  session.completion_queue = queue;
  session_ = std::make_shared<ZFKHTTPSessionManager>("", session);
  session_->requestSerializer.format = ZFKRequestSerializer::Format::kJSON;
}

// alive_ is the last member declared and so the first destroyed: its weak copies expire before the
// session and the other members go.
ZFKVRC::~ZFKVRC() { *alive_ = false; }

// Gives outcomes that are known at once the same asynchronous route as those from the network, so
// callers see one order of events.
void ZFKVRC::Deliver(std::function<void()> task) { session_->completionQueue().Async(std::move(task), "conversion"); }

// The api and users bases exist only after a successful discovery; until then, and for an unknown
// type, the result is empty.
std::optional<std::string> ZFKVRC::urlForType(const std::string& url_type, const std::string& endpoint) const {
  std::optional<std::string> base;
  if (url_type == vrcUrlTypeMaster)
    base = configuration_.masterURL.empty() ? std::nullopt : std::optional(configuration_.masterURL);
  else if (base_uris_ && url_type == urlTypeAPI)
    base = base_uris_->api();
  else if (base_uris_ && url_type == urlTypeUsers)
    base = base_uris_->users();
  if (!base) return std::nullopt;
  return urlStringWithEndPoint(*base, endpoint);
}

ZFKRequestSerializer ZFKVRC::Serializer() const {
  // A copy per request: no header of one request rides on the next.
  ZFKRequestSerializer serializer = session_->requestSerializer;
  // Adds no Authorization header. The discovery request uses this serializer as it is, and Post
  // adds the credentials itself.
  serializer.headers.emplace_back("Accept", contentTypeWithVersion(vrcAPIVersion1));
  if (configuration_.clientID) serializer.headers.emplace_back(apiClientIDHeader, *configuration_.clientID);
  return serializer;
}

void ZFKVRC::ensureBaseURIs(const std::shared_ptr<ZFKDEXRequest>& request,
                            std::function<void(const std::optional<platform::Error>&)> completion) {
  // Cancellation is looked at when the outcome is delivered, not when the operation is queued. A
  // discovery error takes precedence over it.
  auto finish = [request, completion](std::optional<platform::Error> error) {
    if (!error && request->cancelled()) error = platform::Error(platform::kCocoaErrorDomain, 3072);
    completion(error);
  };
  if (base_uris_) {
    Deliver([finish] { finish(std::nullopt); });
    return;
  }
  // Joins the lookup already running. That lookup has a request of its own, so cancelling one
  // waiting operation does not stop it for the others.
  if (discovery_) {
    discovery_->waiting.push_back(finish);
    return;
  }
  discovery_ = std::make_shared<Discovery>();
  discovery_->waiting.push_back(finish);
  const std::optional<std::string> url = urlForType(vrcUrlTypeMaster, baseUrisEndpoint);
  auto done = [this, alive = std::weak_ptr<bool>(alive_)](const std::optional<platform::Error>& error,
                                                          const std::optional<Value>& answer) {
    if (alive.expired()) return;
    // An answer that is not a dictionary leaves base_uris_ empty without an error. The waiting
    // operations then go on to Post's URL check and end there with kNetSecureConnectionRequired.
    if (!error && answer && answer->dictionary()) base_uris_ = ZFKVRCBaseUrisResponse(**answer->dictionary());
    // The list is taken out of the member before anyone is called. A waiter that starts another
    // operation then finds the addresses or begins a new lookup, instead of growing the vector
    // being walked, and the list outlives the client if a waiter destroys it. A failure is not
    // remembered, so the next operation tries again.
    const std::shared_ptr<Discovery> discovery = std::move(discovery_);
    discovery_.reset();
    for (const auto& waiting : discovery->waiting) waiting(error);
  };
  if (!url) {
    // discovery_ stays set until this task runs, so operations started in between wait for the
    // same error.
    Deliver([done] { done(platform::net::NetErrorObject(platform::net::kNetBadURL), std::nullopt); });
    return;
  }
  auto discovery = ZFKHTTPRequest::initWithSession<ZFKDEXRequest>(session_, Serializer());
  discovery->GET(*url, std::nullopt,
                 [done](const std::optional<platform::Error>& error, const std::shared_ptr<platform::net::HttpTask>&,
                        const std::optional<Value>& answer) { done(error, answer); });
}

void ZFKVRC::Post(const std::shared_ptr<ZFKDEXRequest>& request, const char* endpoint, Value body,
                  std::optional<ZFKVRCThirdPartyAuthentication> third_party, double timeout, Completion completion) {
  std::weak_ptr<bool> alive = alive_;
  // Everything is captured by value because the caller's arguments are gone by the time the later
  // steps run.
  ensureBaseURIs(request, [=, this](const std::optional<platform::Error>& discovery_error) {
    if (alive.expired()) return;
    if (discovery_error) {
      completion(std::nullopt, discovery_error);
      return;
    }
    const std::optional<std::string> url = urlForType(urlTypeAPI, endpoint);
    // Credentials travel only over https, and only for a signed-in user.
    if (!url || !IsHttpsURL(*url)) {
      completion(std::nullopt, platform::net::NetErrorObject(platform::net::kNetSecureConnectionRequired));
      return;
    }
    // Checked before the refresh so that a signed-out user gets the invalid session error without
    // one being attempted.
    const std::shared_ptr<ZFKIMSSession> session = ims_ ? ims_->session() : nullptr;
    if (!session) {
      completion(std::nullopt, errorForInvalidSession());
      return;
    }
    ims_->refreshSessionWithCompletion([=, this](const std::optional<platform::Error>& refresh_error) {
      if (alive.expired()) return;
      std::optional<platform::Error> error = refresh_error;
      // A refresh refused for an invalid session is reported with the same error as having no
      // session; other refresh errors pass through unchanged.
      if (error && isInvalidSessionError(*error)) error = errorForInvalidSession();
      // The refresh takes time, so cancellation is checked again before anything is sent.
      if (!error && request->cancelled()) error = platform::Error(platform::kCocoaErrorDomain, 3072);
      // The session is fetched anew, as the refresh may have changed it or the user may have
      // signed out meanwhile. The token used below comes from this one.
      const std::shared_ptr<ZFKIMSSession> fresh = ims_ ? ims_->session() : nullptr;
      if (!error && (!fresh || !fresh->accessToken)) error = errorForInvalidSession();
      if (error) {
        completion(std::nullopt, error);
        return;
      }
      ZFKRequestSerializer serializer = Serializer();
      serializer.headers.emplace_back("Content-Type", contentTypeWithVersion(vrcAPIVersion1) + ";charset=utf-8");
      serializer.headers.emplace_back("Authorization", "Bearer " + *fresh->accessToken);
      if (third_party)
        serializer.headers.emplace_back(thirdPartyAuthHeader, third_party->tokenType + " " + third_party->accessToken);
      if (timeout > 0) serializer.timeout = timeout;
      // The request was created without these headers, because the token is known only now.
      request->setRequestSerializer(std::move(serializer));
      request->POST(*url, body,
                    [this, alive, completion](const std::optional<platform::Error>& error,
                                              const std::shared_ptr<platform::net::HttpTask>&,
                                              const std::optional<Value>& answer) {
                      if (alive.expired()) return;
                      // The identity client is told of the rejected token, but the request is not
                      // repeated: the completion still receives the error.
                      if (error && isHTTP401Unauthorized(*error) && ims_) ims_->reportAuthError(*error);
                      std::optional<ZFKVRCConversionResponse> response;
                      if (!error && answer && answer->dictionary())
                        response = ZFKVRCConversionResponse(**answer->dictionary());
                      // Both arguments are empty when the call succeeds with a body that is not a
                      // dictionary, so a caller must not take a missing error to mean there is a
                      // response.
                      completion(response, error);
                    });
    });
  });
}

std::shared_ptr<ZFKDEXRequest> ZFKVRC::postOlvexWithOptions(
    const ZFKVRCOlvexRequest& options, const std::optional<ZFKVRCThirdPartyAuthentication>& third_party,
    Completion completion) {
  // The request is handed back before it is sent. Post later starts this same object, so
  // cancelling it early is noticed at the checks along the way.
  auto request = ZFKHTTPRequest::initWithSession<ZFKDEXRequest>(session_);
  Post(request, olvexEndpoint, Value(options.dict()), third_party, 0, std::move(completion));
  return request;
}

std::shared_ptr<ZFKDEXRequest> ZFKVRC::postDravoWithOptions(
    const ZFKVRCDravoRequest& options, const std::optional<ZFKVRCThirdPartyAuthentication>& third_party,
    Completion completion) {
  auto request = ZFKHTTPRequest::initWithSession<ZFKDEXRequest>(session_);
  // The timeout is read at the time of the call, while Serializer reads the client ID when the
  // request is built. A setConfiguration in between therefore affects only the latter.
  Post(request, dravoEndpoint, Value(options.dict()), third_party, configuration_.dravoTimeout, std::move(completion));
  return request;
}

}  // namespace pods
