// The source switcher's last Dropbox entry, which shows no files: choosing
// it starts linking an account. While none is linked it is named after
// Dropbox with an add label, and carries the promotion text in the session
// in which the promotion showed or the switcher opened itself. While
// Dropbox is not set up on this computer it says so and links nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/files/kn_file_system_protocol.h"

namespace app {

class KNDropboxAddAccountSource : public KNFileBrowserSourceProtocol {
 public:
  static const std::shared_ptr<KNDropboxAddAccountSource>& shared();

  std::string uniqueId() const override { return "AddDropboxAccount"; }
  std::string name() const override;
  std::string accessibilityIdentifier() const override { return "AddDropboxAccount"; }
  std::string analyticsFileListType() const override { return ""; }
  std::shared_ptr<platform::ui::ViewController> fileListViewController() override {
    return nullptr;
  }
  void sendAnalyticsEvent() override;
  // Starts linking; the block is never called (the shown source stays).
  void wasChosenFromView(platform::ui::View* view, std::function<void()> activate) override;
  std::optional<bool> showsAddButton() const override;
  std::optional<std::string> ipmText() const override;
  bool shouldShowIPM() const;
};

class KNDropboxAddAccountSourceSection : public KNFileBrowserSourceSectionProtocol {
 public:
  static const std::shared_ptr<KNDropboxAddAccountSourceSection>& shared();
  std::vector<std::shared_ptr<KNFileBrowserSourceProtocol>> sources() const override {
    return {KNDropboxAddAccountSource::shared()};
  }
};

}  // namespace app
