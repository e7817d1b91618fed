// What the two screens shown while a file is still being fetched share: the
// file's icon, its name (under the icon on a phone, the screen's title on a
// tablet), a "Downloading SIZE…" line, a progress bar and Cancel, under
// the standard top bar, whose back goes home as Cancel does. The download's own screens
// (PKNDownloadProgressViewController for a file of a storage,
// PKNLanthorDownloadProgressViewController for one of the cloud store) say
// what the size and the progress are and cancel the download when the
// screen goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_view.h"
#include "platform/ui/view_controller.h"

namespace app {

class PKNDownloadProgressScreen : public platform::ui::ViewController,
                                  public KNStandardTopBarViewControllerDelegate,
                                  public KNToolsAwareProtocol {
 public:
  explicit PKNDownloadProgressScreen(std::string file_name);
  // The top bar is made once the screen is shared (it holds it weakly).
  void setupTopBar();

  void LoadView() override;
  void ViewDidLoad() override;
  void ViewDidAppear(bool animated) override;

  const KNTool& tool() const override;
  bool respondsToTopBarAction(KNTopBarAction action) const override;
  void topBarTools(platform::ui::View* sender) override;
  // Home: the file browser, leaving the viewer tool.
  void topBarBack(platform::ui::View* sender) override;
  std::shared_ptr<platform::ui::View> topBarView() override;

  const std::string& fileName() const { return file_name_; }
  platform::ui::Label* nameLabel() const { return name_.get(); }
  platform::ui::Label* textLabel() const { return text_.get(); }
  platform::ui::ProgressView* progressView() const { return bar_.get(); }
  platform::ui::ImageView* imageView() const { return image_.get(); }
  platform::ui::Button* cancelButton() const { return cancel_.get(); }

 protected:
  // The downloading line for a size in bytes; none (0 or less): no size.
  void showSize(std::int64_t bytes);
  // Shows what the download has done (each subclass its own way).
  virtual void update() {}

 private:
  std::string file_name_;
  std::shared_ptr<KNStandardTopBarViewController> top_bar_;
  std::shared_ptr<platform::ui::ImageView> image_;
  std::shared_ptr<platform::ui::Label> name_, text_;
  std::shared_ptr<platform::ui::ProgressView> bar_;
  std::shared_ptr<platform::ui::Button> cancel_;
};

}  // namespace app
