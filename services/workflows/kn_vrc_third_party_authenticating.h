// What a storage back end offers when the conversion service reads its
// files by reference (a URI of another storage service, not an asset of
// the cloud store): the credential the service is to read them with. A
// back end without it gives the service nothing but the user's own token.
#pragma once

#include <functional>
#include <optional>

#include "platform/error.h"
#include "pods/vrc/zfk_vrc.h"

namespace folivo {

class KNVRCThirdPartyAuthenticating {
 public:
  using Completion = std::function<void(const std::optional<platform::Error>& error,
                                        const std::optional<pods::ZFKVRCThirdPartyAuthentication>& authentication)>;
  virtual ~KNVRCThirdPartyAuthenticating() = default;
  // The credential, or the error why there is none; at once or later, on
  // the main loop.
  virtual void fetchVRCThirdPartyAuthenticationWithCompletion(Completion completion) = 0;
};

}  // namespace folivo
