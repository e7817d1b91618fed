// The installed Dropbox accounts.
#include "services/workflows/kn_dropbox_accounts.h"

#include <mutex>

namespace folivo {

namespace {

std::mutex& DropboxMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<KNDropboxAccounts>& InstalledDropbox() {
  static std::shared_ptr<KNDropboxAccounts> accounts = std::make_shared<KNRecordingDropboxAccounts>();
  return accounts;
}

}  // namespace

// Returns a counted pointer, so a caller keeps its accounts object alive even if another is
// installed meanwhile.
std::shared_ptr<KNDropboxAccounts> KNDropboxAccounts::shared() {
  std::lock_guard<std::mutex> guard(DropboxMutex());
  return InstalledDropbox();
}

void KNDropboxAccounts::install(std::shared_ptr<KNDropboxAccounts> accounts) {
  std::lock_guard<std::mutex> guard(DropboxMutex());
  InstalledDropbox() = accounts ? std::move(accounts) : std::make_shared<KNRecordingDropboxAccounts>();
}

std::optional<std::string> KNDropboxAccounts::dropboxAccountIdAtIndex(long index) const {
  // The list is fetched once, so the bounds check and the lookup see the same accounts. A negative
  // index gives none.
  const std::vector<std::string> ids = accountIds();
  if (index < 0 || index >= static_cast<long>(ids.size())) return std::nullopt;
  return ids[static_cast<std::size_t>(index)];
}

}  // namespace folivo
