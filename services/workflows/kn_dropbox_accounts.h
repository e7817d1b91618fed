// The linked Dropbox accounts, as the services' account records and the
// account screens ask them: whether accounts were ever linked, which are
// linked now, their names and e-mail addresses, and unlinking one. The
// Dropbox source installs the real answer at start; until then a recording
// stand-in answers that none is linked and counts the questions.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace folivo {

class KNDropboxAccounts {
 public:
  static constexpr const char* kDropboxFileSystemId = "dropbox";
  virtual ~KNDropboxAccounts() = default;

  // The installed one (never null; any thread).
  static std::shared_ptr<KNDropboxAccounts> shared();
  // None: the stand-in again.
  static void install(std::shared_ptr<KNDropboxAccounts> accounts);

  // Whether an account was linked on this computer at some time.
  virtual bool accountsWereLinked() const { return !accountIds().empty(); }
  virtual bool atLeastOneAccountAuthorized() const { return !accountIds().empty(); }
  // The linked accounts in the order the screens list them.
  virtual std::vector<std::string> accountIds() const = 0;
  virtual std::string sourceNameForAccountId(const std::string& account_id) const = 0;
  // Empty when none is known.
  virtual std::string emailAddressForAccountId(const std::string& account_id) const = 0;
  virtual void unlinkAccountId(const std::string& account_id) = 0;

  // The account at index; none past the end.
  std::optional<std::string> dropboxAccountIdAtIndex(long index) const;
};

class KNRecordingDropboxAccounts : public KNDropboxAccounts {
 public:
  bool accountsWereLinked() const override {
    ++questions;
    return linked;
  }
  std::vector<std::string> accountIds() const override { return {}; }
  std::string sourceNameForAccountId(const std::string&) const override { return ""; }
  std::string emailAddressForAccountId(const std::string&) const override { return ""; }
  void unlinkAccountId(const std::string&) override {}

  bool linked = false;
  mutable std::atomic<int> questions{0};
};

}  // namespace folivo
