/*
 * Fetches, stores and deletes the user's signature and posts documents through one
 * ZFKESignServices object, turning the service's answers into the plain values the signature sync
 * works with. Each request passes a callback that unpacks the answer and calls the given
 * completion once, with an error taking precedence over any result. The callbacks capture only the
 * completion and not this object, so an answer arriving late touches no member of it.
 */
#include "app/docscreen/kn_esign_signature_profile.h"

#include <utility>

#include "pods/esign/zfk_esign_models.h"
#include "pods/esign/zfk_esign_request.h"
#include "pods/esign/zfk_esign_services.h"
#include "pods/networking/zfk_service_error.h"
#include "pods/signature/signature_helpers.h"

namespace app {

using platform::Error;

KNESignSignatureProfile::KNESignSignatureProfile(std::shared_ptr<pods::ZFKESignConfiguration> configuration,
                                                 pods::ZFKESignClientOptions options)
    : services_(pods::ZFKESignServices::initWithConfiguration(std::move(configuration), std::move(options))) {}

KNESignSignatureProfile::~KNESignSignatureProfile() = default;

// The delegate is handed on as a weak reference, so its owner has to keep it alive.
void KNESignSignatureProfile::setServicesDelegate(std::weak_ptr<pods::ZFKESignServicesDelegate> delegate) {
  services_->setDelegate(std::move(delegate));
}

bool KNESignSignatureProfile::isSignedIn() const { return services_->configuration()->isSignedIn(); }

void KNESignSignatureProfile::getSignature(ProfileCompletion completion) {
  services_->getSignatureWithCompletion(
      [completion](std::shared_ptr<pods::ZFKESignSignatureInfo> info, const std::optional<Error>& error) {
        if (error) {
          // The failure carries the error itself and whether it means that no signature exists.
          // The date is added only when the error's payload is an eSign error response that has
          // one; with any other payload the cast gives null and updated_on stays empty.
          pods::SignatureProfileFailure failure{*error, pods::isSignatureNotFoundError(*error), std::nullopt};
          // A profile without a signature may still say when it was emptied.
          if (const auto payload = std::dynamic_pointer_cast<pods::ZFKESignErrorResponse>(
                  pods::serviceErrorPayload(*error)))
            if (const auto date = payload->updatedOnDate()) failure.updated_on = date->seconds;
          return completion(std::nullopt, std::move(failure));
        }
        // An answer with neither error nor information gives an empty profile, not a failure.
        pods::SignatureProfile profile;
        if (info) {
          if (const auto date = info->updateOnDate()) profile.updated_on = date->seconds;
          // The render object as the service wrote it: the sync reads it with its own checks.
          if (const auto& fields = info->dict()) {
            // The render is copied only when the key is present and holds a dictionary; otherwise
            // it stays unset and the profile still counts as a success.
            const auto render = fields->find("render");
            if (render != fields->end())
              if (const auto* object = render->second.dictionary()) profile.render = **object;
          }
        }
        completion(std::move(profile), std::nullopt);
      });
}

void KNESignSignatureProfile::getSignatureImage(ImageCompletion completion) {
  services_->getSignatureImageWithCompletion(
      [completion](std::optional<platform::Image> image, const std::optional<Error>& error) {
        if (error) return completion(std::nullopt, error);
        // The sync keeps the bytes it was given; a decoded image is written
        // once more as PNG, which keeps every pixel.
        std::optional<std::vector<std::uint8_t>> bytes;
        // No image and no error leaves bytes empty, so the caller receives neither and has to
        // allow for that.
        if (image) bytes = pods::EncodeSignaturePng(*image);
        completion(std::move(bytes), std::nullopt);
      });
}

void KNESignSignatureProfile::putSignature(const platform::settings::Dictionary& render, Completion completion) {
  auto content = pods::BBDictionaryBackedProperties::Make<pods::ZFKESignSignatureCreationInfo>();
  // The caller's dictionary is wrapped as it is and not checked here.
  content->render.set(platform::settings::Value(render));
  services_->putSignature(*content, [completion](const std::optional<Error>& error) { completion(error); });
}

void KNESignSignatureProfile::deleteSignature(Completion completion) {
  services_->deleteSignatureWithCompletion([completion](const std::optional<Error>& error) { completion(error); });
}

void KNESignSignatureProfile::postTransientDocument(const std::string& path, const std::string& file_name,
                                                    const std::string& mime_type, PostCompletion completion) {
  services_->postTransientDocument(
      path, file_name, mime_type,
      [completion](std::shared_ptr<pods::ZFKESignTransientDocumentResponse> answer, const std::optional<Error>& error) {
        if (error) return completion(std::nullopt, error);
        std::optional<std::string> id = answer ? answer->transientDocumentId.get() : std::nullopt;
        // An answer without an id, or with an empty one, becomes a service error. A completion
        // without an error therefore always carries a non-empty id.
        if (!id || id->empty())
          return completion(std::nullopt, pods::ZFKESignPlainError(pods::ZFKESignErrorCodeService,
                                                                   "The service did not accept the document."));
        completion(std::move(id), std::nullopt);
      });
}

}  // namespace app
