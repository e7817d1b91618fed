// What the document modes with comment tools share (the commenting mode
// and the fill-and-sign form mode): a toolbar of tool buttons in a normal
// and a selected look, one selected at a time in step with the comment
// manager's authoring, each a toggle; the dropping of the selection when
// the comment manager resets its tool (except during freehand ink); the
// signature button's menu, whose create and place choices select the
// signature tool and run their action; the opportunistic signature sync
// as a signing mode is entered and whenever the app becomes active while
// one exists. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/docscreen/kn_commenting_mode_screen.h"
#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "platform/dispatch/observation.h"
#include "platform/ui/bar_button_item.h"

namespace folivo {
class KNDocViewManager;
}

namespace app {

// Why a mode cannot start: code 1 when the user has been told already
// (the read-only alert), 2 when the tool cannot work on what is open; the
// two texts for the alert that says so.
struct KNModeRefusal {
  std::int32_t code = 0;
  std::string description;
  std::string failureReason;
};

class KNDocumentModeSignatureSupport : public KNStandardTopBarViewControllerDelegate,
                                       public std::enable_shared_from_this<KNDocumentModeSignatureSupport> {
 public:
  struct ToolButton {
    const char* image;  // the selected look adds "selected"
    std::string (*label)();
  };

  // The cannot-edit notice of the comment manager.
  void showCannotEnterModeReason();

  // Whether the document's rights allow a signature: adding comments,
  // and filling in and signing form fields.
  static bool signatureEnabled(folivo::KNDocViewManager* manager);
  // The subclasses call it as they are entered: the opportunistic sync.
  void enterMode();
  // The keeper's timed background sync, when the screen has a keeper.
  void performOpportunisticSignatureSync();

  // Selects the tool of the button, or turns it off when it is the
  // selected one; false when nothing was selected. The signature button
  // takes the signature state only once authoring has begun, and a
  // refusal (freehand ink under way) takes the authoring back.
  bool selectTool(std::int32_t type, std::int64_t index, const std::function<void()>& success);
  virtual void deselectSelectedTool();
  // The signature menu from the button (either look).
  void inkSignature(platform::ui::BarButtonItem& sender);
  std::int64_t selectedUIBarButtonItemIndex() const { return selected_; }

  // A flexible space before each button and after the last; the selected
  // one in its selected look.
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> toolBarItems() const;
  const std::vector<std::shared_ptr<platform::ui::BarButtonItem>>& barButtonItems() const { return buttons_; }
  const std::vector<std::shared_ptr<platform::ui::BarButtonItem>>& barButtonItemsSelected() const {
    return selected_buttons_;
  }
  std::shared_ptr<platform::ui::View> topBarView();
  // The top bar shows the buttons and title the mode answers for now.
  void updateTopBarState();

  void topBarTools(platform::ui::View* sender) override;
  void topBarBack(platform::ui::View* sender) override;
  void topBarUndo(platform::ui::View* sender) override;

 protected:
  KNDocumentModeSignatureSupport(KNCommentingModeScreen* screen, std::int64_t signatureIndex)
      : screen_(screen), signature_index_(signatureIndex) {}
  // The top bar, the buttons in both looks and the reset observer; after
  // the mode is owned by a shared pointer.
  void setUp(const std::vector<ToolButton>& buttons, bool signatureEnabled);
  // A tap of the button at the index.
  virtual void buttonTapped(std::size_t index, platform::ui::BarButtonItem& sender) = 0;
  // The entry checks both modes make: an attachment, the right to comment,
  // a read-only file (whose alert is shown here, for the tool).
  static std::optional<KNModeRefusal> checkDocument(KNCommentingModeScreen& screen, const KNTool& tool,
                                                    bool refuseReflow);

  KNCommentingModeScreen* screen_;
  std::int64_t selected_ = -1;

 private:
  void observeResets();
  // The signature tool on with the action: the action at once when the
  // tool is on already.
  void selectSignatureTool(const std::function<void()>& action);

  std::int64_t signature_index_;
  std::shared_ptr<KNStandardTopBarViewController> top_bar_;
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> buttons_;
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> selected_buttons_;
  platform::dispatch::Observation reset_observation_;
  platform::dispatch::Observation active_observation_;
};

}  // namespace app
