// The signature profile of the synchronisation over the e-sign REST client:
// the signed-in user's profile, its image, its replacement and deletion,
// and transient uploads, answered by the service the configuration names.
#pragma once

#include <memory>

#include "pods/esign/zfk_esign_configuration.h"
#include "pods/esign/zfk_esign_oauth_api.h"
#include "pods/signature/signature_profile_client.h"

namespace pods {
class ZFKESignServices;
class ZFKESignServicesDelegate;
}

namespace app {

class KNESignSignatureProfile final : public pods::SignatureProfileClient {
 public:
  // Completions run on options.queue (the main queue when null).
  explicit KNESignSignatureProfile(std::shared_ptr<pods::ZFKESignConfiguration> configuration,
                                   pods::ZFKESignClientOptions options = {});
  ~KNESignSignatureProfile() override;

  // Told when the client refreshed the session's token, so that whoever
  // keeps the session can keep the new token too.
  void setServicesDelegate(std::weak_ptr<pods::ZFKESignServicesDelegate> delegate);

  bool isSignedIn() const override;
  void getSignature(ProfileCompletion completion) override;
  void getSignatureImage(ImageCompletion completion) override;
  void putSignature(const platform::settings::Dictionary& render, Completion completion) override;
  void deleteSignature(Completion completion) override;
  void postTransientDocument(const std::string& path, const std::string& file_name, const std::string& mime_type,
                             PostCompletion completion) override;

 private:
  std::shared_ptr<pods::ZFKESignServices> services_;
};

}  // namespace app
