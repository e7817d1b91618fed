// TextField: one line of editable text. A tap makes it the first
// responder (when its delegate agrees); typed text and keys then edit it
// at its caret, replacing the selection: "Backspace" deletes the
// selection or the character before the caret, "Return" asks the
// delegate. Secure entry draws bullets. Edits the delegate refuses do not
// happen; an edit made leaves the caret after what it put in. Copy, cut
// and paste ("Ctrl+C", "Ctrl+X", "Ctrl+V", or the edit menu's "copy:",
// "cut:", "paste:") go through the general pasteboard as the clipboard
// flags allow; a secure field's text is never copied or cut.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/font.h"

namespace platform::ui {

// A run of a text's bytes (UTF-8).
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
  bool operator==(const TextRange&) const = default;
};

class TextField : public Control {
 public:
  enum class ReturnKeyType { kDefault, kNext, kDone };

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
  // Sends nothing: only a user's edit does. The caret goes to the end.
  void set_text(std::string text);
  // The selection (empty: the caret), kept within the text and on
  // character boundaries.
  TextRange selected_range() const { return selection_; }
  void set_selected_range(TextRange range);
  // What the Return key is called on a keyboard that names it.
  ReturnKeyType return_key_type = ReturnKeyType::kDefault;
  // Where the text is laid out within bounds.
  virtual Rect TextRectForBounds(const Rect& bounds) const { return bounds.Inset(4, 0); }
  // The caret before the byte at offset, in the bounds' space.
  virtual Rect CaretRectForOffset(std::size_t offset) const;
  // The character boundary nearest the point (bounds' space).
  virtual std::size_t OffsetClosestToPoint(Point point) const;
  std::string placeholder;
  bool secure_text_entry = false;
  // What the clipboard may do here (an organisation may turn copying and
  // pasting off): copy and cut take the selection out, paste puts the
  // pasteboard's text in as the user's edit.
  bool copy_allowed = true;
  bool paste_allowed = true;
  bool CanCopy() const { return copy_allowed && !secure_text_entry; }
  bool CanPaste() const { return paste_allowed; }
  // Each false when refused or when there is nothing to take or put.
  bool Copy();
  bool Cut();
  bool Paste();
  bool CanPerformAction(const std::string& action) const override;
  void PerformAction(const std::string& action) override;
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
  TextRange selection_;
};

}  // namespace platform::ui
