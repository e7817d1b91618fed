// The linked Dropbox accounts, as the account screens ask them: which are
// linked, their names and e-mail addresses, and unlinking one. The Dropbox
// source installs its own at start; until then there are none.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

class KNDropboxAccounts {
 public:
  static constexpr const char* kDropboxFileSystemId = "dropbox";
  virtual ~KNDropboxAccounts() = default;

  // The one the screens ask (a source without accounts until one is installed).
  static KNDropboxAccounts& shared();
  static void install(std::shared_ptr<KNDropboxAccounts> accounts);

  virtual bool atLeastOneAccountAuthorized() const { return !accountIds().empty(); }
  // The linked accounts in the order the screens list them.
  virtual std::vector<std::string> accountIds() const = 0;
  virtual std::string sourceNameForAccountId(const std::string& account_id) const = 0;
  virtual std::string emailAddressForAccountId(const std::string& account_id) const = 0;
  virtual void unlinkAccountId(const std::string& account_id) = 0;

  // The account at index; none past the end.
  std::optional<std::string> dropboxAccountIdAtIndex(long index) const;
};

}  // namespace app
