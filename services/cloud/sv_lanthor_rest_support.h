// What the file service client's operations share inside: the errors of
// a call that is not sent, the authorisation header, and typed reads of
// an answer's members (a member of another type counts as absent).
#pragma once

#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/settings/value.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_constants.h"

namespace folivo::lanthor_rest {

inline platform::Error AuthenticationFailure() {
  return ServicesNetworkError(SVServicesConstants::servicesErrorCode_authenticationFailure);
}

// Until discovery succeeded there is nowhere to send.
inline platform::Error NotDiscovered() {
  return ServicesNetworkError(SVServicesConstants::servicesErrorCode_networkFailure);
}

inline std::string Bearer(const std::string& token) { return "Bearer " + token; }

// The folder of the cache folder (on disk: the runtime folder is memory on
// a desktop, and a file in transit may be hundreds of megabytes) where
// transfers of that kind wait: private to the user, emptied at its first
// use in a run of what an earlier run left. Empty when it cannot be made.
std::string StagingFolder(const char* name);

inline const platform::settings::Dictionary* AsDictionary(const platform::settings::Value* value) {
  const auto* dictionary = value ? value->dictionary() : nullptr;
  return dictionary ? dictionary->get() : nullptr;
}

inline const platform::settings::Dictionary* AsDictionary(const std::optional<platform::settings::Value>& body) {
  return AsDictionary(body ? &*body : nullptr);
}

inline const platform::settings::Value* Member(const platform::settings::Dictionary* dictionary,
                                               const std::string& key) {
  if (!dictionary) return nullptr;
  const auto it = dictionary->find(key);
  return it == dictionary->end() ? nullptr : &it->second;
}

inline std::optional<std::string> StringMember(const platform::settings::Dictionary* dictionary,
                                               const std::string& key) {
  const platform::settings::Value* value = Member(dictionary, key);
  return value && value->string() ? std::optional(*value->string()) : std::nullopt;
}

}  // namespace folivo::lanthor_rest
