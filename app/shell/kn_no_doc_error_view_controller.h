// The page a tool shows when it has nothing to work on: the tool's
// picture, a bold heading and the instruction under it, in which the home
// tool's name may be a link back to the file browser. It stands for the
// tool as a primary screen, so the switcher marks that tool while it
// shows. A plain page of labels until the account and service screens
// bring their own.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/tools/kn_tool.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace app {

// The page's text: heading and instruction, and where in the whole text
// (heading, blank line, instruction) the link lies, if anywhere.
struct KNNoDocErrorMessage {
  std::string heading;
  std::string instruction;
  std::string text;
  std::size_t link_location = 0;
  std::size_t link_length = 0;
  std::string link_url;
};

class KNNoDocErrorViewController : public platform::ui::ViewController, public KNToolPrimaryControllerProtocol {
 public:
  // Asked with the link's address when it is tapped; true lets the page
  // open the address itself.
  using ShouldInteractWithURL = std::function<bool(const std::string& url)>;
  static std::shared_ptr<KNNoDocErrorViewController> controllerWithTool(const KNTool& tool,
                                                                        KNNoDocErrorMessage message,
                                                                        ShouldInteractWithURL block);
  KNNoDocErrorViewController(const KNTool& tool, KNNoDocErrorMessage message, ShouldInteractWithURL block);
  void LoadView() override;

  std::shared_ptr<platform::ui::View> topBarView() override { return nullptr; }
  const KNTool& tool() const override { return tool_; }
  const KNNoDocErrorMessage& message() const { return message_; }
  // A tap on the link.
  void tapLink();
  platform::ui::Button* linkButton() const { return link_.get(); }

 private:
  const KNTool& tool_;
  KNNoDocErrorMessage message_;
  ShouldInteractWithURL block_;
  std::shared_ptr<platform::ui::Button> link_;
};

}  // namespace app
