/*
 * Talks to the e-sign REST API: each operation picks a method, an endpoint and a reply, and Send
 * carries them out. Before a request leaves, prepareRequest finds the API host (discovered through
 * the master host and kept in base_uris_, or taken from the OAuth session), then
 * prepareSerializerForURLType goes through the token refresh where there is a session, checks the
 * host and adds the headers. Instances come from initWithConfiguration, because Setup must run
 * before the first operation. Closures hold the services strongly while an operation is being
 * prepared.
 */
#include "pods/esign/zfk_esign_services.h"

#include "platform/dispatch/dispatch_queue.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/invariant.h"
#include "pods/networking/zfk_url_strings.h"

namespace pods {
namespace {

using platform::settings::Value;

// An unknown host and a host that is refused share this code; only the text tells them apart.
platform::Error NoHostError(const char* text) { return ZFKESignPlainError(ZFKESignErrorCodeNoAPIHost, text); }

}  // namespace

// Identifiers are encoded one at a time and then joined, so the slashes between path segments are
// left alone.
std::string ZFKESignPathSegment(const std::string& identifier) { return PercentEncoded(identifier); }

void ZFKESignTransferProgress::cancel() {
  // The flag is set even when the request is already gone: request_ is weak, and this object does
  // not keep a transfer alive.
  cancelled_ = true;
  if (const auto request = request_.lock()) request->cancel();
}

std::optional<platform::net::HttpProgress> ZFKESignTransferProgress::progress() const {
  const auto request = request_.lock();
  return request ? request->progress() : std::nullopt;
}

std::shared_ptr<ZFKESignServices> ZFKESignServices::initWithConfiguration(
    std::shared_ptr<ZFKESignConfiguration> configuration, ZFKESignClientOptions options) {
  // Two steps, because Setup calls shared_from_this, which throws until a shared_ptr owns the
  // object; the constructor would be too early.
  auto services = std::shared_ptr<ZFKESignServices>(new ZFKESignServices(std::move(configuration), options));
  services->Setup();
  return services;
}

// Without a clock or a queue in the options, the system clock and the main queue are used. queue_
// is a plain pointer, so a queue passed in has to outlive the services.
ZFKESignServices::ZFKESignServices(std::shared_ptr<ZFKESignConfiguration> configuration,
                                   ZFKESignClientOptions options)
    : configuration_(std::move(configuration)),
      now_(options.now ? options.now : ZFKESignClock(ZFKESignSystemNow)),
      queue_(options.queue ? options.queue : &platform::dispatch::MainQueue()) {}

// Creates the HTTP session and two access serializers: base_uri_access_ for finding the hosts,
// token_refresh_access_ for renewing the token. A request uses the first without an OAuth session
// and the second with one.
void ZFKESignServices::Setup() {
  platform::net::HttpSession::Configuration session;
  // 304 and 4xx answers reach the request, which reads their body as the
  // service's error.
  session.accepted_statuses = {{200, 299}, {304, 304}, {400, 499}};
  session.completion_queue = queue_;
  session_ = std::make_shared<ZFKHTTPSessionManager>("", std::move(session));
  session_->requestSerializer.format = ZFKRequestSerializer::Format::kJSON;
  // The accessors are stored in members of this object, so a strong pointer in them would form a
  // cycle and the services would never be freed.
  std::weak_ptr<ZFKESignServices> weak = shared_from_this();
  base_uri_access_ = ZFKResourceAccessSerializer::initWithAccessor(
      [weak](const ZFKResourceAccessSerializer::Resource&, ZFKResourceAccessSerializer::AccessEnd end) {
        const auto self = weak.lock();
        // end is called even when the services are gone, so that the waiting side gets an answer.
        if (!self) return end(ErrorForUserCancelled());
        self->DiscoverBaseURIs(std::move(end));
      },
      queue_);
  token_refresh_access_ = ZFKResourceAccessSerializer::initWithAccessor(
      [weak](const ZFKResourceAccessSerializer::Resource& resource, ZFKResourceAccessSerializer::AccessEnd end) {
        const auto self = weak.lock();
        if (!self) return end(ErrorForUserCancelled());
        self->RefreshToken(resource, std::move(end));
      },
      queue_);
}

// Accepts a base with or without its closing slash: for version "v" and endpoint "users/me", both
// "base" and "base/" give "base/api/rest/v/users/me". The endpoint is appended unchanged, so it
// may carry its own query.
std::string ZFKESignServices::urlWithBase(const std::string& base, const std::string& version,
                                          const std::string& endpoint) {
  return base + (base.ends_with("/") ? "" : "/") + "api/rest/" + version + "/" + endpoint;
}

// The master host comes first because discovery needs it before any other is known. An OAuth
// session's host then wins over the discovered ones, even when it is absent; only without a
// session is url_type looked up as a key in base_uris_.
std::optional<std::string> ZFKESignServices::baseURIWithType(const std::string& url_type) const {
  if (url_type == eSignURLTypeMaster()) return configuration_->masterBaseURI;
  if (configuration_->oauthSession) return configuration_->oauthSession->apiAccessPoint;
  if (!base_uris_) return std::nullopt;
  const auto& stored = *base_uris_->dict();
  const auto it = stored.find(url_type);
  return it != stored.end() && it->second.string() ? std::optional(*it->second.string()) : std::nullopt;
}

// Ends with either an error, or a URL and a serializer; callers rely on this and dereference the
// two once the error is empty. Without an OAuth session, result runs before this method returns.
void ZFKESignServices::prepareSerializerForURLType(const std::string& url_type, const std::string& version,
                                                   const std::string& endpoint, const std::string& accept,
                                                   PrepareCompletion result) {
  auto self = shared_from_this();
  // Host and tokens are read inside build, not before it, so that the outcome of a refresh that
  // has just finished is the one used.
  auto build = [self, url_type, version, endpoint, accept, result] {
    const std::optional<std::string> base = self->baseURIWithType(url_type);
    if (!base || base->empty()) return result(NoHostError("No e-sign API host is known."), std::nullopt, std::nullopt);
    // The host may come from the server's answer: a token goes only to an
    // https host the configuration names for e-sign.
    if (!ZFKESignTrustsURL(self->configuration_->hosts(), *base))
      return result(NoHostError("The e-sign service named a host that is not its own."), std::nullopt, std::nullopt);
    // Works on a copy: headers added to the session's own serializer would pile up with each
    // request.
    ZFKRequestSerializer serializer = self->session_->requestSerializer;
    serializer.headers.emplace_back("Accept", accept);
    const auto& configuration = *self->configuration_;
    // A token set in the configuration wins over the session's; with neither, no Access-Token
    // header is added.
    if (configuration.accessToken)
      serializer.headers.emplace_back("Access-Token", *configuration.accessToken);
    else if (configuration.oauthSession && configuration.oauthSession->accessToken)
      serializer.headers.emplace_back("Access-Token", *configuration.oauthSession->accessToken);
    if (configuration.clientIDHeader) serializer.headers.emplace_back("x-api-client-id", *configuration.clientIDHeader);
    result(std::nullopt, urlWithBase(*base, version, endpoint), serializer);
  };
  if (const auto session = configuration_->oauthSession)
    // Built after a refresh whatever its outcome: the service's answer to the old token decides.
    token_refresh_access_->serializeAccessForResource(session, [build](const std::optional<platform::Error>&) { build(); });
  else
    build();
}

// Exchanges the refresh token for a new access token and writes it into the session object itself,
// so holders of that shared session see the change. refreshToken is left as it was.
void ZFKESignServices::RefreshToken(const ZFKResourceAccessSerializer::Resource&,
                                    ZFKResourceAccessSerializer::AccessEnd end) {
  const auto api = configuration_->oauthAPI;
  const auto session = configuration_->oauthSession;
  // With nothing to refresh this ends without an error, and the request goes out with the token it
  // has.
  if (!api || !session) return end(std::nullopt);
  std::weak_ptr<ZFKESignServices> weak = shared_from_this();
  // The session is held strongly but the services weakly: if they go away meanwhile, the session
  // is still updated, by the system clock and with no delegate call.
  api->postRefreshRequestForToken(
      session->refreshToken, [weak, session, end](std::shared_ptr<ZFKESignOAuthRefreshTokenResponse> response,
                                                  const std::optional<platform::Error>& error) {
        const auto self = weak.lock();
        if (!error && response) {
          session->tokenType = response->token_type.get();
          session->accessToken = response->access_token.get();
          const double now = self ? self->now_() : ZFKESignSystemNow();
          session->expirationDate = platform::settings::Date{now + static_cast<double>(response->expires_in.get())};
          // The delegate is told after the type, token and expiry are all set, so it sees the
          // refreshed session as a whole.
          if (self)
            if (const auto delegate = self->delegate_.lock()) delegate->eSignServicesRefreshedSession(*self, session);
        }
        // Comes last, since the waiting build reads the token as soon as it is called.
        end(error);
      });
}

void ZFKESignServices::DiscoverBaseURIs(ZFKResourceAccessSerializer::AccessEnd end) {
  // Known hosts are not asked for again, and an OAuth session brings its own host.
  if (base_uris_ || configuration_->oauthSession) return end(std::nullopt);
  auto self = shared_from_this();
  // Calls this directly and not prepareRequest, which would first wait for base_uri_access_, the
  // very access this discovery is serving.
  prepareSerializerForURLType(
      eSignURLTypeMaster(), eSignVersion5(), "base_uris", eSignJSONContentType(),
      [self, end](const std::optional<platform::Error>& error, const std::optional<std::string>& url,
                  const std::optional<ZFKRequestSerializer>& serializer) {
        if (error) return end(error);
        auto request = ZFKHTTPRequest::initWithSession<ZFKESignRequest>(self->session_, *serializer);
        request->GET(*url, std::nullopt,
                     [self, end](const std::optional<platform::Error>& failure, const auto&,
                                 const std::optional<Value>& answer) {
                       // A failed discovery stores nothing: the next operation tries again.
                       if (!failure && answer) self->base_uris_ = ZFKESignModelFromAnswer<ZFKESignBaseUriInfo>(answer);
                       // Called after base_uris_ is stored, as those waiting read it next. A
                       // success without an answer stores nothing and reports no error here; a
                       // waiting operation then ends with the unknown host error.
                       end(failure);
                     });
      });
}

void ZFKESignServices::ensureAPIAccessPoint(std::function<void(const std::optional<platform::Error>&)> completion) {
  if (configuration_->oauthSession) return completion(std::nullopt);
  base_uri_access_->serializeAccessForResource(shared_from_this(), std::move(completion));
}

// The order is fixed: the host must be known before the serializer can be built, and the request
// needs its serializer before completion sends it.
void ZFKESignServices::prepareRequest(const RequestPtr& request, const std::string& url_type,
                                      const std::string& version, const std::string& endpoint,
                                      const std::string& accept, PrepareCompletion completion) {
  auto self = shared_from_this();
  ensureAPIAccessPoint([self, request, url_type, version, endpoint, accept,
                        completion](const std::optional<platform::Error>& error) {
    if (error) return completion(error, std::nullopt, std::nullopt);
    // The caller may have cancelled while the host was being discovered; stopping here keeps the
    // request from being sent.
    if (request->cancelled()) return completion(ErrorForUserCancelled(), std::nullopt, std::nullopt);
    self->prepareSerializerForURLType(
        url_type, version, endpoint, accept,
        [request, completion](const std::optional<platform::Error>& failure, const std::optional<std::string>& url,
                              const std::optional<ZFKRequestSerializer>& serializer) {
          if (!failure) request->setRequestSerializer(*serializer);
          completion(failure, url, serializer);
        });
  });
}

void ZFKESignServices::prepareStandardRequest(const RequestPtr& request, const std::string& endpoint,
                                              const std::string& accept, PrepareCompletion completion) {
  prepareRequest(request, eSignAPIAccessBaseKey(), eSignVersion5(), endpoint, accept, std::move(completion));
}

ZFKESignServices::RequestPtr ZFKESignServices::getBaseURIsWithCompletion(
    ModelCompletion<ZFKESignBaseUriInfo> completion) {
  // This request is never issued. It is a handle for the caller: cancelling it turns this
  // completion's outcome into a cancellation, while the discovery itself, which others may be
  // waiting for, runs on.
  auto request = ZFKHTTPRequest::initWithSession<ZFKESignRequest>(session_);
  auto self = shared_from_this();
  base_uri_access_->serializeAccessForResource(
      self, [self, request, completion](const std::optional<platform::Error>& error) {
        if (!completion) return;
        std::optional<platform::Error> outcome = error;
        if (!outcome && request->cancelled()) outcome = ErrorForUserCancelled();
        // Hosts are passed along with the outcome, so they can be present beside an error, and
        // null without one when an OAuth session made discovery unnecessary.
        completion(self->base_uris_, outcome);
      });
  return request;
}

// Common path of the operations: create, configure, prepare, then issue. The request is returned
// at once, so the caller can cancel it while preparation is still under way.
ZFKESignServices::RequestPtr ZFKESignServices::Send(const std::string& method, const std::string& endpoint,
                                                    const std::string& accept, std::optional<Value> parameters,
                                                    ZFKHTTPRequest::Completion reply,
                                                    const std::function<void(const RequestPtr&)>& configure,
                                                    ProgressBlock progress) {
  auto request = ZFKHTTPRequest::initWithSession<ZFKESignRequest>(session_);
  // Runs before preparation, which may finish at once and issue the request; a download path or
  // form block set later would come too late.
  if (configure) configure(request);
  auto self = shared_from_this();
  prepareStandardRequest(
      request, endpoint, accept,
      [self, request, method, parameters, reply, progress](const std::optional<platform::Error>& error,
                                                           const std::optional<std::string>& url,
                                                           const std::optional<ZFKRequestSerializer>&) {
        if (error) {
          // Preparation may end inside the operation's call: the reply waits for the queue.
          self->queue_->Async([reply, failure = *error] { reply(failure, nullptr, std::nullopt); },
                              "e-sign request not sent");
          return;
        }
        request->issueRequestWithMethod(method, *url, parameters, reply);
        // Handed out only for a request that was issued; when preparation fails, reply alone is
        // called.
        if (progress) progress(std::make_shared<ZFKESignTransferProgress>(request));
      });
  return request;
}

namespace {

// The reply of a JSON operation: its model, or the error; a 2xx answer
// without a body is no JSON and an error too, never an empty model.
template <class Model>
ZFKHTTPRequest::Completion ModelReply(ZFKESignServices::ModelCompletion<Model> completion) {
  return [completion = std::move(completion)](const std::optional<platform::Error>& error, const auto&,
                                              const std::optional<Value>& answer) {
    if (error) return completion(nullptr, error);
    if (!answer) return completion(nullptr, platform::net::NetErrorObject(platform::net::kNetCannotDecodeContentData));
    completion(ZFKESignModelFromAnswer<Model>(answer), std::nullopt);
  };
}

}  // namespace

// Model is deduced from the completion's type, so an operation picks its answer's model simply by
// the completion it takes. The completion is checked first, because ModelReply calls it without
// testing it.
template <class Model>
ZFKESignServices::RequestPtr ZFKESignServices::JSONOperation(const std::string& method, const std::string& endpoint,
                                                             std::optional<Value> parameters,
                                                             ModelCompletion<Model> completion) {
  CheckInvariant(static_cast<bool>(completion), "an e-sign operation without its completion");
  return Send(method, endpoint, eSignJSONContentType(), std::move(parameters), ModelReply(std::move(completion)));
}

// For answers whose body does not matter: unlike in JSONOperation, a 2xx answer without a body is
// a success here.
ZFKESignServices::RequestPtr ZFKESignServices::StatusOperation(const std::string& method, const std::string& endpoint,
                                                               std::optional<Value> parameters,
                                                               StatusCompletion completion) {
  CheckInvariant(static_cast<bool>(completion), "an e-sign operation without its completion");
  return Send(method, endpoint, eSignJSONContentType(), std::move(parameters),
              [completion](const std::optional<platform::Error>& error, const auto&, const auto&) {
                completion(error);
              });
}

// The account and the signature and initials profiles.

ZFKESignServices::RequestPtr ZFKESignServices::getUserInfoWithCompletion(
    ModelCompletion<ZFKESignUserDetailsInfo> completion) {
  return JSONOperation("GET", "users/me", std::nullopt, std::move(completion));
}

ZFKESignServices::RequestPtr ZFKESignServices::getUserSettingsWithCompletion(
    ModelCompletion<ZFKESignUserSettings> completion) {
  return JSONOperation("GET", "users/me/settings", std::nullopt, std::move(completion));
}

ZFKESignServices::RequestPtr ZFKESignServices::getSignature(ModelCompletion<ZFKESignSignatureInfo> completion,
                                                            const std::string& endpoint) {
  return JSONOperation("GET", endpoint, Value(platform::settings::Dictionary{{"accepts", Value("SMOOTHED,POLYLINE,IMAGE")}}),
                       std::move(completion));
}

ZFKESignServices::RequestPtr ZFKESignServices::getSignatureWithCompletion(
    ModelCompletion<ZFKESignSignatureInfo> completion) {
  return getSignature(std::move(completion), signatureProfileEndpoint());
}

ZFKESignServices::RequestPtr ZFKESignServices::getInitialsWithCompletion(
    ModelCompletion<ZFKESignSignatureInfo> completion) {
  return getSignature(std::move(completion), initialsProfileEndpoint());
}

// Sends the same kind of body for signature and initials; only the success or failure of the
// upload is reported.
ZFKESignServices::RequestPtr ZFKESignServices::putSignature(const ZFKESignSignatureCreationInfo& content,
                                                            StatusCompletion completion,
                                                            const std::string& endpoint) {
  return StatusOperation("PUT", endpoint, Value(content.dict()), std::move(completion));
}

ZFKESignServices::RequestPtr ZFKESignServices::putSignature(const ZFKESignSignatureCreationInfo& content,
                                                            StatusCompletion completion) {
  // The third argument selects the overload above; without it this method would call itself.
  return putSignature(content, std::move(completion), signatureProfileEndpoint());
}

ZFKESignServices::RequestPtr ZFKESignServices::putInitials(const ZFKESignSignatureCreationInfo& content,
                                                           StatusCompletion completion) {
  return putSignature(content, std::move(completion), initialsProfileEndpoint());
}

ZFKESignServices::RequestPtr ZFKESignServices::deleteSignatureWithCompletion(StatusCompletion completion) {
  return StatusOperation("DELETE", signatureProfileEndpoint(), std::nullopt, std::move(completion));
}

// Asks for an image instead of JSON: the accepted type and setImageAnswer go together, and the
// answer is then expected as bytes.
ZFKESignServices::RequestPtr ZFKESignServices::getSignatureImageWithCompletion(ImageCompletion completion) {
  CheckInvariant(static_cast<bool>(completion), "an e-sign operation without its completion");
  return Send(
      "GET", signatureImageEndpoint(), eSignImageContentType(), std::nullopt,
      [completion](const std::optional<platform::Error>& error, const auto&, const std::optional<Value>& answer) {
        if (error) return completion(std::nullopt, error);
        const platform::settings::Bytes* bytes = answer ? answer->bytes() : nullptr;
        // Decode throws on bytes it cannot read. That case and an answer without bytes both fall
        // through to the same decoding error below.
        try {
          if (bytes) return completion(platform::Image::Decode(bytes->data(), bytes->size()), std::nullopt);
        } catch (const platform::ImageError&) {
        }
        completion(std::nullopt, platform::net::NetErrorObject(platform::net::kNetCannotDecodeContentData));
      },
      [](const RequestPtr& request) { request->setImageAnswer(true); });
}

// The image goes to the file at path and completion tells only whether the request succeeded;
// nothing is decoded, so a finished download is no proof of a readable image.
ZFKESignServices::RequestPtr ZFKESignServices::downloadSignatureImageToFilePath(const std::string& path,
                                                                                StatusCompletion completion,
                                                                                ProgressBlock progress,
                                                                                const std::string& endpoint) {
  CheckInvariant(static_cast<bool>(completion), "an e-sign operation without its completion");
  return Send(
      "GET", endpoint, eSignImageContentType(), std::nullopt,
      [completion](const std::optional<platform::Error>& error, const auto&, const auto&) { completion(error); },
      [path](const RequestPtr& request) {
        // Both are set through configure, before the request is issued; signature and initials
        // share the one size limit.
        request->setDownloadFile(path);
        request->setMaxDownloadBytes(kMaxImageDownloadBytes);
      },
      std::move(progress));
}

ZFKESignServices::RequestPtr ZFKESignServices::downloadSignatureImageToFilePath(const std::string& path,
                                                                                StatusCompletion completion,
                                                                                ProgressBlock progress) {
  return downloadSignatureImageToFilePath(path, std::move(completion), std::move(progress), signatureImageEndpoint());
}

ZFKESignServices::RequestPtr ZFKESignServices::downloadInitialsImageToFilePath(const std::string& path,
                                                                               StatusCompletion completion,
                                                                               ProgressBlock progress) {
  return downloadSignatureImageToFilePath(path, std::move(completion), std::move(progress), initialsImageEndpoint());
}

// The library and transient uploads.

ZFKESignServices::RequestPtr ZFKESignServices::getLibraryDocuments(ModelCompletion<ZFKESignLibraryDocuments> completion) {
  return JSONOperation("GET", "libraryDocuments", std::nullopt, std::move(completion));
}

ZFKESignServices::RequestPtr ZFKESignServices::getLibraryDocumentInfo(
    const std::string& library_document_id, ModelCompletion<ZFKESignLibraryDocumentInfo> completion) {
  return JSONOperation("GET", "libraryDocuments/" + ZFKESignPathSegment(library_document_id), std::nullopt,
                       std::move(completion));
}

// Lists what one library document contains: library_document_id names the container, and the
// document_id that getLibraryDocumentImageUrls takes names a document inside it.
ZFKESignServices::RequestPtr ZFKESignServices::getDocumentsInLibraryDocument(
    const std::string& library_document_id, ModelCompletion<ZFKESignDocuments> completion) {
  return JSONOperation("GET", "libraryDocuments/" + ZFKESignPathSegment(library_document_id) + "/documents",
                       std::nullopt, std::move(completion));
}

ZFKESignServices::RequestPtr ZFKESignServices::getLibraryDocumentImageUrls(
    const std::string& library_document_id, const std::string& document_id,
    ModelCompletion<ZFKESignLibraryImageUrls> completion) {
  return JSONOperation("GET",
                       "libraryDocuments/" + ZFKESignPathSegment(library_document_id) + "/documents/" +
                           ZFKESignPathSegment(document_id) + "/imageUrls",
                       std::nullopt, std::move(completion));
}

namespace {

// The "File" part's media type, by the file's extension.
std::string MediaTypeOfPath(const std::string& path) {
  // Only a dot in the last path segment starts an extension: "scans.v2/page" has a slash after its
  // dot and becomes application/octet-stream, while "scans/Page.JPG" is lowered to "jpg" and
  // becomes image/jpeg.
  const std::size_t dot = path.rfind('.');
  const std::string extension =
      dot == std::string::npos || path.find('/', dot) != std::string::npos ? "" : platform::net::AsciiLower(path.substr(dot + 1));
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "pdf") return "application/pdf";
  return "application/octet-stream";
}

}  // namespace

// Uploads one file as a multipart form. file_name and mime_type are optional form fields and are
// left out when absent; the file part's own name and media type come from path.
ZFKESignServices::RequestPtr ZFKESignServices::postTransientDocument(
    const std::string& path, const std::optional<std::string>& file_name, const std::optional<std::string>& mime_type,
    ModelCompletion<ZFKESignTransientDocumentResponse> completion, ProgressBlock progress) {
  CheckInvariant(static_cast<bool>(completion), "an e-sign operation without its completion");
  const std::optional<std::string> name = apfsNormalize(file_name);
  return Send(
      "POST", "transientDocuments", eSignJSONContentType(), std::nullopt,
      ModelReply(std::move(completion)),
      [path, name, mime_type](const RequestPtr& request) {
        // The block runs when the form is built, which may be after this method has returned, so
        // it captures its texts by value.
        request->setConstructBodyBlock([path, name, mime_type](platform::net::MultipartFormBody& body) {
          bool ok = true;
          if (name) ok = body.AppendField("File-Name", *name);
          // ok carries the first failure on: once a field cannot be added, nothing further is
          // appended.
          if (mime_type) ok = ok && body.AppendField("Mime-Type", *mime_type);
          const std::size_t slash = path.rfind('/');
          // For "/tmp/a.pdf" the part is named "a.pdf"; a path without a slash is used whole.
          const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
          // A file that cannot be read fails the form: the upload ends with an error.
          return ok && body.AppendFile("File", file, MediaTypeOfPath(path), path);
        });
      },
      std::move(progress));
}

// Agreements and signing.

namespace {

// Path shared by the signing operations; a participant is addressed by the agreement, the set and
// the participant together, in that order.
std::string ParticipantPath(const std::string& agreement_id, const std::string& participant_set_id,
                            const std::string& participant_id) {
  return "agreements/" + ZFKESignPathSegment(agreement_id) + "/participantSets/" +
         ZFKESignPathSegment(participant_set_id) + "/participants/" + ZFKESignPathSegment(participant_id);
}

// Has to be the end of the endpoint, after suffixes such as "/status", because everything behind
// the question mark belongs to the query.
std::string SigningKeyQuery(const std::string& signing_key) { return "?signingKey=" + PercentEncoded(signing_key); }

}  // namespace

ZFKESignServices::RequestPtr ZFKESignServices::getAgreementsWithCompletion(
    ModelCompletion<ZFKESignUserAgreements> completion) {
  return JSONOperation("GET", "agreements", std::nullopt, std::move(completion));
}

ZFKESignServices::RequestPtr ZFKESignServices::postAgreement(
    const ZFKESignAgreementCreationInfo& agreement, ModelCompletion<ZFKESignAgreementCreationResponse> completion) {
  return JSONOperation("POST", "agreements", Value(agreement.dict()), std::move(completion));
}

ZFKESignServices::RequestPtr ZFKESignServices::getAgreementInfo(const std::string& agreement_id,
                                                                ModelCompletion<ZFKESignAgreementInfo> completion) {
  return JSONOperation("GET", "agreements/" + ZFKESignPathSegment(agreement_id), std::nullopt, std::move(completion));
}

ZFKESignServices::RequestPtr ZFKESignServices::getAgreementsUrlWithCompletion(
    const std::string& agreement_id, ModelCompletion<ZFKESignAgreementCombinedURL> completion) {
  return JSONOperation("GET", "agreements/" + ZFKESignPathSegment(agreement_id) + "/combinedDocument/url",
                       std::nullopt, std::move(completion));
}

ZFKESignServices::RequestPtr ZFKESignServices::getSigningUrls(const std::string& agreement_id,
                                                              ModelCompletion<ZFKESignSigningUrls> completion) {
  return JSONOperation("GET", "agreements/" + ZFKESignPathSegment(agreement_id) + "/signingUrls", std::nullopt,
                       std::move(completion));
}

// Unlike the other PUT operations, this one reads the answer's body, so a success without one is
// reported as an error.
ZFKESignServices::RequestPtr ZFKESignServices::putAgreementStatus(
    const ZFKESignAgreementStatusUpdateInfo& status, const std::string& agreement_id,
    ModelCompletion<ZFKESignAgreementStatusUpdateResponse> completion) {
  return JSONOperation("PUT", "agreements/" + ZFKESignPathSegment(agreement_id) + "/status", Value(status.dict()),
                       std::move(completion));
}

// The path names no agreement, so the body has to say what the reminder is for.
ZFKESignServices::RequestPtr ZFKESignServices::postReminders(
    const ZFKESignReminderCreationInfo& reminder, ModelCompletion<ZFKESignReminderCreationResult> completion) {
  return JSONOperation("POST", "reminders", Value(reminder.dict()), std::move(completion));
}

// signing_key goes into the query, as in the other operations on a participant except
// canSignAgreement, which asks for such a key.
ZFKESignServices::RequestPtr ZFKESignServices::getSigningAgreement(
    const std::string& agreement_id, const std::string& participant_set_id, const std::string& participant_id,
    const std::string& signing_key, ModelCompletion<ZFKESignAgreementSigningInfo> completion) {
  return JSONOperation("GET",
                       ParticipantPath(agreement_id, participant_set_id, participant_id) + "/signingInfo" +
                           SigningKeyQuery(signing_key),
                       std::nullopt, std::move(completion));
}

// First step of signing: posts features to signingKeys and answers with a
// ZFKESignAgreementSigningKey. The operations that take signing_key need a key before they can be
// called.
ZFKESignServices::RequestPtr ZFKESignServices::canSignAgreement(
    const std::string& agreement_id, const ZFKESignAgreementSigningKeyRequest& features,
    const std::string& participant_set_id, const std::string& participant_id,
    ModelCompletion<ZFKESignAgreementSigningKey> completion) {
  return JSONOperation("POST", ParticipantPath(agreement_id, participant_set_id, participant_id) + "/signingKeys",
                       Value(features.dict()), std::move(completion));
}

ZFKESignServices::RequestPtr ZFKESignServices::signAgreementAction(
    const std::string& agreement_id, const ZFKESignAgreement& signed_agreement, const std::string& participant_set_id,
    const std::string& participant_id, const std::string& signing_key, StatusCompletion completion) {
  return StatusOperation(
      "PUT", ParticipantPath(agreement_id, participant_set_id, participant_id) + "/status" + SigningKeyQuery(signing_key),
      Value(signed_agreement.dict()), std::move(completion));
}

ZFKESignServices::RequestPtr ZFKESignServices::signAgreementFormData(
    const ZFKESignAgreementFormData& form_data, const std::string& agreement_id, const std::string& participant_set_id,
    const std::string& participant_id, const std::string& signing_key, StatusCompletion completion) {
  // The body is the form data's values, not the wrapper around them.
  const auto* values = [&]() -> const Value* {
    // A dictionary {"formFieldsData": {"a": "1"}} sends {"a": "1"}. Without that entry the request
    // goes out with no parameters.
    const auto it = form_data.dict()->find("formFieldsData");
    return it == form_data.dict()->end() ? nullptr : &it->second;
  }();
  // values points into form_data; the optional takes a copy, so form_data need not live until the
  // request is sent.
  return StatusOperation("PUT",
                         ParticipantPath(agreement_id, participant_set_id, participant_id) + "/formFieldsData" +
                             SigningKeyQuery(signing_key),
                         values ? std::optional(*values) : std::nullopt, std::move(completion));
}

// The token request travels as the body; only the signing key stands in the query.
ZFKESignServices::RequestPtr ZFKESignServices::getSigningSecurityToken(
    const std::string& agreement_id, const std::string& participant_set_id, const std::string& participant_id,
    const std::string& signing_key, const ZFKEAgreementSigningSecurityTokenRequest& token_request,
    ModelCompletion<ZFKEAgreementSigningSecurityTokenInfo> completion) {
  return JSONOperation("POST",
                       ParticipantPath(agreement_id, participant_set_id, participant_id) +
                           "/signingSecurityTokens/password" + SigningKeyQuery(signing_key),
                       Value(token_request.dict()), std::move(completion));
}

}  // namespace pods
