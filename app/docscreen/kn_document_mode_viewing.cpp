/*
 * Builds the reading toolbar's buttons once, chooses which of them the open document gets, and
 * moves the bars out of the way and back while the page keeps its place. Make creates the mode and
 * its buttons. enterMode then turns on the form and text handlers and registers a tap on the
 * pages, and exitMode undoes all of that. The screen is held weakly, so the methods that need it
 * lock it first and do little or nothing once it is gone. The tap and the mode point at each other
 * with raw pointers, and whichever ends first clears the other's.
 */
#include "app/docscreen/kn_document_mode_viewing.h"

#include <algorithm>

#include "app/docscreen/pkn_portfolio_view_controller.h"

#include "app/docscreen/kn_doc_view_manager_reader.h"
#include "app/docscreen/pkn_document_mode_menu_view_controller.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/pkn_app_reader.h"
#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/ui/navigation_controller.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "viewer/comments/pv_text_selector.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/forms/kn_static_xfa_handler.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/kn_document_scrubber.h"
#include "viewer/ui/pkn_bookmark_menu.h"
#include "viewer/ui/pkn_doc_view_handler.h"

namespace app {

namespace {

// Created on first use, so a menu can be installed during static initialisation, and never
// deleted, so it can still be read while the program shuts down. An empty function means no menu
// is installed.
KNDocumentShareMenu::Presenter& SharePresenter() {
  static auto* presenter = new KNDocumentShareMenu::Presenter();
  return *presenter;
}

platform::ui::Image ViewingImage(const std::string& name) { return pods::imageNamed(name, KNTool::imagesFolder()); }

}  // namespace

// Replaces whatever was installed before. Installing nullptr empties the function, and the next
// toolBarItems then leaves the share button out.
void KNDocumentShareMenu::install(Presenter presenter) { SharePresenter() = std::move(presenter); }
const KNDocumentShareMenu::Presenter& KNDocumentShareMenu::installed() { return SharePresenter(); }

// Two steps are needed because makeButtons calls shared_from_this, which throws until a shared
// pointer owns the mode. A mode built with the constructor alone has neither a top bar nor
// buttons.
std::shared_ptr<KNDocumentModeViewing> KNDocumentModeViewing::Make(
    const std::shared_ptr<PKNDocumentViewControllerReader>& screen) {
  auto mode = std::make_shared<KNDocumentModeViewing>(screen);
  mode->top_bar_ = std::make_shared<KNStandardTopBarViewController>(
      std::static_pointer_cast<KNStandardTopBarViewControllerDelegate>(mode));
  mode->makeButtons();
  return mode;
}

// The viewing mode's tap on the pages, as the view manager asks it.
class ViewingBarsTap final : public folivo::KNDocViewHandlerProtocol {
 public:
  // The pointer is raw: the mode owns this delegate, so a shared pointer back would keep both
  // alive for good.
  explicit ViewingBarsTap(KNDocumentModeViewing* mode) : mode_(mode) {}
  // Clears the mode's pointer as the handler ends, so that neither exitMode nor the destructor
  // deletes it a second time. Nothing is written when the mode has gone first.
  void handlerWillBeDestroyed() override {
    if (mode_) mode_->tap_handler_ = nullptr;
  }
  std::optional<std::int32_t> gesturePriority() override { return KNDocumentModeViewing::kGesturePriority; }
  // In reflow the tap is not offered here at all, so the bars stay as they are.
  std::optional<bool> isGestureHandlingEnabledForViewMode(folivo::PDFViewMode mode) override {
    return mode != folivo::PDFViewMode::Reflow;
  }
  std::optional<bool> wantsTapGesture(folivo::GestureID, const nqdoc::PageID&, folivo::KNPoint, bool) override {
    return true;
  }
  // A tap that an earlier handler took, such as one that turned the page, is passed over.
  // Otherwise the bars flip and the tap stops here, so no later handler acts on it too.
  std::optional<folivo::GestureResponse> handleTapGesture(folivo::GestureID, const nqdoc::PageID&, folivo::KNPoint,
                                                          bool handled_previously) override {
    if (handled_previously || !mode_) return folivo::GestureResponse::NotHandled;
    mode_->updateBarsWithVisibility(!mode_->barsVisible());
    return folivo::GestureResponse::HandledAndStop;
  }
  // The tap changes views, which belong to the UI thread.
  std::optional<bool> executeTapInUIThread() override { return true; }
  // Called from the mode's destructor. From then on taps answer NotHandled and the handler's end
  // leaves the mode's memory alone.
  void forgetMode() { mode_ = nullptr; }

 private:
  KNDocumentModeViewing* mode_;
};

KNDocumentModeViewing::KNDocumentModeViewing(std::weak_ptr<PKNDocumentViewControllerReader> screen)
    : screen_(std::move(screen)) {}

// The order matters: deleting the handler calls back into the delegate, which must have forgotten
// the mode by then. The cast holds because enterMode stores nothing but a ViewingBarsTap there,
// and deleting a null handler does nothing.
KNDocumentModeViewing::~KNDocumentModeViewing() {
  if (tap_delegate_) static_cast<ViewingBarsTap&>(*tap_delegate_).forgetMode();
  delete tap_handler_;
}

// Takes the numeric value of the view manager's mode. Values outside 1 to 3, including the 4 that
// makeButtons starts with, give the general icon.
const char* KNDocumentModeViewing::iconNameForViewMode(int mode) {
  switch (mode) {
    case 1: return "d_continuous";
    case 2: return "d_singlepage";
    case 3: return "R7_ReadModeReflow";
    default: return "d_viewmodes";
  }
}

// Makes the buttons whether or not the document needs them; toolBarItems picks from them later.
// The actions hold the mode weakly, since the mode owns the buttons and the buttons own their
// actions, and a strong capture would close a cycle.
void KNDocumentModeViewing::makeButtons() {
  const auto self = shared_from_this();
  const auto make = [&](const std::string& identifier, const std::string& image, const std::string& label) {
    auto item = std::make_shared<platform::ui::BarButtonItem>();
    item->set_image(ViewingImage(image));
    // The bar shows the words where the app's image is missing.
    if (item->image().empty()) item->set_title(label);
    item->set_accessibility_label(label);
    // The tag is the button's index in buttons_, taken before it is added. It shifts when sharing
    // is not allowed: bookmarks is then 3 instead of 4, so look buttons up by identifier, not by
    // tag.
    item->tag = static_cast<int>(buttons_.size());
    buttons_.push_back(item);
    identifiers_.push_back(identifier);
  };
  // Stays 4, the general icon, when there is no screen or view manager to ask yet.
  int mode = 4;
  if (const auto screen = screen_.lock())
    if (folivo::KNDocViewManager* manager = screen->docViewManager()) mode = static_cast<int>(manager->getViewMode());
  make(kViewModeButton, iconNameForViewMode(mode), KNString::IDS_VIEWMODE_ACCESSIBILITY_LABEL());
  make(kCommentModeButton, "d_comments", KNString::IDS_COMMENTS_ACCESSIBILITY_LABEL());
  make(kFindButton, "d_find", KNString::IDS_SEARCH_ACCESSIBILITY_LABEL());
  // Without this button the later lookups for share return null, so neither its action nor its
  // toolbar place is set up.
  if (folivo::sharingAllowedByManagedConfiguration()) make(kShareButton, "md_share", KNString::IDS_SHARE_ACCESSIBILITY_LABEL());
  make(kBookmarksButton, "d_bookmarks", KNString::IDS_BOOKMARKS_ACCESSIBILITY_LABEL());
  make(kSecurityLockButton, "md_locked", KNString::IDS_LOCK_ACCESSIBILITY_LABEL());
  make(kAttachmentsButton, "d_attachments", KNString::IDS_ATTACHMENTS_ACCESSIBILITY_LABEL());
  const std::weak_ptr<KNDocumentModeViewing> weak = self;
  if (auto share = buttonWithIdentifier(kShareButton))
    share->set_action([weak](platform::ui::BarButtonItem& item) {
      const auto mode_now = weak.lock();
      const auto screen = mode_now ? mode_now->screen_.lock() : nullptr;
      // The installed menu is tested again at the tap, because it may have been taken away since
      // the toolbar was built, and calling an empty function throws.
      if (screen && screen->canPerformActionThatDeactivatesHandler() && KNDocumentShareMenu::installed())
        KNDocumentShareMenu::installed()(*screen, item);
    });
  // Commenting comes with its own mode, left with Done; a read-only file
  // offers its copy first, and a refusal the user was not told of shows
  // as an alert.
  if (auto comments = buttonWithIdentifier(kCommentModeButton))
    comments->set_action([weak](platform::ui::BarButtonItem&) {
      const auto mode_now = weak.lock();
      const auto screen = mode_now ? mode_now->screen_.lock() : nullptr;
      if (!screen) return;
      std::optional<platform::Error> error;
      // Asked before switching, so a refused tool leaves the viewing mode in place. The reason
      // comes back in error and is handed to tellRefusal.
      if (screen->canChooseTool(KNTool::comment(), &error)) {
        screen->switchToCommentShowingDoneButton(true);
        return;
      }
      PKNDocumentViewControllerReader::tellRefusal(error);
    });
  // The button is captured weakly too: its action is stored inside it, and a strong pointer would
  // make the button keep itself alive.
  if (auto modes = buttonWithIdentifier(kViewModeButton))
    modes->set_action([weak, item = std::weak_ptr<platform::ui::BarButtonItem>(modes)](platform::ui::BarButtonItem&) {
      const auto mode_now = weak.lock();
      const auto screen = mode_now ? mode_now->screen_.lock() : nullptr;
      if (const auto button = item.lock(); button && screen && screen->canPerformActionThatDeactivatesHandler())
        PKNDocumentModeMenuViewController::presentViewControllerFrom(button, screen);
    });
  if (auto find = buttonWithIdentifier(kFindButton))
    find->set_action([weak](platform::ui::BarButtonItem&) {
      const auto mode_now = weak.lock();
      if (const auto screen = mode_now ? mode_now->screen_.lock() : nullptr) screen->enterFindMode();
    });
  if (auto bookmarks = buttonWithIdentifier(kBookmarksButton))
    bookmarks->set_action([weak](platform::ui::BarButtonItem&) {
      const auto mode_now = weak.lock();
      const auto screen = mode_now ? mode_now->screen_.lock() : nullptr;
      if (!screen || !screen->canPerformActionThatDeactivatesHandler()) return;
      // The menu is made on the first tap and reused afterwards, so bookmarkMenu is null until
      // then.
      if (!mode_now->bookmark_menu_) mode_now->bookmark_menu_ = folivo::PKNBookmarkMenu::initWithDocController(*screen);
      mode_now->bookmark_menu_->presentFromBarButtonItem(mode_now->buttonWithIdentifier(kBookmarksButton));
    });
  if (auto attachments = buttonWithIdentifier(kAttachmentsButton))
    attachments->set_action([weak](platform::ui::BarButtonItem&) {
      const auto mode_now = weak.lock();
      const auto screen = mode_now ? mode_now->screen_.lock() : nullptr;
      if (screen && screen->canPerformActionThatDeactivatesHandler())
        PKNPortfolioViewController::showAttachmentsOf(*screen);
    });
  if (auto lock = buttonWithIdentifier(kSecurityLockButton))
    lock->set_action([weak](platform::ui::BarButtonItem& item) {
      const auto mode_now = weak.lock();
      const auto screen = mode_now ? mode_now->screen_.lock() : nullptr;
      if (screen && screen->canPerformActionThatDeactivatesHandler()) screen->presentSecurityPopover(item);
    });
}

// identifiers_ and buttons_ are filled together, so one index serves both. The answer is null for
// a button that was not made, which callers must check.
std::shared_ptr<platform::ui::BarButtonItem> KNDocumentModeViewing::buttonWithIdentifier(
    const std::string& identifier) const {
  for (std::size_t i = 0; i < identifiers_.size(); ++i)
    if (identifiers_[i] == identifier) return buttons_[i];
  return nullptr;
}

// Compares addresses, so only the mode's own objects match. Flexible spaces get the static empty
// string, which exists because a reference is returned.
const std::string& KNDocumentModeViewing::identifierOf(const platform::ui::BarButtonItem& item) const {
  static const std::string none;
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].get() == &item) return identifiers_[i];
  return none;
}

const KNTool& KNDocumentModeViewing::tool() const { return KNTool::viewer(); }

std::optional<std::string> KNDocumentModeViewing::topBarLabelOverride() const {
  const auto screen = screen_.lock();
  return screen ? screen->fileName() : std::nullopt;
}

// Does nothing without a view manager. The widget handler is preferred and the static XFA handler
// is used when there is none. Entering twice without leaving registers no second tap.
void KNDocumentModeViewing::enterMode() {
  const auto screen = screen_.lock();
  folivo::KNDocViewManager* manager = screen ? screen->docViewManager() : nullptr;
  if (!manager) return;
  if (manager->getWidgetHandler())
    form_handler_ = manager->getWidgetHandler();
  else
    form_handler_ = manager->getStaticXFAHandler();
  if (form_handler_) form_handler_->setEnabled(true);
  setTextHandlersEnabled(*manager, true);
  // After the screen's own handler, which sees each tap first.
  if (!tap_handler_) {
    // The delegate is kept in a member because exitMode ends the handler but not the delegate, and
    // the destructor still has to tell it that the mode is going.
    tap_delegate_ = std::make_shared<ViewingBarsTap>(this);
    tap_handler_ = folivo::registerDocViewHandler(tap_delegate_, manager);
  }
}

void KNDocumentModeViewing::setTextHandlersEnabled(folivo::KNDocViewManager& manager, bool enabled) {
  // Reading selects and copies text: the selection handler and the comment
  // gestures (which take nothing while no comment tool is on).
  auto* reader = dynamic_cast<folivo::KNDocViewManagerReader*>(&manager);
  // A view manager of another class has neither comment tools nor a selector to switch, so it is
  // left alone.
  if (!reader) return;
  reader->setCommentToolsEnabled(enabled);
  // The selection goes when the mode is left, so that its highlight does not stay on the page in
  // the next mode.
  if (!enabled)
    if (folivo::PVTextSelector* selector = reader->textSelector()) selector->clearSelection();
}

// The bars come back first, so the next mode starts with them shown. The form handler is compared
// with the view manager's current ones before it is used, since the stored pointer may outlive its
// object.
void KNDocumentModeViewing::exitMode() {
  if (!bars_visible_) updateBarsWithVisibility(true);
  delete tap_handler_;  // its end clears the pointer
  tap_handler_ = nullptr;
  const auto screen = screen_.lock();
  folivo::KNDocViewManager* manager = screen ? screen->docViewManager() : nullptr;
  // The handler is the view manager's: still there while the screen has it.
  if (manager && form_handler_ &&
      (form_handler_ == manager->getWidgetHandler() || form_handler_ == manager->getStaticXFAHandler()))
    form_handler_->setEnabled(false);
  form_handler_ = nullptr;
  if (manager) setTextHandlersEnabled(*manager, false);
}

std::shared_ptr<platform::ui::View> KNDocumentModeViewing::topBarView() { return top_bar_->shared_view(); }

// Picks the buttons for the open document, or returns an empty list without a view manager. The
// answers on outline, restrictions and attachments are kept for the mode's life, so repeated calls
// do not ask again.
std::vector<std::shared_ptr<platform::ui::BarButtonItem>> KNDocumentModeViewing::toolBarItems() {
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> items;
  const auto screen = screen_.lock();
  folivo::KNDocViewManager* manager = screen ? screen->docViewManager() : nullptr;
  if (!manager) return items;
  folivo::KNDocument* document = manager->getDocument();
  // With no document the answer stays unset: the bookmarks button is left out this time and the
  // question is asked again on the next call.
  if (!has_outline_ && document) {
    bool answer = false;
    // The call waits for the engine thread, which is why the runnable may write to a local
    // variable by reference.
    folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNFunctionRunnable>(
        document, [document, &answer] { answer = document->hasBookmarks(); }, folivo::RunnableType::Default, false));
    has_outline_ = answer;
  }
  if (!has_restrictions_) has_restrictions_ = manager->hasRestrictedOperations();
  // A button that was not made is skipped together with its space, so no double gap is left.
  const auto add = [&](const char* identifier) {
    auto item = buttonWithIdentifier(identifier);
    if (!item) return;
    items.push_back(platform::ui::BarButtonItem::System(platform::ui::BarButtonItem::SystemItem::kFlexibleSpace));
    items.push_back(std::move(item));
  };
  add(kViewModeButton);
  add(kCommentModeButton);
  add(kFindButton);
  // Sharing needs both a menu installed now and a button made earlier, which happens only where
  // the managed configuration allows sharing.
  if (KNDocumentShareMenu::installed()) add(kShareButton);
  if (has_outline_.value_or(false)) add(kBookmarksButton);
  if (*has_restrictions_) add(kSecurityLockButton);
  if (!has_attachments_) has_attachments_ = PKNPortfolioViewController::documentHasAttachments(document);
  if (*has_attachments_) add(kAttachmentsButton);
  // Closes the row so the buttons spread evenly: three buttons come out as seven items, four of
  // them spaces.
  items.push_back(platform::ui::BarButtonItem::System(platform::ui::BarButtonItem::SystemItem::kFlexibleSpace));
  return items;
}

void KNDocumentModeViewing::updateTopBarState() { top_bar_->updateState(); }

// Measures the page's place first, then moves the bars, lays out the view and scrolls to make up
// for the move. Measuring later would mix old and new heights. The flag is set before the screen
// is looked up, so barsVisible is right even without one.
void KNDocumentModeViewing::updateBarsWithVisibility(bool visible) {
  bars_visible_ = visible;
  const auto screen = screen_.lock();
  if (!screen) return;
  folivo::KNDocViewManager* manager = screen->docViewManager();
  folivo::KNDocViewNavigationState* navigation_state = manager ? manager->getNavigationState() : nullptr;
  // Screen sizes and gutters are in pixels, scroll offsets in points. A scale of 0 or less becomes
  // 1 to keep the divisions below valid.
  const double scale = nq::getScreenScale() > 0 ? nq::getScreenScale() : 1;
  nqdoc::PageID page;
  folivo::PDFViewMode view_mode = folivo::PDFViewMode::Invalid;
  nq::IntegralSize size{}, gutters_before{};
  double zoom = 0;
  if (navigation_state) {
    page = manager->getCurrentPageID();
    view_mode = manager->getViewMode();
    size = manager->getScreenSize();
    zoom = manager->getZoom();
    gutters_before = navigation_state->computeGutters(page, view_mode, size, zoom);
  }
  const double duration = PKNAppDelegateConstants::animateBarsDuration();
  platform::ui::NavigationController* navigation = screen->navigation_controller();
  double toolbar_height = 0;
  if (navigation) {
    if (platform::ui::View* toolbar = navigation->toolbar()) {
      // The intrinsic height is preferred, and the frame's height is used where the toolbar
      // reports none.
      const double intrinsic = toolbar->IntrinsicContentSize().height;
      toolbar_height = intrinsic > 0 ? intrinsic : toolbar->frame().size.height;
    }
    platform::ui::View::Animate(duration, [navigation, visible] { navigation->set_toolbar_hidden(!visible); });
  }
  // The shell moves the top bar and says how far. An answer of -44 on hiding makes moved 44, and
  // 44 on showing makes it -44.
  const double offset = visible ? KNShellServices::shared().showTopBarAndCalculateOffset()
                                : KNShellServices::shared().hideTopBarAndCalculateOffset();
  // How far the pages' top moves (G), and the sign of the bars' heights in
  // the pages' new height (h).
  const double moved = -offset, sign = visible ? -1 : 1;
  platform::ui::ScrollView* scroll = screen->activeScrollView();
  // The largest scroll offset in points, 0 when the content is shorter than the view. It is called
  // before and after layout because the view's height changes in between.
  const auto bottom_of = [](platform::ui::ScrollView& view) {
    return std::max(0.0, view.content_size().height - view.bounds().size.height);
  };
  // Taken before the layout below, as the view's new height shifts where the end is. Half a point
  // of tolerance absorbs rounding.
  const bool at_bottom = scroll && scroll->content_offset().y >= bottom_of(*scroll) - 0.5;
  // The pages' view takes its new height now, so the end is where it will be.
  if (navigation) navigation->view()->LayoutIfNeeded();
  if (navigation_state && scroll) {
    // The new height is worked out in whole points and turned back into pixels. At scale 2, 1600
    // pixels with moved 44 and a 50 point toolbar hidden give 800 + 44 + 50 = 894 points, or 1788
    // pixels; showing them again gives 894 - 44 - 50 = 800.
    const nq::IntegralSize after_size{
        size.width, static_cast<std::int32_t>(static_cast<std::int64_t>(size.height / scale + moved + sign * toolbar_height) * scale)};
    const nq::IntegralSize gutters_after = navigation_state->computeGutters(page, view_mode, after_size, zoom);
    platform::ui::Point at = scroll->content_offset();
    at.y += (gutters_after.height - gutters_before.height) / scale;
    // The gutter change is applied without animation, so the animated scroll below covers only the
    // bars' move. An offset of 300 with moved 44 then ends at 256.
    scroll->SetContentOffset(at, false);
    // The page keeps its place on screen; at the document's end it stays at
    // the end; a page shorter than the view stays centred at 0.
    double y = std::max(0.0, at.y - moved);
    const double bottom = bottom_of(*scroll);
    if (y >= bottom || at_bottom) y = bottom;
    // Comes last so that it overrides the end of the document too: a gutter before or after the
    // move means the page does not fill the view.
    if (gutters_before.height != 0 || gutters_after.height != 0) y = 0;
    scroll->SetContentOffset({at.x, y}, true);
  }
  if (folivo::KNDocumentScrubber* scrubber = screen->scrubber()) {
    platform::ui::View::Animate(duration, [scrubber, visible] { scrubber->set_alpha(visible ? 1 : 0); });
    // Switched at once and not with the fade, so a scrubber that is fading out no longer takes
    // touches.
    scrubber->set_user_interaction_enabled(visible);
  }
  // In continuous mode the scroll indicator stands in while the scrubber is hidden. Without a
  // navigation state view_mode is Invalid and the indicator is not touched.
  if (scroll && view_mode == folivo::PDFViewMode::Continuous) scroll->shows_vertical_scroll_indicator = !visible;
}

// Back is refused only when both hold: the screen is the first in its navigation stack and back
// from the root is suppressed. With the screen gone it still answers true, and topBarBack then
// does nothing.
bool KNDocumentModeViewing::respondsToTopBarAction(KNTopBarAction action) const {
  switch (action) {
    case KNTopBarAction::kTools:
    case KNTopBarAction::kUndo:
      return true;
    case KNTopBarAction::kBack: {
      const auto screen = screen_.lock();
      if (!screen) return true;
      platform::ui::NavigationController* navigation = screen->navigation_controller();
      // No navigation controller, or an empty stack, counts as not being the root.
      const bool root = navigation && !navigation->view_controllers().empty() &&
                        navigation->view_controllers().front().get() == screen.get();
      return !root || !screen->backFromRootSuppressed();
    }
    default:
      return false;
  }
}

void KNDocumentModeViewing::topBarTools(platform::ui::View*) { KNShellServices::shared().showToolsMenu(); }

void KNDocumentModeViewing::topBarBack(platform::ui::View*) {
  if (const auto screen = screen_.lock()) screen->back();
}

void KNDocumentModeViewing::topBarUndo(platform::ui::View* sender) {
  if (const auto screen = screen_.lock()) screen->undo(sender);
}

}  // namespace app
