// Whether Dropbox accounts were linked, as the services' account records
// ask it. The Dropbox source installs the real answer (KNSetDropboxAccounts);
// until then a recording stand-in answers no and counts the questions.
#pragma once

#include <atomic>
#include <memory>

namespace folivo {

class KNDropboxAccounts {
 public:
  virtual ~KNDropboxAccounts() = default;
  virtual bool accountsWereLinked() const = 0;
};

class KNRecordingDropboxAccounts : public KNDropboxAccounts {
 public:
  bool accountsWereLinked() const override {
    ++questions;
    return linked;
  }
  bool linked = false;
  mutable std::atomic<int> questions{0};
};

std::shared_ptr<const KNDropboxAccounts> KNInstalledDropboxAccounts();
// None: the stand-in again.
void KNSetDropboxAccounts(std::shared_ptr<const KNDropboxAccounts> accounts);

}  // namespace folivo
