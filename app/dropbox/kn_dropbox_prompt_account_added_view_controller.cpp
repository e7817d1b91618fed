/*
 * Shows a card that confirms a linked account and makes sure the caller's completion runs whether
 * or not the card can be shown. With a screen to present over, the completion travels into the
 * controller and is released by close, after the card has gone; without one it is posted to the
 * main loop. The card's parts are built once, when the view loads, and stacked by the base class's
 * column.
 */
#include "app/dropbox/kn_dropbox_prompt_account_added_view_controller.h"

#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace app {

namespace ui = platform::ui;

void KNDropboxPromptAccountAddedViewController::displayAccountLinkedPromptWithCompletion(
    std::function<void()> completion) {
  // Nothing to present over: the link is announced all the same.
  if (!pods::frontmostParentForPresentingViewController()) {
    // Posted rather than called, so in this case too the completion runs after this function has
    // returned. An empty completion is skipped.
    if (completion) platform::dispatch::MainLoop::Main().Post(std::move(completion), "dropbox account linked");
    return;
  }
  pods::frontmostPresentViewController(std::make_shared<KNDropboxPromptAccountAddedViewController>(std::move(completion)),
                                       false, __FILE__, __LINE__, true);
}

void KNDropboxPromptAccountAddedViewController::ViewDidLoad() {
  // The card's window is named by its title.
  set_title(KNString::IDS_DROPBOX_PROMPT_ACCOUNT_CONNECT_TITLE());
  // The mark keeps its own colour, not the tint.
  checkmark_ = std::make_shared<DrawnMarkView>(DrawnMarkView::Mark::kCheck, pods::colorFromHexRGB(0x2D9D4A));
  // The mark only repeats what the title says, so assistive technology passes over it.
  checkmark_->set_is_accessibility_element(false);
  title_ = makeLabel(KNString::IDS_DROPBOX_PROMPT_ACCOUNT_CONNECT_TITLE(), 20, true);
  message_ = makeLabel(KNString::IDS_DROPBOX_PROMPT_ACCOUNT_CONNECT_MESSAGE(), 15, false);
  message_->set_text_color(pods::colorFromHexRGB(0x555555));
  ok_ = makeFilledButton(KNString::IDS_OK_STR());
  ok_->set_accessibility_identifier("DropboxAccountAddedOK");
  // The parts have different types, and a braced list needs a single one, hence the casts to View.
  for (const auto& part : {std::static_pointer_cast<ui::View>(checkmark_), std::static_pointer_cast<ui::View>(title_),
                           std::static_pointer_cast<ui::View>(message_), std::static_pointer_cast<ui::View>(ok_)})
    view()->AddSubview(part);
  // Margins, gaps and fixed heights come to 192 points; the two texts add their own. A title 24
  // high and a message 36 high give a card of 252.
  setColumn({{checkmark_, 12, 56, 56},
             {title_, 8},
             {message_, 24},
             {ok_, 0, 44, std::max(ok_->IntrinsicContentSize().width, 200.0)}});
  // Must follow setColumn: with an empty column the height would be the two margins alone, 48
  // points.
  set_preferred_content_size({kWidth, cardHeight()});
  ok_->AddAction(ui::ControlEvent::kTouchUpInside,
                 std::static_pointer_cast<KNDropboxPromptAccountAddedViewController>(shared_from_this()),
                 std::function<void(KNDropboxPromptAccountAddedViewController&, ui::Control&)>(
                     [](KNDropboxPromptAccountAddedViewController& self, ui::Control&) { self.close(); }));
}

void KNDropboxPromptAccountAddedViewController::close() {
  // The completion is moved out and the member cleared before the dismissal, so a second tap while
  // the card is going down passes an empty function and the link is announced once. The explicit
  // null is needed because a moved-from function has no specified content.
  std::function<void()> completion = std::move(completion_);
  completion_ = nullptr;
  Dismiss(true, std::move(completion));
}

}  // namespace app
