// The e-sign REST client (API version 5): one HTTP session; the user's API
// host, found once through "base_uris" from the master base URI or taken
// from the OAuth session; the "Accept", "Access-Token" and
// "x-api-client-id" headers on every request; one token refresh for any
// number of requests that find the session expired; and the operations on
// the account, the signature and initials profiles, the library, transient
// uploads and agreements. Every operation returns its request (the
// caller's handle to cancel it) and reports once through its completion on
// the client's queue, never before it returned.
//
// Hardened: a token goes only to an https host that the services
// configuration names for e-sign (a server's "api_access_point" elsewhere
// fails the request, nothing sent); a 2xx answer of a JSON operation that
// is not JSON, and an image answer that is no image, are errors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/image/image.h"
#include "pods/esign/zfk_esign_configuration.h"
#include "pods/esign/zfk_esign_models.h"
#include "pods/esign/zfk_esign_oauth_api.h"
#include "pods/esign/zfk_esign_oauth_session.h"
#include "pods/esign/zfk_esign_request.h"
#include "pods/networking/zfk_http_session_manager.h"
#include "pods/networking/zfk_resource_access_serializer.h"

namespace pods {

class ZFKESignServices;

// The domain's code of a request that has no trusted API host to go to.
inline constexpr long ZFKESignErrorCodeNoAPIHost = 4;

class ZFKESignServicesDelegate {
 public:
  virtual ~ZFKESignServicesDelegate() = default;
  // The session's token was refreshed (its new token and expiry are in it).
  virtual void eSignServicesRefreshedSession(ZFKESignServices& services,
                                             const std::shared_ptr<ZFKESignOAuthSession>& session) = 0;
};

// A transfer's progress as its caller sees it: the bytes moved, and a
// cancel that cancels the transfer. It holds the request weakly.
class ZFKESignTransferProgress {
 public:
  explicit ZFKESignTransferProgress(std::weak_ptr<ZFKHTTPRequest> request) : request_(std::move(request)) {}
  void cancel();
  bool cancelled() const { return cancelled_; }
  std::optional<platform::net::HttpProgress> progress() const;

 private:
  std::weak_ptr<ZFKHTTPRequest> request_;
  bool cancelled_ = false;
};

class ZFKESignServices : public ZFKResource, public std::enable_shared_from_this<ZFKESignServices> {
 public:
  template <class Model>
  using ModelCompletion = std::function<void(std::shared_ptr<Model>, const std::optional<platform::Error>&)>;
  using StatusCompletion = std::function<void(const std::optional<platform::Error>&)>;
  using ImageCompletion = std::function<void(std::optional<platform::Image>, const std::optional<platform::Error>&)>;
  using ProgressBlock = std::function<void(const std::shared_ptr<ZFKESignTransferProgress>&)>;
  using PrepareCompletion = std::function<void(const std::optional<platform::Error>&, const std::optional<std::string>& url,
                                               const std::optional<ZFKRequestSerializer>& serializer)>;
  using RequestPtr = std::shared_ptr<ZFKESignRequest>;

  static std::string eSignJSONContentType() { return "application/json"; }
  static std::string eSignImageContentType() { return "image/*"; }
  static std::string eSignURLTypeMaster() { return "master"; }
  static std::string eSignAPIAccessBaseKey() { return "api_access_point"; }
  static std::string eSignURITemplate() { return "%@api/rest/%@/%@"; }
  static std::string eSignVersion5() { return "v5"; }
  static std::string eSignDefaultVersion() { return eSignVersion5(); }
  // The most an image download may bring.
  static constexpr std::uint64_t kMaxImageDownloadBytes = 64u << 20;

  static std::shared_ptr<ZFKESignServices> initWithConfiguration(std::shared_ptr<ZFKESignConfiguration> configuration,
                                                                 ZFKESignClientOptions options = {});

  const std::shared_ptr<ZFKESignConfiguration>& configuration() const { return configuration_; }
  void setDelegate(std::weak_ptr<ZFKESignServicesDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::shared_ptr<ZFKHTTPSessionManager>& session() const { return session_; }
  const std::shared_ptr<ZFKESignBaseUriInfo>& baseURIs() const { return base_uris_; }

  // The base URI, one "/", "api/rest/", the version, "/", the endpoint.
  static std::string urlWithBase(const std::string& base, const std::string& version, const std::string& endpoint);
  std::optional<std::string> baseURIWithType(const std::string& url_type) const;
  // Calls result once with the URL and a serializer carrying the headers,
  // after the session's token was refreshed when it had expired; an error
  // when no base URI is known or it is not an e-sign host.
  void prepareSerializerForURLType(const std::string& url_type, const std::string& version,
                                   const std::string& endpoint, const std::string& accept, PrepareCompletion result);
  void ensureAPIAccessPoint(std::function<void(const std::optional<platform::Error>&)> completion);
  void prepareRequest(const RequestPtr& request, const std::string& url_type, const std::string& version,
                      const std::string& endpoint, const std::string& accept, PrepareCompletion completion);
  void prepareStandardRequest(const RequestPtr& request, const std::string& endpoint, const std::string& accept,
                              PrepareCompletion completion);
  RequestPtr getBaseURIsWithCompletion(ModelCompletion<ZFKESignBaseUriInfo> completion);

  // The account and the signature and initials profiles.
  static std::string signatureProfileEndpoint() { return "users/me/signatures/profile"; }
  static std::string initialsProfileEndpoint() { return "users/me/initials/profile"; }
  static std::string signatureImageEndpoint() { return "users/me/signatures/profile/image"; }
  static std::string initialsImageEndpoint() { return "users/me/initials/profile/image"; }
  RequestPtr getUserInfoWithCompletion(ModelCompletion<ZFKESignUserDetailsInfo> completion);
  RequestPtr getUserSettingsWithCompletion(ModelCompletion<ZFKESignUserSettings> completion);
  RequestPtr getSignature(ModelCompletion<ZFKESignSignatureInfo> completion, const std::string& endpoint);
  RequestPtr getSignatureWithCompletion(ModelCompletion<ZFKESignSignatureInfo> completion);
  RequestPtr getInitialsWithCompletion(ModelCompletion<ZFKESignSignatureInfo> completion);
  RequestPtr putSignature(const ZFKESignSignatureCreationInfo& content, StatusCompletion completion,
                          const std::string& endpoint);
  RequestPtr putSignature(const ZFKESignSignatureCreationInfo& content, StatusCompletion completion);
  RequestPtr putInitials(const ZFKESignSignatureCreationInfo& content, StatusCompletion completion);
  RequestPtr deleteSignatureWithCompletion(StatusCompletion completion);
  // The decoded image; an answer that is no JPEG or PNG is an error.
  RequestPtr getSignatureImageWithCompletion(ImageCompletion completion);
  RequestPtr downloadSignatureImageToFilePath(const std::string& path, StatusCompletion completion,
                                              ProgressBlock progress, const std::string& endpoint);
  RequestPtr downloadSignatureImageToFilePath(const std::string& path, StatusCompletion completion,
                                              ProgressBlock progress = {});
  RequestPtr downloadInitialsImageToFilePath(const std::string& path, StatusCompletion completion,
                                             ProgressBlock progress = {});

  // The library and transient uploads.
  RequestPtr getLibraryDocuments(ModelCompletion<ZFKESignLibraryDocuments> completion);
  RequestPtr getLibraryDocumentInfo(const std::string& library_document_id,
                                    ModelCompletion<ZFKESignLibraryDocumentInfo> completion);
  RequestPtr getDocumentsInLibraryDocument(const std::string& library_document_id,
                                           ModelCompletion<ZFKESignDocuments> completion);
  RequestPtr getLibraryDocumentImageUrls(const std::string& library_document_id, const std::string& document_id,
                                         ModelCompletion<ZFKESignLibraryImageUrls> completion);
  // A multipart form of "File-Name" (when given), "Mime-Type" (when given)
  // and "File", the file's bytes.
  RequestPtr postTransientDocument(const std::string& path, const std::optional<std::string>& file_name,
                                   const std::optional<std::string>& mime_type,
                                   ModelCompletion<ZFKESignTransientDocumentResponse> completion,
                                   ProgressBlock progress = {});
  // A name's file-system form: on Linux its UTF-8 bytes unchanged.
  static std::optional<std::string> apfsNormalize(const std::optional<std::string>& name) { return name; }

  // Agreements and signing.
  RequestPtr getAgreementsWithCompletion(ModelCompletion<ZFKESignUserAgreements> completion);
  RequestPtr postAgreement(const ZFKESignAgreementCreationInfo& agreement,
                           ModelCompletion<ZFKESignAgreementCreationResponse> completion);
  RequestPtr getAgreementInfo(const std::string& agreement_id, ModelCompletion<ZFKESignAgreementInfo> completion);
  RequestPtr getAgreementsUrlWithCompletion(const std::string& agreement_id,
                                            ModelCompletion<ZFKESignAgreementCombinedURL> completion);
  RequestPtr getSigningUrls(const std::string& agreement_id, ModelCompletion<ZFKESignSigningUrls> completion);
  RequestPtr putAgreementStatus(const ZFKESignAgreementStatusUpdateInfo& status, const std::string& agreement_id,
                                ModelCompletion<ZFKESignAgreementStatusUpdateResponse> completion);
  RequestPtr postReminders(const ZFKESignReminderCreationInfo& reminder,
                           ModelCompletion<ZFKESignReminderCreationResult> completion);
  RequestPtr getSigningAgreement(const std::string& agreement_id, const std::string& participant_set_id,
                                 const std::string& participant_id, const std::string& signing_key,
                                 ModelCompletion<ZFKESignAgreementSigningInfo> completion);
  RequestPtr canSignAgreement(const std::string& agreement_id, const ZFKESignAgreementSigningKeyRequest& features,
                              const std::string& participant_set_id, const std::string& participant_id,
                              ModelCompletion<ZFKESignAgreementSigningKey> completion);
  RequestPtr signAgreementAction(const std::string& agreement_id, const ZFKESignAgreement& signed_agreement,
                                 const std::string& participant_set_id, const std::string& participant_id,
                                 const std::string& signing_key, StatusCompletion completion);
  RequestPtr signAgreementFormData(const ZFKESignAgreementFormData& form_data, const std::string& agreement_id,
                                   const std::string& participant_set_id, const std::string& participant_id,
                                   const std::string& signing_key, StatusCompletion completion);
  RequestPtr getSigningSecurityToken(const std::string& agreement_id, const std::string& participant_set_id,
                                     const std::string& participant_id, const std::string& signing_key,
                                     const ZFKEAgreementSigningSecurityTokenRequest& token_request,
                                     ModelCompletion<ZFKEAgreementSigningSecurityTokenInfo> completion);

 private:
  ZFKESignServices(std::shared_ptr<ZFKESignConfiguration> configuration, ZFKESignClientOptions options);
  void Setup();

  // The operation pattern: prepare, send, reply; configure gives the request
  // its body or download before it is sent.
  RequestPtr Send(const std::string& method, const std::string& endpoint, const std::string& accept,
                  std::optional<platform::settings::Value> parameters, ZFKHTTPRequest::Completion reply,
                  const std::function<void(const RequestPtr&)>& configure = {}, ProgressBlock progress = {});
  template <class Model>
  RequestPtr JSONOperation(const std::string& method, const std::string& endpoint,
                           std::optional<platform::settings::Value> parameters, ModelCompletion<Model> completion);
  RequestPtr StatusOperation(const std::string& method, const std::string& endpoint,
                             std::optional<platform::settings::Value> parameters, StatusCompletion completion);
  void RefreshToken(const ZFKResourceAccessSerializer::Resource& resource, ZFKResourceAccessSerializer::AccessEnd end);
  void DiscoverBaseURIs(ZFKResourceAccessSerializer::AccessEnd end);

  std::shared_ptr<ZFKESignConfiguration> configuration_;
  ZFKESignClock now_;
  platform::dispatch::Executor* queue_;
  std::weak_ptr<ZFKESignServicesDelegate> delegate_;
  std::shared_ptr<ZFKHTTPSessionManager> session_;
  std::shared_ptr<ZFKESignBaseUriInfo> base_uris_;
  std::shared_ptr<ZFKResourceAccessSerializer> base_uri_access_;
  std::shared_ptr<ZFKResourceAccessSerializer> token_refresh_access_;
};

// An identifier as one path segment of an endpoint, percent-encoded.
std::string ZFKESignPathSegment(const std::string& identifier);

}  // namespace pods
