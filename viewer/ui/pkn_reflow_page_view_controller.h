// The reflow mode's view: a vertical page view controller whose pages are
// reflow scroll view controllers, one a page of the document, 4 points
// apart. It follows the view manager's page changes (turning the short way:
// back to an earlier page, on to a later one), keeps one page's scroll view
// active at a time as the reader pages, cancels a drag when a second
// transition starts while one is under way, and shows the instructional
// toast (the keys that size the text) 2 seconds after it opens, at most 4 times
// ever across documents and launches, in the screen it was presented in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/page_view_controller.h"
#include "viewer/ui/pkn_doc_view_handler.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

namespace folivo {

class PKNReflowScrollView;
class PKNReflowScrollViewController;

class PKNReflowPageViewController final : public platform::ui::PageViewController,
                                          public platform::ui::PageViewController::DataSource,
                                          public platform::ui::PageViewController::Delegate,
                                          public KNDocViewHandlerProtocol,
                                          public PKNDocumentViewModeControllerProtocol {
 public:
  static constexpr std::int64_t maxShowToastCount = 4;
  static constexpr double toastDelaySecs = 2.0;
  static constexpr float interPageSpacing = 4;
  // The setting counting the instructional toasts shown.
  static constexpr char kInstructionPrefKey[] = "reflowFontSizeInstruction";
  // Behind the pages: grey 192/255, its night flip (63/255) in night mode.
  static platform::ui::Color backgroundColor();

  // Showing the page (the frame is not used: the view takes its
  // container's); registered with the controller's view manager.
  static std::shared_ptr<PKNReflowPageViewController> initWithFrame(
      const platform::ui::Rect& frame, std::weak_ptr<PKNDocControllerProtocol> docController,
      const nqdoc::PageID& page);
  explicit PKNReflowPageViewController(std::weak_ptr<PKNDocControllerProtocol> docController);
  ~PKNReflowPageViewController() override;

  std::shared_ptr<PKNDocControllerProtocol> docController() const { return docController_.lock(); }
  PKNDocViewHandler* docViewHandler() const { return docViewHandler_; }
  bool didShowInstructionalToast() const { return didShowInstructionalToast_; }
  platform::ui::ViewController* viewWillTransitionTo() const { return viewWillTransitionTo_.lock().get(); }
  // The page of the active scroll view, or {null, -2}.
  nqdoc::PageID activePageID() const;
  PKNReflowScrollViewController* activeScrollController() const;
  // The document controller still has its view manager (and the page
  // maps their document).
  bool hasDocument() const;
  // Whether the page has a place in its document now (the document open).
  static bool isResolvable(const nqdoc::PageID& page);
  static std::int32_t positionOf(const nqdoc::PageID& page);

  void showToastWithInstruction(const std::string& text, const std::string& prefKey);
  void showInstructionalToastForScrollController(PKNReflowScrollViewController& controller);
  // async: on a later turn of the main loop, if this controller still
  // exists then.
  void setViewControllers(const Controllers& controllers, NavigationDirection direction, bool animated, bool async,
                          std::function<void(bool)> completion = nullptr);
  void cancelPanAndPageGestures();

  void LoadView() override;
  void ViewWillDisappear(bool animated) override;
  void updateBackgroundColor();

  // ---- The view of the reflow mode
  void rebuildPages() override;
  void dismissViewMode() override;
  void willTransitionToNewSize() override {}
  void didTransitionToNewSize() override {}
  platform::ui::ScrollView* activeScrollView() override;

  // ---- Events of the view manager
  void handlerWillBeDestroyed() override { docViewHandler_ = nullptr; }
  void didGoToPage(const nqdoc::PageID& page, bool animate) override;
  void nightModeToggled(bool) override { updateBackgroundColor(); }

  // ---- Data source and delegate
  std::shared_ptr<platform::ui::ViewController> ViewControllerBefore(platform::ui::PageViewController&,
                                                                     platform::ui::ViewController& page) override;
  std::shared_ptr<platform::ui::ViewController> ViewControllerAfter(platform::ui::PageViewController&,
                                                                    platform::ui::ViewController& page) override;
  void WillTransitionTo(platform::ui::PageViewController&, const Controllers& pending) override;
  void DidFinishAnimating(platform::ui::PageViewController&, bool finished, const Controllers& previous,
                          bool completed) override;

 private:
  std::shared_ptr<PKNReflowPageViewController> self();
  std::shared_ptr<platform::ui::ViewController> neighbour(const nqdoc::PageID& page);
  // The presented screen this controller's view is in (not a popover).
  platform::ui::ViewController* toastHost() const;

  std::weak_ptr<PKNDocControllerProtocol> docController_;
  PKNDocViewHandler* docViewHandler_ = nullptr;
  std::weak_ptr<platform::ui::ViewController> viewWillTransitionTo_;
  // The page of the controllers an asynchronous change is to show.
  nqdoc::PageID comingPageID_;
  bool didShowInstructionalToast_ = false;
};

}  // namespace folivo
