// View controllers: the owner of a view and of what is shown in it. A
// controller loads its view on first use, hears when it appears and
// disappears and when its traits (size classes, idiom) change, holds child
// controllers, and presents another controller over itself in one of four
// styles (full screen, page sheet, form sheet, popover), calling the
// completion once the presentation's animation is over.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/view.h"

namespace platform::ui {

class PopoverPresentationController;
class NavigationController;
class Window;

enum class SizeClass { kUnspecified, kCompact, kRegular };
enum class Idiom { kPhone, kPad };

struct TraitCollection {
  SizeClass horizontal = SizeClass::kRegular;
  SizeClass vertical = SizeClass::kRegular;
  Idiom idiom = Idiom::kPad;
  double display_scale = 1;
  bool operator==(const TraitCollection&) const = default;
  // Compact below kRegularWidth points, regular from it; the idiom follows.
  static constexpr double kRegularWidth = 600;
  static TraitCollection ForSize(Size size, double scale);
};

// Over full screen: the whole window, over the presenter, which stays on
// screen (it hears no disappearance) and shows where the presented view is
// transparent.
enum class PresentationStyle { kFullScreen, kPageSheet, kFormSheet, kPopover, kOverFullScreen };

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  // How long an animated presentation or dismissal takes.
  static constexpr double kTransitionDuration = 0.3;

  ViewController();
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // Loads the view on first use.
  View* view();
  const std::shared_ptr<View>& shared_view();
  bool is_view_loaded() const { return view_ != nullptr; }
  const std::string& title() const { return title_; }
  // Also the navigation item's title.
  void set_title(std::string title);
  NavigationItem& navigation_item() { return navigation_item_; }
  std::vector<std::shared_ptr<BarButtonItem>> toolbar_items;

  // ---- Hooks
  // Makes the view (a plain one unless overridden; set it with set_view).
  virtual void LoadView();
  virtual void ViewDidLoad() {}
  virtual void ViewWillAppear(bool animated) {}
  virtual void ViewDidAppear(bool animated) {}
  virtual void ViewWillDisappear(bool animated) {}
  virtual void ViewDidDisappear(bool animated) {}
  virtual void TraitCollectionDidChange(const TraitCollection& previous) {}
  virtual void ViewWillTransitionToSize(Size size) {}
  virtual void WillMoveToParent(ViewController* parent) {}
  virtual void DidMoveToParent(ViewController* parent) {}
  // The size a form sheet or popover wants (zero: a default).
  Size preferred_content_size() const { return preferred_content_size_; }
  void set_preferred_content_size(Size size) { preferred_content_size_ = size; }

  // ---- Containment: the parent adds the child's view itself.
  void AddChild(std::shared_ptr<ViewController> child);
  void RemoveFromParent();
  ViewController* parent() const { return parent_; }
  const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
  // The navigation controller this one is inside, if any.
  NavigationController* navigation_controller() const;

  // ---- Presentation
  PresentationStyle modal_presentation_style = PresentationStyle::kFullScreen;
  // Presents over this controller (which must be in a window and present
  // nothing else: otherwise the call is reported and does nothing);
  // completion once it is shown.
  void Present(std::shared_ptr<ViewController> controller, bool animated,
               std::function<void()> completion = nullptr);
  // Dismisses what this controller presents, or this controller when it
  // was presented; completion once it is gone.
  void Dismiss(bool animated, std::function<void()> completion = nullptr);
  ViewController* presented_view_controller() const { return presented_.get(); }
  ViewController* presenting_view_controller() const { return presenting_; }
  // From the start of its dismissal until it is gone.
  bool is_being_dismissed() const { return being_dismissed_; }
  // Whether it (or a screen it lies in) presents something not on its way
  // out: a screen disappearing so is covered, not gone (its window still
  // shows it under a full-screen sheet).
  bool covered_by_presentation() const;
  // Escape pressed while this controller, presented as a sheet, is the
  // innermost thing open: what its Cancel or Done does (its shown screen's
  // bar item that answers Escape, pressed), else what its window's close
  // button does (a dismissal).
  virtual void EscapePressed();
  // The shown screen's bar item that answers Escape (pressed only when
  // enabled); null when none does.
  virtual BarButtonItem* EscapeItem();
  // A screen that takes the keyboard's focus when it is shown while the
  // keys are in use (the pages after opening a file, a tool's page after
  // choosing it), and when the view the focus was on goes and no
  // presentation gives it back: its PreferredFocusView, else its first view
  // that takes the focus. Off by default.
  bool takes_focus_when_shown() const { return takes_focus_when_shown_; }
  void set_takes_focus_when_shown(bool takes) { takes_focus_when_shown_ = takes; }
  // Where the keyboard's focus goes when the screen takes it; null: its
  // first view that takes the focus.
  virtual View* PreferredFocusView() { return nullptr; }
  // The popover's controller while presented in that style (made on
  // first use).
  PopoverPresentationController* popover_presentation_controller();
  // Whether the application may dismiss this presented controller to open
  // a file another program hands it, and how (no function: a dismissal
  // without animation). Unmarked controllers keep the screen.
  bool may_be_dismissed() const { return may_be_dismissed_; }
  void set_may_be_dismissed(bool may) { may_be_dismissed_ = may; }
  const std::function<void()>& may_be_dismissed_dismissal() const { return may_be_dismissed_dismissal_; }
  void set_may_be_dismissed_dismissal(std::function<void()> dismissal) {
    may_be_dismissed_dismissal_ = std::move(dismissal);
  }

  // ---- Traits
  const TraitCollection& trait_collection() const { return traits_; }
  // Called by the window (and passed on to children and to what is
  // presented) when its size or scale changed.
  void UpdateTraits(const TraitCollection& traits);
  Window* window() const { return view_ ? view_->window() : nullptr; }

  void set_view(std::shared_ptr<View> view);
  // Containers tell the controllers whose views they show or take away
  // (will-appear or will-disappear; then the did- form), which pass it on
  // to their children on screen.
  void BeginAppearance(bool appearing, bool animated);
  void EndAppearance(bool appearing, bool animated);

 protected:
  // The frame the presented controller's view takes in the window.
  Rect PresentedFrame(ViewController& presented, Size window) const;

 private:
  friend class Window;
  friend class PopoverPresentationController;

  std::shared_ptr<View> view_;
  std::string title_;
  NavigationItem navigation_item_;
  Size preferred_content_size_;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  // The dimming view behind a sheet.
  std::shared_ptr<View> dimming_;
  std::shared_ptr<PopoverPresentationController> popover_;
  TraitCollection traits_;
  bool may_be_dismissed_ = false;
  bool takes_focus_when_shown_ = false;
  std::function<void()> may_be_dismissed_dismissal_;
  bool transitioning_ = false;
  bool being_dismissed_ = false;
  // A dismissal asked while this controller was still being presented,
  // carried out when the presentation ends.
  std::function<void()> dismissal_once_presented_;
  // A presentation this controller was asked for while it was itself still
  // being presented (a button pressed as its sheet comes in), carried out
  // when its own presentation ends.
  std::function<void()> presentation_once_presented_;
  // The completions of dismissals asked while this controller was already
  // being dismissed, run once it has gone.
  std::vector<std::function<void()>> once_dismissed_;
};

// The controller a menu or sheet asked for by a view of window is
// presented from: the topmost one shown (not one on its way out); null
// without a root.
ViewController* FrontmostPresenter(Window* window);

}  // namespace platform::ui
