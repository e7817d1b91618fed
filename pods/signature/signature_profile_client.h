// The e-sign service's signature profile as the synchronisation reaches it:
// read, read its image, replace, delete, and post a transient document.
// The app answers these calls over the e-sign pod's REST client; tests use
// a scripted client. Completions run on the main loop, once each.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/settings/value.h"

namespace pods {

// The service's answer about the profile: what the profile holds, or why
// there is none.
struct SignatureProfile {
  // updatedOn as seconds since 1970 (nothing when the profile has no date).
  std::optional<double> updated_on;
  // The render object (dimension and vector, or image with assetURI).
  platform::settings::Dictionary render;
  bool HasImage() const;
};

struct SignatureProfileFailure {
  platform::Error error;
  // The service said the profile has no signature ("NOT_FOUND", or 404).
  bool not_found = false;
  // The date in the not-found payload, when it has one.
  std::optional<double> updated_on;
};

class SignatureProfileClient {
 public:
  using ProfileCompletion =
      std::function<void(std::optional<SignatureProfile>, std::optional<SignatureProfileFailure>)>;
  using ImageCompletion = std::function<void(std::optional<std::vector<std::uint8_t>>, std::optional<platform::Error>)>;
  using Completion = std::function<void(std::optional<platform::Error>)>;
  using PostCompletion = std::function<void(std::optional<std::string>, std::optional<platform::Error>)>;

  virtual ~SignatureProfileClient() = default;
  // Whether the client holds a sign-in (an access token or a session).
  virtual bool isSignedIn() const = 0;
  virtual void getSignature(ProfileCompletion completion) = 0;
  // The profile's image, as the encoded bytes the service sent.
  virtual void getSignatureImage(ImageCompletion completion) = 0;
  // PUT of {"render": render}.
  virtual void putSignature(const platform::settings::Dictionary& render, Completion completion) = 0;
  virtual void deleteSignature(Completion completion) = 0;
  // The file as a transient document; its id.
  virtual void postTransientDocument(const std::string& path, const std::string& file_name,
                                     const std::string& mime_type, PostCompletion completion) = 0;
};

}  // namespace pods
