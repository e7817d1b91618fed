// The request layer's texts: its error reasons, by key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pods {

class ZFKNetworkingResources {
 public:
  // The text of a key of the layer's table; empty for an unknown key.
  static std::string stringForKey(std::string_view key);
  // "ID_SERVER_ERROR_NUMBER" with the HTTP status filled in.
  static std::string serverErrorNumber(std::uint64_t status);
  // "ID_UNABLE_TO_COMPLETE_REQUEST" with the failure reason filled in.
  static std::string unableToCompleteRequest(std::string_view reason);
};

}  // namespace pods
