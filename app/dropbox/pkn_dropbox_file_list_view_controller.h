// The list of one folder of one linked Dropbox account: files are opened
// from it and its folders browsed (no edit mode, no file operations); a
// file's row menu (a right click, a long press) offers Open, Share and,
// where the creation service is set up, Create PDF: Share once the Dropbox
// copy is down (under a progress display whose click cancels the
// download), Create PDF at once (the service reads the file in Dropbox,
// and its PDF lands beside it, which the list then shows). Its switcher label follows the account's name; a pull (F5)
// lists it again. A listing that fails shows the empty list with the
// failure's text. While Dropbox asks the listing to wait, a banner over
// the rows (which are the last listing's) says so and until when; its Try
// Now, like a pull, drops the wait and lists at once.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/browser/pkn_file_list_view_controller.h"
#include "platform/dispatch/observation.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "services/workflows/pkn_modal_progress_hud.h"

namespace app {

// The banner of a listing Dropbox asked to wait: its text and Try Now.
class PKNDropboxWaitBanner : public platform::ui::View {
 public:
  static constexpr double kHeight = 56;
  PKNDropboxWaitBanner(const std::string& text, std::function<void()> try_now);
  std::string DebugName() const override { return "PKNDropboxWaitBanner"; }
  platform::ui::Label& label() { return *label_; }
  platform::ui::Button& tryNowButton() { return *button_; }
  void LayoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::Label> label_;
  std::shared_ptr<platform::ui::Button> button_;
};

class PKNDropboxFileListViewController : public PKNFileListViewController {
 public:
  // An account's root: "" as remote path and text; none without the integration.
  static std::shared_ptr<PKNFolder> rootFolderForAccountId(const std::string& account_id);
  static std::shared_ptr<PKNDropboxFileListViewController> make(std::shared_ptr<PKNFolder> folder);
  explicit PKNDropboxFileListViewController(std::shared_ptr<PKNFolder> folder);

  std::shared_ptr<PKNFolderContentsProviderBase> makeContentsProvider(
      std::shared_ptr<PKNFolder> folder,
      std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) override;
  bool wantsIndex() const override { return true; }
  bool wantsSearch() const override { return true; }
  bool wantsEditMode() const override { return false; }
  bool canDuplicateFiles() const override { return false; }
  bool canRenameFile() const override { return false; }
  bool canDeleteFiles() const override { return false; }
  bool canPerformServicesOnFiles() const override { return false; }
  std::optional<std::string> emptyListText() const override;
  void folderContentsProviderContentsAvailable(
      PKNFolderContentsProvider& provider, const std::vector<PKNFileInfoPtr>& contents) override;
  void folderContentsProviderFailedToLoad(PKNFolderContentsProvider& provider,
                                          const platform::Error& error) override;
  // A refresh drops the wait under way with its banner.
  void userRefresh() override;

  // ---- A file's row menu
  bool wantsOpenAndShareActions() const override { return true; }
  void shareFile(const PKNFileInfoPtr& file) override;
  // The display over the window while a copy for Share comes down
  // (null before the first); a click on its panel cancels the download
  // and the action.
  folivo::PKNModalProgressHUD* downloadHud() const { return hud_.get(); }
  bool loadingLocalCopy() const { return load_ != nullptr; }
  void cancelLocalCopy();

  // What the banner says of a wait of that many seconds asked at now.
  static std::string waitNoticeText(double seconds, std::time_t now);
  // The banner while a listing waits; none otherwise.
  PKNDropboxWaitBanner* waitBanner() const { return wait_banner_.get(); }

  bool suppressEmptyListText = false;
  // The failure of the last listing, shown in place of the empty text.
  const std::optional<std::string>& failureText() const { return failure_text_; }

 private:
  void observeAccount();
  // Runs the action with the file once its Dropbox copy is current.
  void withLocalCopy(const PKNFileInfoPtr& file, std::function<void(const PKNFileInfoPtr&)> action);
  void endLocalCopy();
  void showWaitBanner(double seconds);
  void hideWaitBanner();
  std::optional<std::string> failure_text_;
  std::shared_ptr<PKNDropboxWaitBanner> wait_banner_;
  std::shared_ptr<folivo::PKNModalProgressHUD> hud_;
  // The load under way (what its answers are checked against), and its
  // download's progress once the download has begun.
  struct Load {
    std::shared_ptr<KNProgress> download;
  };
  std::shared_ptr<Load> load_;
  platform::dispatch::Observation account_observation_, result_observation_, linkage_observation_;
};

}  // namespace app
