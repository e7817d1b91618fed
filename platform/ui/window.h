// Window: the root of a view tree on a screen, and where touches, wheel
// turns, keys and text enter. It lays its views out on the main loop
// (once for any number of marks), arbitrates gesture recognisers, sends
// raw touches to the view hit, and draws everything through the engine.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/ui/back_end.h"
#include "platform/ui/touch.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class TextInput;

class GestureRecognizer;
class ViewController;

// Posted on the default centre when the docked keyboard area changes; a
// Rect in window points under kKeyboardFrameEndKey.
inline constexpr char kKeyboardWillChangeFrameNotification[] = "KeyboardWillChangeFrameNotification";
inline constexpr char kKeyboardFrameEndKey[] = "KeyboardFrameEnd";

class Window : public View {
  friend class View;

 public:
  // A window of size points at scale pixels a point.
  explicit Window(Size size, double scale = 1);
  ~Window() override;
  std::string DebugName() const override { return "Window"; }

  double scale() const { return scale_; }
  BackEnd* back_end() const { return back_end_; }
  void set_back_end(BackEnd* back_end) {
    back_end_ = back_end;
    if (back_end_ && !frame_callbacks_.empty()) back_end_->RequestDisplayFrame(*this);
  }
  // The title the desktop shows for the window (its title bar, the window
  // list); the back end hears of each change. In a window that shows its
  // subject, that (a document's or a folder's name, set by the screen
  // showing it) comes before the title set, the app's name:
  // "report.pdf — Folivo"; the title set alone while there is none.
  const std::string& title() const { return title_; }
  void set_title(std::string title);
  const std::string& subject() const { return subject_; }
  void set_subject(std::string subject);
  void set_shows_subject(bool shows);

  // The controller whose view fills the window; it appears at once.
  ViewController* root_view_controller() const { return root_.get(); }
  void set_root_view_controller(std::shared_ptr<ViewController> controller);
  TraitCollection root_traits() const { return TraitCollection::ForSize(bounds().size, scale_); }
  // A new size (a turn, a resized window): the controllers hear of it and
  // of their new traits, and everything is laid out again.
  void Resize(Size size);

  // ---- Input (from the back end): location in window points, time on
  // the main loop's clock; type is what touches (Touch::type), taken when
  // the touch begins.
  void HandleTouch(int id, TouchPhase phase, Point location, double timestamp, int type = 0);
  // A wheel or two-finger scroll over location: the deepest view under it
  // that scrolls takes it. False when none did.
  bool HandleScroll(Point location, double dx, double dy);
  // Keys ("Return", "Escape", "Tab", a character) and text go to the first
  // responder and up its superviews until one takes them. While a sheet
  // is the innermost thing open, Escape goes up no further than the sheet
  // (a first responder below it does not hear it), then closes the sheet
  // as its Cancel or Done would (ViewController::EscapePressed).
  bool HandleKey(const std::string& key);
  // ---- Keyboard focus
  // The view the keyboard's focus is on, drawn with a ring by the back
  // end; null: none (a press of the pointer ends it). Tab and Shift+Tab
  // (keys no first responder took) move it, Space and Return press it.
  View* focused_view() const;
  // The next view (forward) or the one before that takes the focus
  // (View::TakesKeyboardFocus), in reading order, among those of the
  // innermost presentation (a sheet or popover keeps the focus in it;
  // when it goes, the focus goes back to where it was before) or, with
  // none, of the window; past the last the first again. False when there
  // is none.
  bool MoveFocus(bool forward);
  // Whether the focus is moving by Tab or Shift+Tab now: a field it
  // reaches takes the typing without starting what a tap into it starts
  // (a search bar's search starts with the first letter typed).
  bool moving_focus() const { return moving_focus_; }
  // What takes the focus there now, in reading order: top to bottom by
  // lines (a view whose middle lies within the line's height is on it),
  // left to right within a line.
  std::vector<View*> FocusOrder() const;
  // A presentation or a panel that holds the focus (View::holds_focus),
  // shown while the keyboard had the focus (a menu opened by Return),
  // takes it: its first view that takes the focus (the field that took
  // the typing, where one did) has it, and it goes back to where it was
  // once the region goes. One whose views come later (a list filled once
  // it is shown, a panel sliding in) takes it when they are laid out.
  // Nothing while the keyboard has no focus, or for a region that is not
  // the one keeping the focus now.
  void FocusInto(View& region);
  // The region is going (removed or hidden): a focus inside it goes back
  // to where it was before the region took it, else to the newest view
  // pressed without the pointer that is still on show.
  void GiveFocusBackFrom(View* region);
  // A screen that takes the focus when shown (takes_focus_when_shown) is
  // on show: while the keys are in use it takes the focus, now or once it
  // holds a view to take it; it is also where a focus whose view went goes.
  void ScreenShown(ViewController& screen);
  // A list laid out again (its rows made anew, a row's cell reused for
  // another): the view that now stands for the row the focus was on takes
  // it; null: that row is not shown now, and the focus goes (its old view
  // may stand for another row by now).
  void RefocusRow(View* stop) { SetFocus(stop); }
  // Presses the view as a tap at its centre does (Space, Return, a
  // screen reader's action), unless something else lies over its centre.
  // False when nothing was pressed.
  bool PressView(View& view);

  // The sheet presented over everything else, not on its way out: a form
  // or page sheet, or a full-screen presentation whose screen has an item
  // answering Escape; null when nothing is presented or something else is
  // innermost (a popover, an alert).
  ViewController* InnermostSheet() const;
  bool HandleText(const std::string& text);
  // The first responder when it takes an input method's text (TextInput):
  // the back end shows compositions there; null for any other.
  TextInput* text_input() const;
  // An input method's text being composed (cursor: bytes into it), for
  // the first responder's TextInput; false when it has none.
  bool HandlePreedit(const std::string& text, std::size_t cursor);
  // A secondary click (a right click) at location: the deepest view under
  // it that offers a menu there (View::ContextClicked) shows it. False
  // when none did.
  bool HandleContextClick(Point location);
  // The keys held with the pointer's press now (Shift, Ctrl), set by the
  // back end before it hands the press over: lists select as desktop
  // lists do with them.
  enum PointerModifier : unsigned { kPointerModifierNone = 0, kPointerModifierShift = 1, kPointerModifierControl = 2 };
  unsigned pointer_modifiers() const { return pointer_modifiers_; }
  void set_pointer_modifiers(unsigned modifiers) { pointer_modifiers_ = modifiers; }
  // The taps in a row the last touch to end made (2 for a double click, 3
  // for a triple), for what acts once the gesture is over.
  int last_tap_count() const { return last_tap_count_; }
  View* first_responder() const { return first_responder_; }
  // The first responder's input view and accessory bar, docked at the
  // bottom (null: none). Each change of what is docked posts
  // kKeyboardWillChangeFrameNotification with the docked area's frame
  // (below the window when nothing is docked) under kKeyboardFrameEndKey.
  View* docked_input_view() const { return docked_input_.get(); }
  View* docked_input_accessory_view() const { return docked_accessory_.get(); }
  Rect keyboard_frame() const;

  // ---- Layout and drawing
  // A layout pass on the main loop soon (one for all marks until then).
  void ScheduleLayout();
  void SetNeedsDisplay();
  bool needs_display() const { return needs_display_; }
  // Runs callback on the main thread once, as the window's next display
  // frame begins (the back end's frame clock, at the display's rate), so
  // that what changes faster than the display (a camera's frames) is shown
  // at most once a frame. A window hidden or minimised draws no frames:
  // the callback waits until it is shown again.
  void RequestDisplayFrame(std::function<void()> callback);
  bool display_frame_requested() const { return !frame_callbacks_.empty(); }
  // The back end: a display frame begins. Runs the callbacks requested
  // before it (those they request wait for the next).
  void RunDisplayFrame();
  // Lays out, then records the whole tree as drawn now.
  Drawing Record();
  // Record() drawn by the engine at the window's scale.
  platform::Image Snapshot();

  // ---- Gesture arbitration (called by recognisers)
  void GestureRecognized(GestureRecognizer& recognizer);
  void GestureStateChanged(GestureRecognizer& recognizer);

  // When the next touch counts as another tap of the same place.
  static constexpr double kMultiTapInterval = 0.35;
  static constexpr double kMultiTapDistance = 40;

 private:
  void UpdateTitle();
  void WillRemoveSubview(View* subview) override;
  // The controller presented over everything else, not on its way out;
  // null with none.
  ViewController* InnermostPresented() const;
  void SetFocus(View* view);
  std::weak_ptr<View> focused_;
  // The presentations the focus went into, each with where it was before.
  struct FocusGiven {
    std::weak_ptr<View> presentation, before;
  };
  std::vector<FocusGiven> focus_given_;
  // A region that is to take the focus once it holds a view to take it
  // (FocusInto): tried after each layout pass.
  std::weak_ptr<View> focus_pending_;
  void FocusPendingRegion();
  // The keys are in use: the focus went to a view by them (Tab, a menu
  // opened by Return) and no pointer's press has come since.
  bool keys_in_use_ = false;
  // The newest screen shown that takes the focus, and whether it is still
  // to take it (FocusScreen, tried after each layout pass).
  std::weak_ptr<ViewController> newest_screen_;
  bool screen_pending_ = false;
  bool FocusScreen(ViewController& screen);
  // Where the focus goes round now: the innermost presentation's view,
  // else the frontmost panel on show that holds the focus; null: the
  // window's own views.
  View* FocusScope() const;
  // The views pressed without the pointer (PressView), the newest last:
  // the focus goes back to the newest still on show when the view it is
  // on goes and where it was before (before a presentation) is no longer
  // on show (the row of a list that hid as it opened a sheet: the focus
  // goes back to the button that opened the list). The pointer's press
  // starts it again.
  std::vector<std::weak_ptr<View>> pressed_without_pointer_;
  bool pressing_by_key_ = false;
  bool moving_focus_ = false;
  std::string title_;
  std::string name_;
  std::string subject_;
  bool shows_subject_ = false;
  // Docks what the first responder asks for, undocking the rest.
  void UpdateInputViews();
  void PlaceInputViews();
  void ResetFinishedRecognizers();
  std::vector<std::shared_ptr<GestureRecognizer>> RecognizersFor(View* view) const;

  double scale_;
  std::shared_ptr<ViewController> root_;
  BackEnd* back_end_ = nullptr;
  View* first_responder_ = nullptr;
  unsigned pointer_modifiers_ = kPointerModifierNone;
  std::shared_ptr<View> docked_input_;
  std::shared_ptr<View> docked_accessory_;
  bool layout_scheduled_ = false;
  bool needs_display_ = true;
  std::vector<std::function<void()>> frame_callbacks_;
  std::map<int, Touch> touches_;
  // The views hit by touches: kept alive while their touches are down.
  std::map<int, std::shared_ptr<View>> touch_views_;
  // Recognisers taking part in the current touch sequence and each's touches.
  std::vector<std::shared_ptr<GestureRecognizer>> participants_;
  std::map<GestureRecognizer*, std::vector<int>> recognizer_touches_;
  // Views whose touches a recogniser cancelled.
  std::vector<View*> cancelled_views_;
  Point last_tap_location_;
  double last_tap_time_ = -1e9;
  int last_tap_count_ = 0;

 public:
  // Sees every touch any window is handed, before the window acts on it
  // (the touch visualizer): the touches down with this one at its new
  // phase and place, it alone changed. It cannot change or stop the
  // touch. Null: none. Main thread only.
  using TouchObserver = std::function<void(Window& window, const TouchEvent& event)>;
  static void SetTouchObserver(TouchObserver observer);
};

}  // namespace platform::ui
