// The mode of the organise-pages tool on the reader's document screen: the
// page view is hidden and the page grid takes its place, the toolbar is the
// grid's, and the top bar's undo waits while a turn is on its way. Page
// tiles are not painted meanwhile (thumbnails still are). A double click on
// a page leaves the mode showing that page.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "platform/error.h"
#include "platform/ui/bar_button_item.h"

namespace app {

class KNPageThumbnailsViewController;
class PKNDocumentViewControllerReader;

class KNDocumentModeOrganizing final : public KNStandardTopBarViewControllerDelegate,
                                       public std::enable_shared_from_this<KNDocumentModeOrganizing> {
 public:
  static std::shared_ptr<KNDocumentModeOrganizing> Make(const std::shared_ptr<PKNDocumentViewControllerReader>& screen);
  explicit KNDocumentModeOrganizing(std::weak_ptr<PKNDocumentViewControllerReader> screen);
  ~KNDocumentModeOrganizing() override;

  // No for an attachment or a document whose permissions refuse page
  // changes (code 2, with the reasons), and for a read-only file (code 1:
  // the screen's alert offering a writable copy has said so).
  static bool canEnterModeWithDocViewController(PKNDocumentViewControllerReader& screen,
                                                std::optional<platform::Error>* error);
  void enterMode();
  void exitMode();
  bool active() const { return active_; }

  const KNTool& tool() const override;
  std::shared_ptr<platform::ui::View> topBarView();
  const std::vector<std::shared_ptr<platform::ui::BarButtonItem>>& toolBarItems() const;
  void updateTopBarState();
  const std::shared_ptr<KNPageThumbnailsViewController>& pageThumbnailsViewController() const { return grid_; }

  // Delete and R act on the selection; with Ctrl "z" undoes and "Z" (with
  // Shift) or "y" redoes, unless busy.
  bool handleKey(const std::string& key, bool control);
  // Told when the mode leaves (back, or a double click on a page).
  std::function<void()> onExit;

  // ---- The top bar
  bool respondsToTopBarAction(KNTopBarAction action) const override;
  void topBarTools(platform::ui::View* sender) override;
  void topBarBack(platform::ui::View* sender) override;
  void topBarUndo(platform::ui::View* sender) override;

 private:
  // From the top bar's button (the sheet of what to undo), or from the keys
  // (null: at once, a toast naming the step).
  void undo(platform::ui::View* sender);
  void redo();
  std::weak_ptr<PKNDocumentViewControllerReader> screen_;
  std::shared_ptr<KNStandardTopBarViewController> top_bar_;
  std::shared_ptr<KNPageThumbnailsViewController> grid_;
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> previous_toolbar_;
  bool active_ = false;
};

}  // namespace app
