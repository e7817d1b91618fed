/*
 * Common ground for modes with a signature button: it builds the toolbar buttons, keeps at most
 * one tool selected and ties that selection to the comment manager's authoring. selected_ holds
 * the button's index, or -1 for none, and toolBarItems reads it to pick each button's look. A tap
 * reaches the subclass through buttonTapped; for signatures the path runs on through inkSignature,
 * the screen's menu and selectSignatureTool to selectTool. A reset notification from the manager
 * can also clear the selection.
 */
#include "app/docscreen/kn_document_mode_signature_support.h"

#include "app/docscreen/kn_signature_sync.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_text_selector.h"
#include "viewer/core/kn_doc_view_manager.h"

namespace app {
namespace {

using folivo::PVCommentManager;
using folivo::PVInkCommentHandler;

constexpr std::int32_t kReflowViewMode = 3;

}  // namespace

// Call once a shared pointer owns the mode, never from a constructor: shared_from_this fails
// there. The top bar exists only after this call.
void KNDocumentModeSignatureSupport::setUp(const std::vector<ToolButton>& buttons, bool signatureEnabled) {
  top_bar_ = std::make_shared<KNStandardTopBarViewController>(
      std::weak_ptr<KNStandardTopBarViewControllerDelegate>(shared_from_this()));
  const std::weak_ptr<KNDocumentModeSignatureSupport> weak = weak_from_this();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // Each button is made twice, plain and selected, into two vectors that stay parallel: index i
    // is the same tool in both. The image "d_sign" gives "d_sign" and "d_signselected".
    for (const bool selected : {false, true}) {
      auto item = std::make_shared<platform::ui::BarButtonItem>();
      const std::string image = std::string(buttons[i].image) + (selected ? "selected" : "");
      item->set_image(pods::imageNamed(image, KNTool::imagesFolder()));
      const std::string label = buttons[i].label();
      // The bar shows the words where the app's image is missing.
      if (item->image().empty()) item->set_title(label);
      item->set_accessibility_label(label);
      item->tag = static_cast<int>(i);
      // Applied to both looks, so a disabled signature stays disabled whichever is shown.
      if (static_cast<std::int64_t>(i) == signature_index_) item->set_enabled(signatureEnabled);
      // The mode owns the item and the item owns this action, so the mode is captured weakly to
      // avoid a cycle.
      item->set_action([weak, i](platform::ui::BarButtonItem& sender) {
        if (const auto mode = weak.lock()) mode->buttonTapped(i, sender);
      });
      (selected ? selected_buttons_ : buttons_).push_back(std::move(item));
    }
  }
  observeResets();
  // Coming back to the foreground syncs again, as enterMode does, since the mode may stay open
  // meanwhile.
  active_observation_ =
      platform::dispatch::NotificationCenter::Default().AddObserver<KNDocumentModeSignatureSupport>(
          shared_from_this(), platform::ui::kDidBecomeActiveNotification, nullptr, nullptr,
          [](KNDocumentModeSignatureSupport& mode, const platform::dispatch::Notification&) {
            mode.performOpportunisticSignatureSync();
          });
}

// All three permissions are needed; one refusal, or no manager, disables the signature.
bool KNDocumentModeSignatureSupport::signatureEnabled(folivo::KNDocViewManager* manager) {
  return manager && manager->IsOperationPermitted(0, 2, true) &&
         manager->IsOperationPermitted(1, 1, true) && manager->IsOperationPermitted(2, 1, true);
}

void KNDocumentModeSignatureSupport::enterMode() { performOpportunisticSignatureSync(); }

void KNDocumentModeSignatureSupport::performOpportunisticSignatureSync() {
  if (!screen_) return;
  // A screen may have no sync object; then nothing is synced.
  if (const std::shared_ptr<KNSignatureSync> sync = screen_->signatureSync())
    sync->performOpportunisticSync();
}

void KNDocumentModeSignatureSupport::observeResets() {
  PVCommentManager* manager = screen_ ? screen_->commentManager() : nullptr;
  reset_observation_ = platform::dispatch::NotificationCenter::Default().AddObserver<KNDocumentModeSignatureSupport>(
      shared_from_this(), folivo::PVCommentManagerNotifications::notificationResetActiveTool, manager, nullptr,
      [](KNDocumentModeSignatureSupport& mode, const platform::dispatch::Notification&) {
        // The manager is asked for anew, as the screen may have lost it since the observer was
        // added.
        PVCommentManager* comments = mode.screen_ ? mode.screen_->commentManager() : nullptr;
        if (!comments) return;
        // Freehand ink is the freehand mode's to end.
        if (comments->getAuthoringType() == folivo::kPVToolInk &&
            comments->getInkHandler().getAuthoringState() == PVInkCommentHandler::kFreehand)
          return;
        // Deselecting does not redraw the toolbar, so the reload has to follow or the button would
        // keep its selected look.
        mode.deselectSelectedTool();
        mode.screen_->reloadToolbars();
      });
}

// Returns nothing when the mode may be entered. Code 2 carries a title and a text for the caller
// to show; code 1 carries none, because the alert has been shown here. The writable check is last,
// so a read-only attachment gets code 2 and no alert.
std::optional<KNModeRefusal> KNDocumentModeSignatureSupport::checkDocument(KNCommentingModeScreen& screen,
                                                                           const KNTool& tool, bool refuseReflow) {
  if (screen.fileIsAttachment())
    return KNModeRefusal{2, KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(), KNString::IDS_CANNOT_MODIFY_ATTACHMENT()};
  if (refuseReflow && screen.viewMode() == kReflowViewMode)
    return KNModeRefusal{2, KNString::IDS_TOOL_REFLOW_ERROR_TITLE(), KNString::IDS_COMMENTING_REFLOW_ERROR_DESC()};
  PVCommentManager* manager = screen.commentManager();
  // A missing manager counts as having no right to comment.
  if (!manager || !manager->canEnterCommentAuthoring())
    return KNModeRefusal{2, KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(),
                         KNString::IDS_DOC_PERMISSIONS_COMMENTS_DIALOG_STR()};
  if (!screen.fileIsWritable()) {
    screen.showReadOnlyAlertForTool(tool);
    return KNModeRefusal{1, {}, {}};
  }
  return std::nullopt;
}

void KNDocumentModeSignatureSupport::showCannotEnterModeReason() {
  if (PVCommentManager* manager = screen_ ? screen_->commentManager() : nullptr) manager->enterCommentAuthoring();
}

// True only if the tool is on at the end; false covers a missing screen, a tool toggled off and a
// refused start. The old tool is ended before the new one is tried, so a refusal leaves no tool
// selected.
bool KNDocumentModeSignatureSupport::selectTool(std::int32_t type, std::int64_t index,
                                                const std::function<void()>& success) {
  if (!screen_) return false;
  // Must be read before deselecting, which sets selected_ to -1. With button 0 on and tapped
  // again, previous is 0 and equals index, so the tool stays off.
  const std::int64_t previous = selected_;
  deselectSelectedTool();
  // The selected button tapped again turns its tool off.
  if (index == previous) {
    screen_->reloadToolbars();
    return false;
  }
  PVCommentManager* manager = screen_->commentManager();
  if (!manager || !manager->beginAuthoring(type)) return false;
  // The signature tool never draws freehand ink: its state is taken only
  // once authoring has begun, and given back when refused.
  if (index == signature_index_ &&
      !manager->getInkHandler().setAuthoringActive(PVInkCommentHandler::kSignature)) {
    manager->endAuthoring();
    return false;
  }
  // Markup tools work on selected text, so the selector changes mode with them;
  // deselectSelectedTool sets the text mode back.
  if (folivo::isTextMarkupTool(type))
    if (folivo::PVTextSelector* selector = screen_->textSelector())
      selector->setSelectionMode(folivo::PVTextSelector::kMarkupMode);
  // Set before the reload, because toolBarItems chooses the selected look from it.
  selected_ = index;
  screen_->reloadToolbars();
  // Runs when the tool is already on and the toolbar updated, but before other observers hear of
  // the selection.
  if (success) success();
  platform::dispatch::NotificationCenter::Default().Post(
      folivo::PVCommentManagerNotifications::notificationCommentToolSelected);
  return true;
}

// Clears the index first, so the selection is gone even without a manager. Reloading the toolbars
// is left to the callers.
void KNDocumentModeSignatureSupport::deselectSelectedTool() {
  selected_ = -1;
  PVCommentManager* manager = screen_ ? screen_->commentManager() : nullptr;
  if (!manager) return;
  // What to end is read from the manager and not from selected_, so authoring is wound down by its
  // actual type.
  const std::int32_t type = manager->getAuthoringType();
  if (folivo::isTextMarkupTool(type)) {
    if (folivo::PVTextSelector* selector = screen_->textSelector())
      selector->setSelectionMode(folivo::PVTextSelector::kTextMode);
    manager->endAuthoring();
  } else if (type == folivo::kPVToolStickyNote || type == folivo::kPVToolFreeText) {
    manager->endAuthoring();
  } else if (type == folivo::kPVToolInk) {
    // A freehand state is the freehand mode's.
    PVInkCommentHandler& ink = manager->getInkHandler();
    // The signature state is given back before authoring ends, the reverse of the order in
    // selectTool.
    if (ink.getAuthoringState() == PVInkCommentHandler::kSignature) ink.setAuthoringActive(PVInkCommentHandler::kIdle);
    manager->endAuthoring();
  }
}

// The action runs only with the signature tool on: at once if it already is, otherwise as
// selectTool's success step. If authoring is refused, the action is dropped.
void KNDocumentModeSignatureSupport::selectSignatureTool(const std::function<void()>& action) {
  // Chosen while the signature tool is on: the action runs and the tool
  // stays on (a second selection would only turn it off).
  if (selected_ == signature_index_) {
    if (action) action();
    return;
  }
  selectTool(folivo::kPVToolInk, signature_index_, action);
}

void KNDocumentModeSignatureSupport::inkSignature(platform::ui::BarButtonItem& sender) {
  if (!screen_) return;
  // The menu points at the button tapped, in either look.
  std::shared_ptr<platform::ui::BarButtonItem> button;
  // The sender is a plain reference, but the menu and the later callbacks need shared ownership,
  // so its owner is looked up by address.
  for (const auto* looks : {&buttons_, &selected_buttons_})
    for (const auto& item : *looks)
      if (item.get() == &sender) button = item;
  // An item that is not one of this mode's buttons opens no menu.
  if (!button) return;
  const std::weak_ptr<KNDocumentModeSignatureSupport> weak = weak_from_this();
  const std::weak_ptr<platform::ui::BarButtonItem> weakSender = button;
  // The answer arrives through a callback, by which time the mode, the button or the screen may be
  // gone. Hence the weak pointers and the checks inside.
  screen_->hasSignature([weak, weakSender](bool hasSaved) {
    const auto mode = weak.lock();
    const auto from = weakSender.lock();
    if (!mode || !from || !mode->screen_) return;
    // Create and place share one shape: the screen's next step is passed on as the action, so it
    // does not open when the tool cannot be turned on.
    const auto create = [weak] {
      if (const auto m = weak.lock())
        m->selectSignatureTool([weak] {
          if (const auto again = weak.lock()) again->screen_->enterCreateSignatureMode();
        });
    };
    const auto place = [weak] {
      if (const auto m = weak.lock())
        m->selectSignatureTool([weak] {
          if (const auto again = weak.lock()) again->screen_->enterPlaceSignatureMode();
        });
    };
    const auto remove = [weak, weakSender] {
      const auto m = weak.lock();
      if (!m) return;
      // The tool goes off before the signature it would place is deleted.
      m->deselectSelectedTool();
      m->screen_->resetSignatureColorToDefault();
      m->screen_->deleteSignature();
      // Starts over from the question whether a signature is saved, so the menu opens again with
      // the state after the deletion.
      if (const auto again = weakSender.lock()) m->inkSignature(*again);
    };
    mode->screen_->presentSignatureMenu(from, hasSaved, create, place, remove);
  });
}

// One flexible space comes first and one after each button, so n buttons give 2n + 1 items: 1
// gives 3. The list is built afresh on each call, so a change of selection shows only after the
// screen reloads its toolbars.
std::vector<std::shared_ptr<platform::ui::BarButtonItem>> KNDocumentModeSignatureSupport::toolBarItems() const {
  using platform::ui::BarButtonItem;
  std::vector<std::shared_ptr<BarButtonItem>> items;
  items.push_back(BarButtonItem::System(BarButtonItem::SystemItem::kFlexibleSpace));
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    // With selected_ at -1 no index matches and all buttons keep the plain look.
    items.push_back(static_cast<std::int64_t>(i) == selected_ ? selected_buttons_[i] : buttons_[i]);
    items.push_back(BarButtonItem::System(BarButtonItem::SystemItem::kFlexibleSpace));
  }
  return items;
}

// Needs setUp to have run, as does updateTopBarState: both use top_bar_ without a check.
std::shared_ptr<platform::ui::View> KNDocumentModeSignatureSupport::topBarView() { return top_bar_->shared_view(); }

void KNDocumentModeSignatureSupport::updateTopBarState() { top_bar_->updateState(); }

void KNDocumentModeSignatureSupport::topBarTools(platform::ui::View*) {
  if (screen_) screen_->showToolsMenu();
}
void KNDocumentModeSignatureSupport::topBarBack(platform::ui::View* sender) {
  if (screen_) screen_->back(sender);
}
void KNDocumentModeSignatureSupport::topBarUndo(platform::ui::View* sender) {
  if (screen_) screen_->undo(sender);
}

}  // namespace app
