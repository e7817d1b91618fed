// The screen of a file that is not a PDF: the file shown read-only in a web
// view under the standard top bar (tool switcher, back, the file's name).
// The page may do nothing but show that one file: its scripts do not run,
// it loads no subresource, and every navigation but the file itself (and
// the screen's own cannot-preview page) is refused. The first load shows a
// progress overlay; a file the web view cannot show gives the centred
// cannot-preview page. The tool switcher's conversion and forms tools are
// refused here with their reasons. The conversion tool, where the file's
// storage offers it, asks for a confirmation and then hands the file to
// the conversion service; share shows the share menu of such files. Both
// are installed by the app (none installed: no share button, no
// conversion). The screen owns the file's loader manager (no document is
// opened) and ends it when it leaves its parent.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/ui/kn_safe_wk_web_view.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/ui/pkn_progress_view_controller.h"

namespace app {

class PKNDocPreviewController final : public platform::ui::ViewController,
                                      public KNToolPrimaryControllerProtocol,
                                      public KNStandardTopBarViewControllerDelegate,
                                      public folivo::PKNProgressCancelRequestProtocol,
                                      public platform::ui::WebViewDelegate {
 public:
  // Presents the share menu from the sender; the screen keeps what it
  // answers until the next share tap.
  using SharePresenter = std::function<std::shared_ptr<void>(PKNDocPreviewController& screen, platform::ui::View& sender)>;
  static void installSharePresenter(SharePresenter presenter);
  // The conversion: confirm runs confirmed only once the user chose to
  // convert (a cancel runs nothing); convert hands the file over and
  // answers whether the viewer shows the service's progress (a file the
  // service takes by reference is queued and the preview stays).
  struct Conversion {
    std::function<void(PKNDocPreviewController& screen, const std::string& file_path, std::function<void()> confirmed)>
        confirm;
    std::function<bool(const std::shared_ptr<folivo::PVFile>& file)> convert;
  };
  static void installConversion(Conversion conversion);

  // Takes the loader manager (which has opened nothing).
  static std::shared_ptr<PKNDocPreviewController> initWithDocLoaderManager(
      std::unique_ptr<folivo::KNDocLoaderManager> manager);
  explicit PKNDocPreviewController(std::unique_ptr<folivo::KNDocLoaderManager> manager);
  ~PKNDocPreviewController() override;

  // The cannot-preview page: the text centred in bold 30-pixel #999999.
  static std::string cannotPreviewHtml();
  // The file's URL (file://, its path percent-encoded).
  static std::string fileUrlOfPath(const std::string& path);

  void LoadView() override;
  void ViewDidLoad() override;
  void ViewDidAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;
  void ViewDidDisappear(bool animated) override;
  void WillMoveToParent(platform::ui::ViewController* parent) override;

  // Loads the file again (a swapped file too).
  void loadContent();

  const std::shared_ptr<folivo::PVFile>& file() const;
  std::string filePath() const;
  std::string fileName() const;
  bool hasDocLoaderManager() const { return manager_ != nullptr; }
  folivo::KNDocLoaderManager* docLoaderManager() const { return manager_.get(); }
  platform::ui::KNSafeWKWebView* webPreview() const { return web_.get(); }
  const std::shared_ptr<folivo::PKNProgressViewController>& progressController() const { return progress_; }
  const std::shared_ptr<KNStandardTopBarViewController>& topBarViewController() const { return top_bar_; }

  // ---- Tools and top bar
  const KNTool& tool() const override;
  std::shared_ptr<platform::ui::View> topBarView() override;
  bool canChooseTool(const KNTool& tool, std::optional<platform::Error>* error) override;
  // The conversion tool starts the conversion; other tools do nothing.
  void chooseTool(const KNTool& tool) override;
  void topBarShare(platform::ui::View* sender) override;
  const std::shared_ptr<void>& shareMenu() const { return share_menu_; }
  bool respondsToTopBarAction(KNTopBarAction action) const override;
  void topBarTools(platform::ui::View* sender) override;
  void topBarBack(platform::ui::View* sender) override;
  std::optional<std::string> topBarLabelOverride() const override { return fileName(); }

  // ---- Overlay
  void dismissOnTap() override;

  // ---- Web view
  bool ShouldStartNavigation(platform::ui::WebView& view, const platform::ui::WebNavigationAction& action) override;
  void DidStartNavigation(platform::ui::WebView& view, const std::string& url) override;
  void DidFinishNavigation(platform::ui::WebView& view, const std::string& url) override;
  void DidFailNavigation(platform::ui::WebView& view, const platform::Error& error, bool provisional) override;

 private:
  // The window's subject this screen set while shown (empty: none).
  std::string window_subject_;
  void dismissProgress();

  std::unique_ptr<folivo::KNDocLoaderManager> manager_;
  std::shared_ptr<platform::ui::KNSafeWKWebView> web_;
  std::shared_ptr<KNStandardTopBarViewController> top_bar_;
  std::shared_ptr<folivo::PKNProgressViewController> progress_;
  std::shared_ptr<void> share_menu_;
  // The one address the page may show, and whether the cannot-preview page
  // is on its way.
  std::string file_url_;
  bool showing_cannot_preview_ = false;
};

}  // namespace app
