/*
 * Looks up message templates by key and fills in their one placeholder; status 503 gives "The
 * server answered with error 503."
 */
#include "pods/networking/zfk_networking_resources.h"

#include <map>

namespace pods {
namespace {

// Never deleted, so it can still be read while other statics are destroyed. The transparent
// comparator lets a string_view be looked up without making a string.
const std::map<std::string, std::string, std::less<>>& Table() {
  static const auto* table = new std::map<std::string, std::string, std::less<>>{
      {"ID_SERVER_ERROR_NUMBER", "The server answered with error %lu."},
      {"ID_UNABLE_TO_COMPLETE_REQUEST", "The request could not be completed. %@"},
  };
  return *table;
}

// Replaces the first marker only, and leaves a text without the marker as it is.
std::string Filled(std::string text, std::string_view marker, std::string_view value) {
  if (const std::size_t at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), value);
  return text;
}

}  // namespace

std::string ZFKNetworkingResources::stringForKey(std::string_view key) {
  const auto it = Table().find(key);
  return it == Table().end() ? "" : it->second;
}

std::string ZFKNetworkingResources::serverErrorNumber(std::uint64_t status) {
  return Filled(stringForKey("ID_SERVER_ERROR_NUMBER"), "%lu", std::to_string(status));
}

std::string ZFKNetworkingResources::unableToCompleteRequest(std::string_view reason) {
  return Filled(stringForKey("ID_UNABLE_TO_COMPLETE_REQUEST"), "%@", reason);
}

}  // namespace pods
