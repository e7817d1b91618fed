/*
 * Builds file errors and reads their text back through one shared key, so an error made without
 * that key reads as empty.
 */
#include "pods/scan/scan_errors.h"

namespace pods {

platform::Error ScanFileError(long code, const std::string& description) {
  return platform::Error(platform::kCocoaErrorDomain, code, {{kScanErrorDescriptionKey, description}});
}

std::string ScanErrorDescription(const platform::Error& error) {
  const auto* text = error.UserInfoEntry<std::string>(kScanErrorDescriptionKey);
  return text ? *text : std::string();
}

}  // namespace pods
