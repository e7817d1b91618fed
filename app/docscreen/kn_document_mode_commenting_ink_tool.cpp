/*
 * Swaps the top bar for one with four buttons and drives a freehand drawing through the comment
 * manager's ink handler. Make builds the bar and then listens for the ink view's undo and redo
 * notices, which alone enable those two buttons once drawing has begun. enterMode starts
 * authoring; cancel and save each finish the drawing, end authoring and then call the stored
 * function that brings the previous mode back. The manager is looked up through screen_ on each
 * use, so a missing screen or manager skips the ink work but not the return.
 */
#include "app/docscreen/kn_document_mode_commenting_ink_tool.h"

#include "app/docscreen/kn_instruction_toast.h"

#include <algorithm>
#include <vector>

#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/notification_center.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/core/viewer_assert.h"

namespace app {
namespace {

using folivo::PVInkCommentHandler;
using folivo::PVInkCommentViewConstants;

// The boolean entry of the ink view's notice; a missing one reads false.
bool NoticeFlag(const platform::dispatch::Notification& notice, const char* key) {
  // Tested first so that the assert speaks only for an entry that is present but cannot be read as
  // a bool; such an entry reads false too.
  if (!notice.user_info.count(key)) return false;
  const bool* flag = notice.Info<bool>(key);
  KN_ASSERT(flag);
  return flag && *flag;
}

// The bar lays its buttons out whenever its size changes: Cancel at the
// leading edge, Save at the trailing one, Undo and Redo side by side in
// the middle.
class InkTopBarView final : public platform::ui::View {
 public:
  std::string DebugName() const override { return "KNDocumentModeCommentingInkToolTopBar"; }
  void LayoutSubviews() override {
    const std::vector<std::shared_ptr<platform::ui::View>>& buttons = subviews();
    // The places below are found by index: Cancel, Undo, Redo, Save, in the order setupTopBar adds
    // them. A layout that runs while the bar is still being filled finds fewer than four and
    // leaves them alone.
    if (buttons.size() != 4) return;
    constexpr double kMinimumWidth = 44, kGap = 8;
    const platform::ui::Rect b = bounds();
    const auto width = [&](const platform::ui::View& v) {
      // A title 20 wide would need 36 with its gaps and is raised to 44; one 40 wide gets 56.
      return std::max(kMinimumWidth, v.SizeThatFits({}).width + 2 * kGap);
    };
    const double cancel = width(*buttons[0]), undo = width(*buttons[1]), redo = width(*buttons[2]),
                 save = width(*buttons[3]);
    buttons[0]->set_frame({0, 0, cancel, b.height()});
    buttons[3]->set_frame({b.width() - save, 0, save, b.height()});
    // Undo and Redo are centred as a pair, but never start left of Cancel's edge. With both 44
    // wide on a 320 bar they start at 116; on a 200 bar with an 80 wide Cancel the centred start
    // would be 56, so 80 is used.
    const double middle = std::max(cancel, (b.width() - undo - redo) / 2);
    buttons[1]->set_frame({middle, 0, undo, b.height()});
    buttons[2]->set_frame({middle + undo, 0, redo, b.height()});
  }
};

}  // namespace

std::shared_ptr<KNDocumentModeCommentingInkTool> KNDocumentModeCommentingInkTool::Make(
    KNCommentingModeScreen* screen, std::function<void()> returnToPreviousMode) {
  std::shared_ptr<KNDocumentModeCommentingInkTool> mode(
      new KNDocumentModeCommentingInkTool(screen, std::move(returnToPreviousMode)));
  // Needs the shared pointer above to exist already, because it calls weak_from_this; in the
  // constructor that would give an empty pointer and dead buttons. The observer is added after it,
  // since its handler uses undo_ and redo_.
  mode->setupTopBar();
  mode->undo_state_ = platform::dispatch::NotificationCenter::Default().AddObserver<KNDocumentModeCommentingInkTool>(
      mode, PVInkCommentViewConstants::undoRedoStateChanged, nullptr, nullptr,
      [](KNDocumentModeCommentingInkTool& self, const platform::dispatch::Notification& notice) {
        if (!self.screen_) return;
        KN_ASSERT(self.screen_->commentManager());
        self.undo_->set_enabled(NoticeFlag(notice, PVInkCommentViewConstants::undoEnabledKey));
        self.redo_->set_enabled(NoticeFlag(notice, PVInkCommentViewConstants::redoEnabledKey));
      });
  return mode;
}

void KNDocumentModeCommentingInkTool::setupTopBar() {
  top_bar_ = std::make_shared<InkTopBarView>();
  top_bar_->set_accessibility_label(KNString::IDS_FREEHAND_ACCESSIBILITY_LABEL());
  // The mode owns the buttons and the buttons own their actions, so a strong pointer in an action
  // would form a cycle and keep the mode alive for good.
  const std::weak_ptr<KNDocumentModeCommentingInkTool> weak = weak_from_this();
  const auto make = [&](void (KNDocumentModeCommentingInkTool::*action)()) {
    auto button = std::make_shared<platform::ui::Button>();
    button->AddAction(platform::ui::ControlEvent::kTouchUpInside, [weak, action](platform::ui::Control&) {
      // The locked pointer holds the mode until the action returns, which matters for cancel and
      // save: they switch modes, and that may drop the last other owner.
      if (const auto self = weak.lock()) ((*self).*action)();
    });
    top_bar_->AddSubview(button);
    return button;
  };
  // These four calls also fix the order of the subviews, which the bar's layout relies on.
  cancel_ = make(&KNDocumentModeCommentingInkTool::cancel);
  undo_ = make(&KNDocumentModeCommentingInkTool::undo);
  redo_ = make(&KNDocumentModeCommentingInkTool::redo);
  save_ = make(&KNDocumentModeCommentingInkTool::save);
  cancel_->SetTitle(KNString::IDS_FIND_CANCEL_STR());
  save_->SetTitle(KNString::IDS_SAVE_STR());
  for (const auto& [button, image, label] :
       {std::tuple{undo_, "d_undo", KNString::IDS_UNDO_STR()}, std::tuple{redo_, "d_redo", KNString::IDS_REDO_STR()}}) {
    const platform::ui::Image picture = pods::imageNamed(image, KNTool::imagesFolder());
    // The title stands in only when the image cannot be found. The accessibility label is set in
    // either case, as a picture has no text to read out.
    if (picture.empty()) button->SetTitle(label);
    button->SetImage(picture.WithRenderingMode(platform::ui::ImageRenderingMode::kAlwaysTemplate));
    button->SetTitleColor(PKNAppDelegateConstants::buttonIconColor());
    button->set_accessibility_label(label);
  }
}

void KNDocumentModeCommentingInkTool::enterMode() {
  if (!screen_) return;
  // Done before authoring is tried, so the switcher is shut even if one of the returns below is
  // taken; exitMode opens it again.
  screen_->preventToolSwitcher(true);
  folivo::PVCommentManager* manager = screen_->commentManager();
  KN_ASSERT(manager);
  if (!manager || !manager->beginAuthoring(folivo::kPVToolInk)) return;
  PVInkCommentHandler& ink = manager->getInkHandler();
  if (!ink.setAuthoringActive(PVInkCommentHandler::kFreehand)) return;
  // A new drawing has no stroke to undo or redo. From here on the ink view's notices decide.
  undo_->set_enabled(false);
  redo_->set_enabled(false);
  platform::dispatch::NotificationCenter::Default().Post(
      folivo::PVCommentManagerNotifications::notificationCommentToolSelected);
  showToastWithInstruction(KNString::IDS_PENCILTOOL_INSTRUCTION(), pencilInstructionCountKey);
  // The ink view lies over the page the user draws on first (the gesture
  // handler lays it there).
}

// Ends no authoring: cancel and save have done that before they switch modes.
void KNDocumentModeCommentingInkTool::exitMode() {
  if (screen_) screen_->preventToolSwitcher(false);
}

void KNDocumentModeCommentingInkTool::cancel() {
  if (folivo::PVCommentManager* manager = screen_ ? screen_->commentManager() : nullptr) {
    // The drawing is dropped while authoring is still on, and the previous mode returns last, when
    // it can start a tool of its own without being refused.
    manager->getInkHandler().cancel();
    manager->endAuthoring();
  }
  returnToPreviousMode();
}

// There is no ink view until the user first draws on a page, so the call may find none and do
// nothing. The button's state is not touched here; it follows the notice.
void KNDocumentModeCommentingInkTool::undo() {
  if (folivo::PVCommentManager* manager = screen_ ? screen_->commentManager() : nullptr)
    if (folivo::PVInkCommentView* view = manager->getInkHandler().getInkView()) view->undoPath();
}

void KNDocumentModeCommentingInkTool::redo() {
  if (folivo::PVCommentManager* manager = screen_ ? screen_->commentManager() : nullptr)
    if (folivo::PVInkCommentView* view = manager->getInkHandler().getInkView()) view->redoPath();
}

void KNDocumentModeCommentingInkTool::save() {
  if (folivo::PVCommentManager* manager = screen_ ? screen_->commentManager() : nullptr) {
    // The strokes have to become a comment before authoring ends, the same order as in cancel.
    manager->getInkHandler().commit();
    manager->endAuthoring();
  }
  returnToPreviousMode();
}

void KNDocumentModeCommentingInkTool::returnToPreviousMode() {
  // Calling an empty std::function would throw, so a mode made without a way back simply stays.
  if (return_) return_();
}

void KNDocumentModeCommentingInkTool::showToastWithInstruction(const std::string& instruction, const char* prefKey) {
  if (screen_) showInstructionToast(*screen_, instruction, prefKey, showToastCount);
}

const KNTool& KNDocumentModeCommentingInkTool::tool() const { return KNTool::comment(); }

}  // namespace app
