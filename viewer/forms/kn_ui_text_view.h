// The editor over a multi-line text field while it has the focus: a plain
// container the page places and keeps in sight, holding the editable text
// view (KNUIInternalTextView) that fills it and does the typing. The focus
// frame belongs to the container; the forms bar, the date input and the
// field's notices to the inner view. The field configures the editor
// through the container, which passes everything on.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/view.h"
#include "viewer/forms/kn_text_view.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

class KNTextField;
class KNUIFocusIndicator;
class KNUIInternalTextView;

class KNUITextView final : public platform::ui::View, public KNTextView, public folivo::PKNPlatformView {
 public:
  // The field must be given (a broken invariant otherwise).
  static std::shared_ptr<KNUITextView> initWithFrame(const platform::ui::Rect& frame, KNPoint hitPoint,
                                                     KNTextField* field, bool required);
  ~KNUITextView() override;
  std::string DebugName() const override { return "KNUITextView"; }

  // ---- PKNPlatformView
  nq::IntegralRect getKNRect(folivo::KNDocViewManager& manager) override;
  bool shouldHideDuringZoom() override { return true; }
  // ---- PVView
  void disconnectField() override;
  // ---- KNTextBasedView
  void commit() override;
  KNEditorFont font() const override;
  void setFont(const KNEditorFont& font) override;
  KNEditorColor textColor() const override { return color_; }
  void setTextColor(const KNEditorColor& color) override;
  int textAlignment() const override { return alignment_; }
  void setTextAlignment(int alignment) override;
  std::optional<std::string> text() const override;
  void setText(const std::string& text) override;
  int keyboardType() const override { return keyboard_; }
  void setKeyboardType(int type) override { keyboard_ = type; }
  // The inner view's selection's carets, in the container's space (not
  // kept within its bounds).
  platform::ui::Rect caretRect() const override;
  KNTextBasedField* textBasedField() const override;
  // ---- KNTextView
  bool isSecureTextEntry() const override;
  void setSecureTextEntry(bool secure) override;
  int maxLen() const override;
  void setMaxLen(int length) override;
  int spellCheckingType() const override { return spell_checking_; }
  void setSpellCheckingType(int type) override { spell_checking_ = type; }
  bool doNotScroll() const override;
  void setDoNotScroll(bool doNotScroll) override;

  KNTextField* field() const { return field_; }
  KNPoint hitPoint() const { return hit_point_; }
  bool isRequired() const { return required_; }
  KNUIInternalTextView* internalTextView() const { return internal_.get(); }
  KNUIFocusIndicator* focusIndicator() const { return focus_indicator_.get(); }

  // ---- Toolkit
  void LayoutSubviews() override;
  void DidMoveToWindow() override;
  void DidMoveToSuperview() override;

 private:
  KNUITextView(const platform::ui::Rect& frame, KNPoint hitPoint, KNTextField* field, bool required);

  KNTextField* field_;
  KNPoint hit_point_;
  bool required_;
  KNEditorColor color_;
  int alignment_ = 0;
  int keyboard_ = 0;
  int spell_checking_ = 0;
  std::shared_ptr<KNUIInternalTextView> internal_;
  std::shared_ptr<KNUIFocusIndicator> focus_indicator_;
};
