/*
 * Builds the errors shared by file operations and recognises those that callers treat apart,
 * matching domain and code together because the same number can mean something else in another
 * domain.
 */
#include "app/files/pkn_file_info.h"

#include <cerrno>

#include "app/files/kn_file.h"

namespace app {

// shared_from_this needs an object already owned by a shared_ptr; otherwise it throws.
std::shared_ptr<folivo::PVFile> PKNFileInfo::pvFile() { return KNFile::create(shared_from_this()); }

platform::Error errorForUnsupportedFeature() {
  return platform::Error(platform::kCocoaErrorDomain, kFeatureUnsupportedErrorCode);
}

platform::Error errorForUserCancelled() { return platform::Error(platform::kCocoaErrorDomain, kUserCancelledErrorCode); }

bool isUserCancelled(const platform::Error& error) {
  return (error.domain() == platform::kCocoaErrorDomain && error.code() == kUserCancelledErrorCode) ||
         (error.domain() == kURLErrorDomain && error.code() == kURLErrorCancelled);
}

bool isNoTrashError(const platform::Error& error) {
  return error.domain() == kPosixErrorDomain && error.code() == ENOTSUP;
}

}  // namespace app
