#include "app/docscreen/kn_document_mode_commenting.h"

#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "platform/dispatch/notification_center.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_text_selector.h"

namespace app {
namespace {

using folivo::PVCommentManager;
using folivo::PVInkCommentHandler;

struct ToolButton {
  const char* image;
  std::string (*label)();
};

// The seven buttons in toolbar order.
const ToolButton kButtons[] = {
    {"d_note", &KNString::IDS_STICKYNOTE_ACCESSIBILITY_LABEL},
    {"d_highlight", &KNString::IDS_HIGHLIGHT_ACCESSIBILITY_LABEL},
    {"d_strikeout", &KNString::IDS_STRIKEOUT_ACCESSIBILITY_LABEL},
    {"d_underline", &KNString::IDS_UNDERLINE_ACCESSIBILITY_LABEL},
    {"d_addtext", &KNString::IDS_ADDTEXT_ACCESSIBILITY_LABEL},
    {"d_freehand", &KNString::IDS_FREEHAND_ACCESSIBILITY_LABEL},
    {"d_sign", &KNString::IDS_SIGNATURE_ACCESSIBILITY_LABEL},
};

constexpr std::int32_t kReflowViewMode = 3;

}  // namespace

std::shared_ptr<KNDocumentModeCommenting> KNDocumentModeCommenting::Make(KNCommentingModeScreen* screen,
                                                                         bool showingDoneButton,
                                                                         bool signatureEnabled) {
  std::shared_ptr<KNDocumentModeCommenting> mode(new KNDocumentModeCommenting(screen, showingDoneButton));
  mode->top_bar_ = std::make_shared<KNStandardTopBarViewController>(
      std::weak_ptr<KNStandardTopBarViewControllerDelegate>(mode));
  mode->makeButtons(signatureEnabled);
  mode->observeResets();
  return mode;
}

KNDocumentModeCommenting::KNDocumentModeCommenting(KNCommentingModeScreen* screen, bool showingDoneButton)
    : screen_(screen), showing_done_button_(showingDoneButton) {}

void KNDocumentModeCommenting::makeButtons(bool signatureEnabled) {
  const std::weak_ptr<KNDocumentModeCommenting> weak = weak_from_this();
  for (std::size_t i = 0; i < std::size(kButtons); ++i) {
    for (const bool selected : {false, true}) {
      auto item = std::make_shared<platform::ui::BarButtonItem>();
      const std::string image = std::string(kButtons[i].image) + (selected ? "selected" : "");
      item->set_image(pods::imageNamed(image, KNTool::imagesFolder()));
      const std::string label = kButtons[i].label();
      // The bar shows the words where the app's image is missing.
      if (item->image().empty()) item->set_title(label);
      item->set_accessibility_label(label);
      item->tag = static_cast<int>(i);
      if (i == static_cast<std::size_t>(kSignatureIndex)) item->set_enabled(signatureEnabled);
      item->set_action([weak, i](platform::ui::BarButtonItem& sender) {
        const auto mode = weak.lock();
        if (!mode) return;
        switch (i) {
          case 0: mode->stickyNote(); break;
          case 1: mode->highlight(); break;
          case 2: mode->strikeout(); break;
          case 3: mode->underline(); break;
          case 4: mode->freeText(); break;
          case 5: mode->ink(); break;
          default: mode->inkSignature(sender); break;
        }
      });
      (selected ? selected_buttons_ : buttons_).push_back(std::move(item));
    }
  }
}

void KNDocumentModeCommenting::observeResets() {
  PVCommentManager* manager = screen_ ? screen_->commentManager() : nullptr;
  reset_observation_ = platform::dispatch::NotificationCenter::Default().AddObserver<KNDocumentModeCommenting>(
      shared_from_this(), folivo::PVCommentManagerNotifications::notificationResetActiveTool, manager, nullptr,
      [](KNDocumentModeCommenting& mode, const platform::dispatch::Notification&) {
        PVCommentManager* comments = mode.screen_ ? mode.screen_->commentManager() : nullptr;
        if (!comments) return;
        // Freehand ink is the freehand mode's to end.
        if (comments->getAuthoringType() == folivo::kPVToolInk &&
            comments->getInkHandler().getAuthoringState() == PVInkCommentHandler::kFreehand)
          return;
        mode.deselectSelectedTool();
        mode.screen_->reloadToolbars();
      });
}

std::optional<KNModeRefusal> KNDocumentModeCommenting::canEnterMode(KNCommentingModeScreen& screen) {
  if (screen.fileIsAttachment())
    return KNModeRefusal{2, KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(), KNString::IDS_CANNOT_MODIFY_ATTACHMENT()};
  if (screen.viewMode() == kReflowViewMode)
    return KNModeRefusal{2, KNString::IDS_TOOL_REFLOW_ERROR_TITLE(), KNString::IDS_COMMENTING_REFLOW_ERROR_DESC()};
  PVCommentManager* manager = screen.commentManager();
  if (!manager || !manager->canEnterCommentAuthoring())
    return KNModeRefusal{2, KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(),
                         KNString::IDS_DOC_PERMISSIONS_COMMENTS_DIALOG_STR()};
  if (!screen.fileIsWritable()) {
    screen.showReadOnlyAlertForTool(KNTool::comment());
    return KNModeRefusal{1, {}, {}};
  }
  return std::nullopt;
}

void KNDocumentModeCommenting::showCannotEnterModeReason() {
  if (PVCommentManager* manager = screen_ ? screen_->commentManager() : nullptr) manager->enterCommentAuthoring();
}

void KNDocumentModeCommenting::enterMode() {
  if (!screen_) return;
  platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
  if (!defaults.BoolForKey(alreadyShownTwoFingerAnimationKey)) {
    screen_->presentTwoFingerHint();
    defaults.SetBool(alreadyShownTwoFingerAnimationKey, true);
    for (const char* key : {highlightInstructionCountPrefKey, strikeOutInstructionCountPrefKey,
                            underlineInstructionCountPrefKey})
      defaults.SetInteger(key, 0);
  }
  if (showing_done_button_) screen_->preventToolSwitcher(true);
  screen_->setCommentHandlersEnabled(true);
}

void KNDocumentModeCommenting::exitMode() {
  deselectSelectedTool();
  if (!screen_) return;
  screen_->setCommentHandlersEnabled(false);
  if (showing_done_button_) screen_->preventToolSwitcher(false);
}

void KNDocumentModeCommenting::stickyNote() {
  const std::string text = KNString::IDS_ADDSTICKYNOTE_INSTRUCTION();
  selectTool(folivo::kPVToolStickyNote, 0, &text, stickyNoteInstructionCountPrefKey, nullptr);
}
void KNDocumentModeCommenting::highlight() {
  const std::string text = KNString::IDS_HIGHLIGHT_INSTRUCTION();
  selectTool(folivo::kPVToolHighlight, 1, &text, highlightInstructionCountPrefKey, nullptr);
}
void KNDocumentModeCommenting::strikeout() {
  const std::string text = KNString::IDS_STRIKEOUT_INSTRUCTION();
  selectTool(folivo::kPVToolStrikeOut, 2, &text, strikeOutInstructionCountPrefKey, nullptr);
}
void KNDocumentModeCommenting::underline() {
  const std::string text = KNString::IDS_UNDERLINE_INSTRUCTION();
  selectTool(folivo::kPVToolUnderline, 3, &text, underlineInstructionCountPrefKey, nullptr);
}
void KNDocumentModeCommenting::freeText() {
  const std::string text = KNString::IDS_ADDTEXTTOOL_INSTRUCTION();
  selectTool(folivo::kPVToolFreeText, 4, &text, freeTextInstructionCountPrefKey, nullptr);
}

void KNDocumentModeCommenting::ink() {
  deselectSelectedTool();
  if (screen_) screen_->enterFreehandInkMode();
}

void KNDocumentModeCommenting::selectTool(std::int32_t type, std::int64_t index, const std::string* instructions,
                                          const char* prefKey, const std::function<void()>& success) {
  if (!screen_) return;
  const std::int64_t previous = selected_;
  deselectSelectedTool();
  // The selected button tapped again turns its tool off.
  if (index == previous) {
    screen_->reloadToolbars();
    return;
  }
  PVCommentManager* manager = screen_->commentManager();
  if (!manager || !manager->beginAuthoring(type)) return;
  // The signature state is taken only once authoring has begun, and a
  // refusal (freehand ink under way) takes the authoring back: the
  // signature tool never draws freehand ink.
  if (index == kSignatureIndex && !manager->getInkHandler().setAuthoringActive(PVInkCommentHandler::kSignature)) {
    manager->endAuthoring();
    return;
  }
  if (folivo::isTextMarkupTool(type))
    if (folivo::PVTextSelector* selector = screen_->textSelector())
      selector->setSelectionMode(folivo::PVTextSelector::kMarkupMode);
  selected_ = index;
  screen_->reloadToolbars();
  if (success) success();
  platform::dispatch::NotificationCenter::Default().Post(
      folivo::PVCommentManagerNotifications::notificationCommentToolSelected);
  if (instructions) showToastWithInstruction(*instructions, prefKey);
}

void KNDocumentModeCommenting::deselectSelectedTool() {
  selected_ = -1;
  if (!screen_) return;
  screen_->dismissToastsOfStyle(kInstructionToastStyle);
  PVCommentManager* manager = screen_->commentManager();
  if (!manager) return;
  const std::int32_t type = manager->getAuthoringType();
  if (folivo::isTextMarkupTool(type)) {
    if (folivo::PVTextSelector* selector = screen_->textSelector())
      selector->setSelectionMode(folivo::PVTextSelector::kTextMode);
    manager->endAuthoring();
  } else if (type == folivo::kPVToolStickyNote || type == folivo::kPVToolFreeText) {
    manager->endAuthoring();
  } else if (type == folivo::kPVToolInk) {
    PVInkCommentHandler& ink = manager->getInkHandler();
    if (ink.getAuthoringState() == PVInkCommentHandler::kSignature) ink.setAuthoringActive(PVInkCommentHandler::kIdle);
    manager->endAuthoring();
  }
}

void KNDocumentModeCommenting::showToastWithInstruction(const std::string& instruction, const char* prefKey) {
  if (!screen_) return;
  screen_->announce(instruction);
  if (!prefKey) return;
  platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
  const std::int64_t count = defaults.IntegerForKey(prefKey);
  if (count >= showToastCount) return;
  defaults.SetInteger(prefKey, count + 1);
  screen_->dismissToastsOfStyle(kInstructionToastStyle);
  screen_->showToast(instruction, kInstructionToastStyle);
}

void KNDocumentModeCommenting::selectSignatureTool(const std::function<void()>& action) {
  // Chosen while the signature tool is on: the action runs and the tool
  // stays on (a second selection would only have turned it off).
  if (selected_ == kSignatureIndex) {
    if (action) action();
    return;
  }
  selectTool(folivo::kPVToolInk, kSignatureIndex, nullptr, nullptr, action);
}

void KNDocumentModeCommenting::inkSignature(platform::ui::BarButtonItem& sender) {
  if (!screen_) return;
  // The menu points at the button tapped, in either look.
  std::shared_ptr<platform::ui::BarButtonItem> button;
  for (const auto* looks : {&buttons_, &selected_buttons_})
    for (const auto& item : *looks)
      if (item.get() == &sender) button = item;
  if (!button) return;
  const std::weak_ptr<KNDocumentModeCommenting> weak = weak_from_this();
  const std::weak_ptr<platform::ui::BarButtonItem> weakSender = button;
  screen_->hasSignature([weak, weakSender](bool hasSaved) {
    const auto mode = weak.lock();
    const auto from = weakSender.lock();
    if (!mode || !from || !mode->screen_) return;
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
      const auto button = weakSender.lock();
      if (!m) return;
      m->deselectSelectedTool();
      m->screen_->resetSignatureColorToDefault();
      m->screen_->deleteSignature();
      if (button) m->inkSignature(*button);
    };
    mode->screen_->presentSignatureMenu(*from, hasSaved, create, place, remove);
  });
}

std::vector<std::shared_ptr<platform::ui::BarButtonItem>> KNDocumentModeCommenting::toolBarItems() const {
  using platform::ui::BarButtonItem;
  std::vector<std::shared_ptr<BarButtonItem>> items;
  items.push_back(BarButtonItem::System(BarButtonItem::SystemItem::kFlexibleSpace));
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    items.push_back(static_cast<std::int64_t>(i) == selected_ ? selected_buttons_[i] : buttons_[i]);
    items.push_back(BarButtonItem::System(BarButtonItem::SystemItem::kFlexibleSpace));
  }
  return items;
}

std::shared_ptr<platform::ui::View> KNDocumentModeCommenting::topBarView() { return top_bar_->shared_view(); }

const KNTool& KNDocumentModeCommenting::tool() const { return KNTool::comment(); }

bool KNDocumentModeCommenting::respondsToTopBarAction(KNTopBarAction action) const {
  switch (action) {
    case KNTopBarAction::kDone:
      return showing_done_button_;
    case KNTopBarAction::kTools:
    case KNTopBarAction::kBack:
      return !showing_done_button_;
    case KNTopBarAction::kUndo:
      return true;
    default:
      return false;
  }
}

void KNDocumentModeCommenting::topBarTools(platform::ui::View*) {
  if (screen_) screen_->showToolsMenu();
}
void KNDocumentModeCommenting::topBarBack(platform::ui::View* sender) {
  if (screen_) screen_->back(sender);
}
void KNDocumentModeCommenting::topBarUndo(platform::ui::View* sender) {
  if (screen_) screen_->undo(sender);
}
void KNDocumentModeCommenting::topBarDone(platform::ui::View*) {
  if (screen_) screen_->switchToViewer();
}

}  // namespace app
