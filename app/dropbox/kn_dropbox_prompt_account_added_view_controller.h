// The prompt that confirms a newly linked Dropbox account: a check mark, a
// title, a message and OK, which takes the card down and then runs the
// completion it was made with (the link's announcement).
#pragma once

#include <functional>
#include <memory>

#include "app/browser/drawn_mark_view.h"
#include "app/dropbox/kn_dropbox_prompt_card.h"

namespace app {

class KNDropboxPromptAccountAddedViewController : public KNDropboxPromptCard {
 public:
  explicit KNDropboxPromptAccountAddedViewController(std::function<void()> completion)
      : completion_(std::move(completion)) {}
  // Presents a new prompt over the frontmost screen; without a window to
  // present in, the completion runs at once.
  static void displayAccountLinkedPromptWithCompletion(std::function<void()> completion);

  void ViewDidLoad() override;
  // OK: the card goes, then the completion runs.
  void close();

  DrawnMarkView& checkmarkImageView() const { return *checkmark_; }
  platform::ui::Label& titleLabel() const { return *title_; }
  platform::ui::Label& messageLabel() const { return *message_; }
  pods::BBRectangleButton& okButton() const { return *ok_; }

 private:
  std::function<void()> completion_;
  std::shared_ptr<DrawnMarkView> checkmark_;
  std::shared_ptr<platform::ui::Label> title_, message_;
  std::shared_ptr<pods::BBRectangleButton> ok_;
};

}  // namespace app
