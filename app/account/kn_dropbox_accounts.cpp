// The linked Dropbox accounts the account screens show.
#include "app/account/kn_dropbox_accounts.h"

namespace app {

namespace {

class NoAccounts final : public KNDropboxAccounts {
 public:
  std::vector<std::string> accountIds() const override { return {}; }
  std::string sourceNameForAccountId(const std::string&) const override { return ""; }
  std::string emailAddressForAccountId(const std::string&) const override { return ""; }
  void unlinkAccountId(const std::string&) override {}
};

// Starts with the empty source, so shared() can dereference without a check.
std::shared_ptr<KNDropboxAccounts>& Installed() {
  static std::shared_ptr<KNDropboxAccounts> accounts = std::make_shared<NoAccounts>();
  return accounts;
}

}  // namespace

KNDropboxAccounts& KNDropboxAccounts::shared() { return *Installed(); }

void KNDropboxAccounts::install(std::shared_ptr<KNDropboxAccounts> accounts) {
  // Null brings the empty source back, so the slot is never null. A reference taken from shared()
  // earlier must not be used after this unless something else owns that source.
  Installed() = accounts ? std::move(accounts) : std::make_shared<NoAccounts>();
}

std::optional<std::string> KNDropboxAccounts::dropboxAccountIdAtIndex(long index) const {
  // The bounds check and the read use one list. With two accounts, index 1 gives the second; 2 and
  // -1 give none.
  const std::vector<std::string> ids = accountIds();
  if (index < 0 || index >= static_cast<long>(ids.size())) return std::nullopt;
  return ids[static_cast<std::size_t>(index)];
}

}  // namespace app
