// TextField: one line of editable text. A tap makes it the first
// responder (when its delegate agrees); typed text and keys then edit it
// at its end: "Backspace" deletes a character, "Return" asks the delegate.
// Secure entry draws bullets. Edits the delegate refuses do not happen.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/font.h"

namespace platform::ui {

class TextField : public Control {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual bool ShouldBeginEditing(TextField&) { return true; }
    virtual void DidBeginEditing(TextField&) {}
    // Replacing length bytes at location (UTF-8) by replacement.
    virtual bool ShouldChangeCharacters(TextField&, std::size_t location, std::size_t length,
                                        const std::string& replacement) {
      return true;
    }
    virtual bool ShouldReturn(TextField&) { return true; }
    virtual bool ShouldEndEditing(TextField&) { return true; }
    virtual void DidEndEditing(TextField&) {}
  };

  using Control::Control;
  std::string DebugName() const override { return "TextField"; }
  void set_delegate(std::shared_ptr<Delegate> delegate) { delegate_ = delegate; }

  const std::string& text() const { return text_; }
  // Sends nothing: only a user's edit does.
  void set_text(std::string text);
  std::string placeholder;
  bool secure_text_entry = false;
  Font font = Font(17);
  Color text_color = Color::Black();
  bool is_editing() const { return IsFirstResponder(); }

  bool CanBecomeFirstResponder() const override;
  bool CanResignFirstResponder() override;
  void DidBecomeFirstResponder() override;
  void DidResignFirstResponder() override;
  bool InsertText(const std::string& text) override;
  bool KeyPressed(const std::string& key) override;
  // The text as shown (bullets when secure).
  std::string DisplayText() const;
  // An edit as the user's: replaces length bytes at location (UTF-8) when
  // the delegate agrees; false when refused or out of the text.
  bool Replace(std::size_t location, std::size_t length, const std::string& replacement);
  void Draw(DrawContext& context, const Rect& rect) override;

 protected:
  void TappedInside() override { BecomeFirstResponder(); }

 private:
  std::weak_ptr<Delegate> delegate_;
  std::string text_;
};

}  // namespace platform::ui
