// PageViewController: shows one child controller's view at a time and
// turns to its neighbours, which a data source gives (the one before and
// the one after a controller). The pages sit in a paging scroll view, one
// slot a page along the orientation, with a gap between slots; a drag or
// fling that comes to rest on a neighbour's slot turns to it, and so does
// TurnPage. The delegate hears, for each turn, WillTransitionTo with the
// controller being turned to, then DidFinishAnimating with the controllers
// shown before and whether the turn completed (a drag let go short of the
// neighbour comes back: completed false).
//
// On the desktop a page's own content scrolls first: a wheel turn, Page
// Down or Page Up that the page's scroll view cannot take (it is at its
// end or start) reaches this scroll view, which turns the page; so does a
// drag that pulls a page's scroll view past its end (the page's scroll
// view's delegate reports it with PageScrolledPastEdge).
//
// The shown controller is a child of this one; it hears its appearance
// once this controller's view is in a window, and its disappearance when
// it is turned away. The neighbours are asked for at each layout after a
// change and held until the next change; setting the data source again
// drops them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class PageViewController : public ViewController, public ScrollView::Delegate {
 public:
  enum class NavigationOrientation { kHorizontal, kVertical };
  enum class NavigationDirection { kForward, kReverse };
  using Controllers = std::vector<std::shared_ptr<ViewController>>;

  class DataSource {
   public:
    virtual ~DataSource() = default;
    virtual std::shared_ptr<ViewController> ViewControllerBefore(PageViewController&, ViewController&) = 0;
    virtual std::shared_ptr<ViewController> ViewControllerAfter(PageViewController&, ViewController&) = 0;
  };
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void WillTransitionTo(PageViewController&, const Controllers& pending) {}
    virtual void DidFinishAnimating(PageViewController&, bool finished, const Controllers& previous,
                                    bool completed) {}
  };

  // How far past its end (or start) a page's scroll view must be pulled,
  // in points, for the drag to turn the page.
  static constexpr double kTurnPullDistance = 60;

  PageViewController(NavigationOrientation orientation, double inter_page_spacing);
  ~PageViewController() override;

  NavigationOrientation navigation_orientation() const { return orientation_; }
  double inter_page_spacing() const { return spacing_; }
  // Held weakly.
  void set_data_source(std::weak_ptr<DataSource> source);
  DataSource* data_source() const { return data_source_.lock().get(); }
  void set_delegate(std::weak_ptr<Delegate> delegate) { delegate_ = std::move(delegate); }
  Delegate* delegate() const { return delegate_.lock().get(); }

  // The controller shown (one, or none).
  const Controllers& view_controllers() const { return shown_; }
  // Shows the first controller at once (the direction and animated are
  // accepted for the caller's sake: the page changes without a slide);
  // the delegate hears nothing; completion(true).
  void SetViewControllers(Controllers controllers, NavigationDirection direction, bool animated,
                          std::function<void(bool)> completion = nullptr);
  // Turns to the neighbour on the direction's side, animated or at once,
  // as a swipe would; false when there is none or a turn is under way.
  bool TurnPage(NavigationDirection direction, bool animated = true);
  bool is_turning() const { return pending_ != nullptr; }
  // A page's scroll view ended a drag: pulled past its end or start by
  // kTurnPullDistance or more, the page turns.
  bool PageScrolledPastEdge(ScrollView& page);
  // The neighbours held now (tests).
  ViewController* before() const { return before_.get(); }
  ViewController* after() const { return after_.get(); }

  ScrollView* scroll_view() const { return scroll_.get(); }

  void LoadView() override;

  // ---- The paging scroll view's delegate
  void DidScroll(ScrollView&) override;
  void DidEndDragging(ScrollView&, bool will_decelerate) override;
  void DidEndDecelerating(ScrollView&) override { Settle(); }
  void DidEndScrollingAnimation(ScrollView&) override { Settle(); }

 private:
  class ContainerView;
  class PagingScrollView;
  friend class ContainerView;

  // Lays the slots out (asking for neighbours when they are to be asked
  // for) and, unless the user moves the pages, rests on the shown one.
  void Layout();
  double SlotLength();
  // The slot's index along the axis: 0 the one before when there is one.
  double OffsetOfSlot(int slot);
  int ShownSlot() const { return before_ ? 1 : 0; }
  // Called when the pages came to rest.
  void Settle();
  void Show(std::shared_ptr<ViewController> controller);
  void Appear(ViewController& controller, bool appearing);
  void Place(const std::shared_ptr<ViewController>& controller, int slot);
  void Drop(std::shared_ptr<ViewController>& controller);
  void BeginTransition(const std::shared_ptr<ViewController>& to);
  void InWindow();

  NavigationOrientation orientation_;
  double spacing_;
  std::weak_ptr<DataSource> data_source_;
  std::weak_ptr<Delegate> delegate_;
  std::shared_ptr<ScrollView> scroll_;
  Controllers shown_;
  std::shared_ptr<ViewController> before_, after_;
  // The neighbour a turn heads to, while it runs.
  std::shared_ptr<ViewController> pending_;
  bool neighbours_asked_ = false;
  // The shown controller heard its appearance.
  bool appeared_ = false;
  bool laying_out_ = false;
};

}  // namespace platform::ui
