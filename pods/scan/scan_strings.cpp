/*
 * Looks up the scan module's localized texts in a bundle found once, lists the key names and fills
 * placeholders.
 */
#include "pods/scan/scan_strings.h"

#include <mutex>

namespace pods {

const std::optional<platform::files::ResourceBundle>& ZFKScanResources::bundle() {
  // A failed search is remembered too, so it is not repeated.
  static const std::optional<platform::files::ResourceBundle> found =
      platform::files::ResourceBundle::Named("ZFKScaniOS_Resources");
  return found;
}

std::string ZFKScanResources::stringForKey(std::string_view key) { return stringForKey(bundle(), key); }

std::string ZFKScanResources::stringForKey(const std::optional<platform::files::ResourceBundle>& found,
                                           std::string_view key) {
  if (!found) return std::string();
  // The bundle loads its tables on first use: one lookup at a time.
  static std::mutex lookups;
  // One lock serves lookups in every bundle passed here.
  std::lock_guard<std::mutex> lock(lookups);
  return found->LocalizedString(key);
}

const std::vector<std::string>& ZFKScanStrings::allKeys() {
// Expands the same list as the accessors, so names and order cannot drift apart.
#define FOLIVO_SCAN_STRING_NAME(key) #key,
  static const std::vector<std::string> keys = {FOLIVO_SCAN_STRING_KEYS(FOLIVO_SCAN_STRING_NAME)};
#undef FOLIVO_SCAN_STRING_NAME
  return keys;
}

void ZFKScanStrings::replaceAll(std::string& text, const std::string& what, const std::string& with) {
  // An empty what matches everywhere, and the loop would never end.
  if (what.empty()) return;
  // Searching resumes after the inserted text, so replacing "a" with "aa" ends.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace pods
