// The errors of the scan module: the platform's file errors (Cocoa domain)
// with a description, and the user's cancel.
#pragma once

#include <optional>
#include <string>

#include "platform/error.h"

namespace pods {

// Cocoa's file error codes the scan module reports.
inline constexpr long kScanFileReadUnknownError = 256;
inline constexpr long kScanFileReadCorruptFileError = 259;
inline constexpr long kScanFileWriteUnknownError = 512;
inline constexpr const char kScanErrorDescriptionKey[] = "NSLocalizedDescription";

using ScanError = std::optional<platform::Error>;

platform::Error ScanFileError(long code, const std::string& description);
// The description of an error, or "".
std::string ScanErrorDescription(const platform::Error& error);

}  // namespace pods
