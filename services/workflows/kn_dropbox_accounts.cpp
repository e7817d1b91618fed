#include "services/workflows/kn_dropbox_accounts.h"

#include <mutex>

namespace folivo {

namespace {

std::mutex& DropboxMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const KNDropboxAccounts>& InstalledDropbox() {
  static std::shared_ptr<const KNDropboxAccounts> accounts = std::make_shared<KNRecordingDropboxAccounts>();
  return accounts;
}

}  // namespace

std::shared_ptr<const KNDropboxAccounts> KNInstalledDropboxAccounts() {
  std::lock_guard<std::mutex> guard(DropboxMutex());
  return InstalledDropbox();
}

void KNSetDropboxAccounts(std::shared_ptr<const KNDropboxAccounts> accounts) {
  std::lock_guard<std::mutex> guard(DropboxMutex());
  InstalledDropbox() = accounts ? std::move(accounts) : std::make_shared<KNRecordingDropboxAccounts>();
}

}  // namespace folivo
