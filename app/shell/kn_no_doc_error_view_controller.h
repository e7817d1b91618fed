// The page a tool shows when it has nothing to work on: the tool's top
// bar (the switcher, and back to the home tool), the tool's picture
// tinted in its colour on a light grey page, and under it a centred text:
// a bold heading and the instruction, in which the home tool's name may
// be a link, and under it a button for each thing the tool may be used on
// from here. The frame composes the text and the choices and decides what
// the link does; without that answer the link opens nothing. The text is as high as it
// needs at its width, never higher than the page. It stands for the tool
// as a primary screen, so the switcher marks that tool while it shows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace app {

// The page's text: heading and instruction, and where in the whole text
// (heading, blank line, instruction) the link lies, if anywhere; then what
// the tool may be used on from here (a button each, under the text).
struct KNNoDocErrorMessage {
  std::string heading;
  std::string instruction;
  std::string text;
  std::size_t link_location = 0;
  std::size_t link_length = 0;
  std::string link_url;
  struct Choice {
    std::string title;
    std::function<void()> action;
  };
  std::vector<Choice> choices;
};

struct KNNoDocErrorViewControllerConstants {
  static platform::ui::Color viewBackgroundColor();
  static platform::ui::Color textViewFontColor();
};

class KNNoDocErrorViewController : public platform::ui::ViewController,
                                   public KNToolPrimaryControllerProtocol,
                                   public KNStandardTopBarViewControllerDelegate {
 public:
  // Asked with the link's address when it is tapped; true lets the page
  // open the address itself.
  using ShouldInteractWithURL = std::function<bool(const std::string& url)>;
  static std::shared_ptr<KNNoDocErrorViewController> controllerWithTool(const KNTool& tool,
                                                                        KNNoDocErrorMessage message,
                                                                        ShouldInteractWithURL block);
  KNNoDocErrorViewController(const KNTool& tool, KNNoDocErrorMessage message, ShouldInteractWithURL block);
  void LoadView() override;
  // The bar is no child of this screen: it learns of its buttons and the
  // width here.
  void ViewDidAppear(bool animated) override;

  std::shared_ptr<platform::ui::View> topBarView() override { return top_bar_view_; }
  const KNTool& tool() const override { return tool_; }
  const KNNoDocErrorMessage& message() const { return message_; }
  KNStandardTopBarViewController* topBarViewController() const { return top_bar_.get(); }

  // ---- The top bar: the switcher, and back to the home tool.
  bool respondsToTopBarAction(KNTopBarAction action) const override {
    return action == KNTopBarAction::kTools || action == KNTopBarAction::kBack;
  }
  void topBarTools(platform::ui::View* sender) override;
  void topBarBack(platform::ui::View* sender) override;

  // The link block's answer for the address; no block: no.
  bool shouldInteractWithURL(const std::string& url);
  // A tap on the link.
  void tapLink();
  platform::ui::Button* linkButton() const { return link_.get(); }
  // The choices' buttons, in the message's order.
  const std::vector<std::shared_ptr<platform::ui::Button>>& choiceButtons() const { return choice_buttons_; }
  platform::ui::ImageView* imageView() const { return image_.get(); }
  // The text's column: heading, instruction and link.
  platform::ui::View* textView() const { return text_.get(); }
  // The text's height after the last layout.
  double textViewHeight() const { return text_height_; }
  void layoutPage();

 private:
  const KNTool& tool_;
  KNNoDocErrorMessage message_;
  ShouldInteractWithURL block_;
  std::shared_ptr<KNStandardTopBarViewController> top_bar_;
  std::shared_ptr<platform::ui::View> top_bar_view_;
  std::shared_ptr<platform::ui::ImageView> image_;
  std::shared_ptr<platform::ui::View> text_;
  std::shared_ptr<platform::ui::Label> heading_, instruction_;
  std::shared_ptr<platform::ui::Button> link_;
  std::vector<std::shared_ptr<platform::ui::Button>> choice_buttons_;
  double text_height_ = 0;
};

}  // namespace app
