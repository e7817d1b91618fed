// The editable text inside a multi-line form field's editor (its container
// is KNUITextView): it does the typing. Every edit (typing, pasting,
// deleting, an input method's text) is offered to the field's keystroke
// script first, which may refuse or rewrite it; a rewrite leaves the caret
// after it. The maximum length, and for a field that must not scroll the
// box's height, refuse what would pass them. Return types a line break;
// Tab moves to the next field (ending editing on the last), Shift+Tab to
// the previous one, Escape ends editing. A date-formatted field leaves its
// focus to its date view, which shows the date picker.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/text_view.h"
#include "viewer/forms/kn_text_view.h"
#include "viewer/forms/kn_ui_date_input_delegate.h"
#include "viewer/ui/pkn_scroll_into_view.h"

class KNTextField;
class KNUIDateInput;
class KNUIDateView;
class KNNextField;
class PKNFormsKeyboardToolbarViewController;

class KNUIInternalTextView final : public platform::ui::TextView,
                                   public KNUIDateInputDelegate,
                                   public folivo::PKNScrollsIntoView {
 public:
  // The field must be given (a broken invariant otherwise).
  static std::shared_ptr<KNUIInternalTextView> initWithFrame(const platform::ui::Rect& frame, KNPoint hitPoint,
                                                              KNTextField* field);
  ~KNUIInternalTextView() override;
  std::string DebugName() const override { return "KNUIInternalTextView"; }

  // Commits the text to the field and lets the date input go.
  void commit();
  void disconnectField() { field_ = nullptr; }
  // The font for the zoom, then the field's rectangle.
  nq::IntegralRect getKNRect();
  void setEditorFont(const KNEditorFont& font);
  const KNEditorFont& editorFont() const { return font_; }
  // The text container's insets from the field's margin padding (none
  // without a field); padding 0 at the lines' ends.
  void setContentInset();
  int maxLen() const { return max_len_; }
  void setMaxLen(int length) { max_len_ = length > 0 ? length : 0; }
  bool doNotScroll() const { return do_not_scroll_; }
  // A box that must not scroll does not scroll its text either.
  void setDoNotScroll(bool doNotScroll);
  bool isLastWidget();

  // The change filter: whether the toolkit makes the edit of bytes
  // [location, location + length) itself.
  bool shouldChangeText(std::size_t location, std::size_t length, const std::string& replacement);
  // The field hears of the new text; the editor is kept in sight.
  void textViewDidChange();

  KNTextField* field() const { return field_; }
  KNPoint hitPoint() const { return hit_point_; }
  KNUIDateInput* dateInput() const { return date_input_.get(); }
  KNUIDateView* dateView() const { return date_view_.get(); }
  PKNFormsKeyboardToolbarViewController* keyboardToolbarViewController() const { return toolbar_.get(); }
  // The zero-size view before the form's fields; its container holds it.
  const std::shared_ptr<KNNextField>& previousField() const { return previous_field_; }

  // ---- KNUIDateInputDelegate
  bool hasDateFormat() override;
  std::optional<std::string> pdfDateFormat() override;
  std::string dateInputText() override { return TextView::text(); }
  void setDateInputText(const std::string& text) override;
  std::shared_ptr<platform::ui::View> inputView() override { return input_view(); }
  void setInputView(std::shared_ptr<platform::ui::View> view) override { set_input_view(std::move(view)); }
  platform::ui::View* dateSpawningView() override { return this; }
  // ---- PKNScrollsIntoView: the container is what the page shows.
  void scrollToVisibleInContainingPanAndZoomScrollView() override;

  // ---- Toolkit
  bool CanBecomeFirstResponder() const override;
  bool CanResignFirstResponder() override;
  void DidBecomeFirstResponder() override;
  void DidResignFirstResponder() override;
  void DidMoveToWindow() override;
  bool KeyPressed(const std::string& key) override;

 private:
  KNUIInternalTextView(const platform::ui::Rect& frame, KNPoint hitPoint, KNTextField* field);

  KNTextField* field_;
  KNPoint hit_point_;
  int max_len_ = 0;
  bool do_not_scroll_ = false;
  KNEditorFont font_;
  std::shared_ptr<PKNFormsKeyboardToolbarViewController> toolbar_;
  std::shared_ptr<KNUIDateInput> date_input_;
  std::shared_ptr<KNUIDateView> date_view_;
  std::shared_ptr<platform::ui::TextField::Delegate> retained_delegate_;
  std::shared_ptr<KNNextField> previous_field_;
};
