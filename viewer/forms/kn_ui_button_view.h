// The editor over a check box, radio button or push button while it has
// the focus. It is transparent: the page draws the button. A tap (or Space)
// runs the field's mouse-down action, then its mouse-up, which toggles a
// check box, selects a radio button and runs the button's action. A push
// button shows a half-transparent grey while pressed and flashes it for a
// moment on a tap; pressed and dragged, it fires only when released over
// itself. Return moves on (ending editing on the last field), Tab moves on
// (not past the last), Shift+Tab goes back, Escape ends editing.
#pragma once

#include <memory>
#include <string>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view.h"
#include "viewer/forms/kn_choice_view.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

class KNButtonField;
class KNNextField;
class KNUIFocusIndicator;
class PKNFormsKeyboardToolbarViewController;

struct KNUIButtonViewConstants {
  static platform::ui::Color highlightColor() { return platform::ui::Color::Gray(0.5, 0.5); }
  // Seconds the flash of a tap lasts.
  static constexpr double highlightTime = 0.2;
};

class KNUIButtonView final : public platform::ui::View, public KNButtonView, public folivo::PKNPlatformView {
 public:
  // The field must be given (a broken invariant otherwise).
  static std::shared_ptr<KNUIButtonView> initWithFrame(const platform::ui::Rect& frame, KNButtonField* field,
                                                       bool required);
  ~KNUIButtonView() override;
  std::string DebugName() const override { return "KNUIButtonView"; }

  // ---- PKNPlatformView
  nq::IntegralRect getKNRect(folivo::KNDocViewManager& manager) override;
  bool shouldHideDuringZoom() override { return true; }
  // ---- KNButtonView
  void disconnectField() override { field_ = nullptr; }
  void commit() override;
  // A push button also takes presses that drag (long presses and pans).
  void setPushButton(bool pushButton) override;
  void setHighlight(int mode) override { highlight_ = mode; }
  void blinkHighlight() override;
  void beginHighlight() override;
  void clearHighlight() override;

  // The tap: mouse-down, a push button's flash, mouse-up.
  void handleTap();
  // A press of a push button by its state: down and highlighted when it
  // begins, the highlight off when it ends, mouse-up only when it ends
  // over the button.
  void drag(platform::ui::GestureRecognizer& recognizer);
  bool isLastWidget();

  KNButtonField* field() const { return field_; }
  bool pushButton() const { return push_button_; }
  int highlight() const { return highlight_; }
  bool highlighted() const { return background_color() == KNUIButtonViewConstants::highlightColor(); }
  KNUIFocusIndicator* focusIndicator() const { return focus_indicator_.get(); }
  PKNFormsKeyboardToolbarViewController* keyboardToolbarViewController() const { return toolbar_.get(); }

  // ---- Toolkit
  // A desktop always has its keyboard: the button takes the focus (and the
  // forms bar) so that Space, Tab and Return reach it.
  bool CanBecomeFirstResponder() const override { return field_ != nullptr; }
  bool CanResignFirstResponder() override;
  void DidBecomeFirstResponder() override;
  void DidResignFirstResponder() override;
  void DidMoveToWindow() override;
  void DidMoveToSuperview() override;
  bool InsertText(const std::string& text) override;
  bool KeyPressed(const std::string& key) override;

 private:
  KNUIButtonView(const platform::ui::Rect& frame, KNButtonField* field, bool required);
  // Space, Return ("\n") and Tab ("\t").
  void insertText(const std::string& text);
  void resetTimer();

  KNButtonField* field_;
  bool required_;
  bool push_button_ = false;
  int highlight_ = 1;
  platform::dispatch::MainLoop::TaskId timer_ = 0;
  std::shared_ptr<platform::ui::TapGestureRecognizer> tap_;
  std::shared_ptr<platform::ui::PanGestureRecognizer> pan_;
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> press_;
  std::shared_ptr<PKNFormsKeyboardToolbarViewController> toolbar_;
  std::shared_ptr<KNUIFocusIndicator> focus_indicator_;
  std::shared_ptr<KNNextField> previous_field_;
};
