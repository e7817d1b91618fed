// The find mode: its top bar, its result buttons, the search through the
// text finder and its outcome.
#include "viewer/ui/kn_document_mode_find.h"

#include <utility>

#include "platform/files/files.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pv_string.h"

namespace folivo {

namespace ui = platform::ui;

namespace {

// The top bar: the field stretched beside the cancel button. Keys the
// field leaves go to the mode.
class FindTopBar final : public ui::View {
 public:
  // The mode owns this bar as its view, so the bar points back weakly to avoid a cycle.
  explicit FindTopBar(std::weak_ptr<KNDocumentModeFind> mode) : mode_(std::move(mode)) {}
  std::string DebugName() const override { return "FindTopBar"; }
  // Relies on the order in which LoadView adds the subviews: field first, cancel button second.
  // With a bar 320 wide and a button of 60, the button starts at 252 and the field runs from 8 to
  // 244, leaving 8 points between them.
  void LayoutSubviews() override {
    if (subviews().size() < 2) return;
    const ui::Rect b = bounds();
    constexpr double kMargin = 8;
    const ui::Size cancel = subviews()[1]->SizeThatFits({});
    const double cancel_width = cancel.width;
    subviews()[1]->set_frame({b.width() - kMargin - cancel_width, kMargin, cancel_width, b.height() - 2 * kMargin});
    subviews()[0]->set_frame({kMargin, kMargin, std::max(0.0, b.width() - 3 * kMargin - cancel_width),
                              b.height() - 2 * kMargin});
  }
  bool KeyPressed(const std::string& key) override {
    auto mode = mode_.lock();
    return mode && mode->handleKey(key);
  }

 private:
  std::weak_ptr<KNDocumentModeFind> mode_;
};

// White space at either end goes; what is left is searched.
std::string trimmed(const std::string& text) {
  constexpr const char* kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  // Text of nothing but white space comes back empty, which findText reports as not found without
  // searching.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Starts disabled: there is no hit to step from until onSearchComplete enables both buttons.
std::shared_ptr<ui::BarButtonItem> resultButton(const char* image, const std::string& title,
                                               const std::string& label) {
  auto item = std::make_shared<ui::BarButtonItem>(title);
  item->set_image(pods::imageNamed(image, platform::files::ResourcesFolder()));
  item->set_accessibility_label(label);
  item->set_enabled(false);
  return item;
}

}  // namespace

std::shared_ptr<KNDocumentModeFind> KNDocumentModeFind::initWithDocViewController(
    std::weak_ptr<KNDocumentModeFindScreen> screen) {
  // The constructor is private, which make_shared cannot reach. The set-up also needs
  // shared_from_this, which works only once a shared_ptr owns the mode, so it is done here and not
  // in the constructor.
  std::shared_ptr<KNDocumentModeFind> mode(new KNDocumentModeFind());
  mode->screen_ = std::move(screen);
  // Without an image the bar shows the title.
  mode->prev_button_ = resultButton("d_previousresult", "\u2039", viewerString("IDS_SEARCH_PREVIOUS_ACCESSIBILITY_LABEL"));
  mode->next_button_ = resultButton("d_nextresult", "\u203A", viewerString("IDS_SEARCH_NEXT_ACCESSIBILITY_LABEL"));
  mode->prev_button_->SetTarget<KNDocumentModeFind>(mode, [](KNDocumentModeFind& m, ui::BarButtonItem&) {
    m.previousHit();
  });
  mode->next_button_->SetTarget<KNDocumentModeFind>(mode, [](KNDocumentModeFind& m, ui::BarButtonItem&) {
    m.nextHit();
  });
  // Comes after screen_ is set, since it reads the last search text from the screen.
  mode->setupTopBar();
  return mode;
}

// The field is null if the view was never loaded. The block is lifted here too, for a mode
// destroyed without exitMode; the flag keeps it from being ended twice.
KNDocumentModeFind::~KNDocumentModeFind() {
  if (search_bar_) search_bar_->set_delegate(nullptr);
  if (tool_switcher_blocked_) PKNPreventToolSwitcher::endFor(this);
}

void KNDocumentModeFind::LoadView() {
  auto self = std::static_pointer_cast<KNDocumentModeFind>(shared_from_this());
  auto bar = std::make_shared<FindTopBar>(self);
  bar->set_frame({0, 0, 320, kTopBarHeight});
  bar->set_background_color(ui::Color::Gray(0.97));
  search_bar_ = std::make_shared<ui::TextField>();
  cancel_button_ = std::make_shared<ui::Button>();
  // FindTopBar lays these two out by index, so the field must be added first.
  bar->AddSubview(search_bar_);
  bar->AddSubview(cancel_button_);
  set_view(bar);
}

void KNDocumentModeFind::setupTopBar() {
  // Called for its effect: it loads the view, and LoadView makes the field and the button used
  // below.
  view();
  auto self = std::static_pointer_cast<KNDocumentModeFind>(shared_from_this());
  search_bar_->set_delegate(std::static_pointer_cast<ui::TextField::Delegate>(self));
  search_bar_->placeholder = viewerString("IDS_FIND_EDIT_BOX_HINT_TEXT_STR");
  search_bar_->set_accessibility_label(search_bar_->placeholder);
  // Takes over the text that deactivateFind stored when an earlier find mode ended.
  if (auto screen = screen_.lock(); screen && !screen->searchText().empty())
    search_bar_->set_text(screen->searchText());
  cancel_button_->SetTitle(viewerString("IDS_FIND_CANCEL_STR"));
  cancel_button_->set_accessibility_label(viewerString("IDS_FIND_CANCEL_STR"));
  cancel_button_->AddAction<KNDocumentModeFind>(ui::ControlEvent::kTouchUpInside, self,
                                                [](KNDocumentModeFind& m, ui::Control&) { m.cancel(); });
}

std::vector<std::shared_ptr<ui::BarButtonItem>> KNDocumentModeFind::toolBarItems() const {
  // The spacers are new on each call, while the two buttons are the same objects, so their enabled
  // state carries over.
  auto gap = ui::BarButtonItem::System(ui::BarButtonItem::SystemItem::kFixedSpace);
  gap->width = KNDocumentModeFindConstants::prevNextGap();
  return {ui::BarButtonItem::System(ui::BarButtonItem::SystemItem::kFlexibleSpace), prev_button_, gap, next_button_,
          ui::BarButtonItem::System(ui::BarButtonItem::SystemItem::kFlexibleSpace)};
}

// ---- The mode's contract

void KNDocumentModeFind::enterMode() {
  // The flag pairs each beginFor with one endFor, even if the mode is entered twice in a row.
  if (!tool_switcher_blocked_) {
    PKNPreventToolSwitcher::beginFor(shared_from_this());
    tool_switcher_blocked_ = true;
  }
  if (auto screen = screen_.lock()) screen->setScrubberHidden(true);
  search_bar_->BecomeFirstResponder();
}

void KNDocumentModeFind::exitMode() {
  // After a cancel this runs a second time, because cancel has already called it and the screen
  // then calls exitMode. Its steps must therefore bear repeating.
  deactivateFind(true);
  if (auto screen = screen_.lock()) screen->setScrubberHidden(false);
  if (tool_switcher_blocked_) {
    PKNPreventToolSwitcher::endFor(this);
    tool_switcher_blocked_ = false;
  }
}

// ---- Actions

// The field keeps the focus: each Return goes on to the next hit.
void KNDocumentModeFind::search() { findText(search_bar_->text(), false); }

void KNDocumentModeFind::nextHit() { findText(search_bar_->text(), false); }
void KNDocumentModeFind::previousHit() { findText(search_bar_->text(), true); }

void KNDocumentModeFind::cancel() {
  deactivateFind(true);
  if (auto screen = screen_.lock()) screen->findModeCancelled();
}

bool KNDocumentModeFind::handleKey(const std::string& key) {
  // Key names carry their modifier, so Shift+Return does not match Return here and reaches the
  // backward branch.
  if (key == "Return" || key == "KP_Enter") {
    search();
  } else if (key == "F3") {
    nextHit();
  } else if (key == "Shift+Return" || key == "Shift+F3") {
    previousHit();
  } else if (key == "Escape") {
    cancel();
  } else {
    return false;
  }
  return true;
}

bool KNDocumentModeFind::ShouldReturn(ui::TextField&) {
  search();
  return false;
}

// ---- Search

KNTextFinderIOS* KNDocumentModeFind::textFinder() {
  // The find calls use the result unchecked. They need a living screen whose manager has a
  // KNTextFinderIOS.
  auto screen = screen_.lock();
  KNDocViewManager* manager = screen ? screen->findDocViewManager() : nullptr;
  auto* finder = manager ? dynamic_cast<KNTextFinderIOS*>(manager->getTextFinder()) : nullptr;
  KN_ASSERT(finder != nullptr);
  return finder;
}

void KNDocumentModeFind::findText(const std::string& text, bool backwards) {
  // A search runs: the field is locked until its outcome.
  if (!search_bar_->user_interaction_enabled()) return;
  // Only the search uses the trimmed text; the alert and the stored text keep what was typed.
  const std::string target = trimmed(text);
  KNTextFinderIOS* finder = textFinder();
  // Set before the empty case is handled, because that outcome too reaches onSearchComplete
  // through the delegate.
  finder->setSearchDelegate(std::static_pointer_cast<KNDocumentModeFind>(shared_from_this()));
  if (target.empty()) {
    finder->onFindComplete(KNTextFinder::kNotFound);
    return;
  }
  // This is the lock tested at the top: until the outcome comes, another Return, F3 or button tap
  // returns there and starts no second search.
  search_bar_->set_user_interaction_enabled(false);
  auto screen = screen_.lock();
  auto owner = std::static_pointer_cast<KNDocumentModeFind>(shared_from_this());
  progress_controller_ = PKNProgressViewController::initWithController(
      std::static_pointer_cast<PKNProgressCancelRequestProtocol>(owner),
      screen ? screen->findProgressParentView() : nullptr);
  // The delay means that a search finished within 0.1 seconds never flashes an overlay.
  progress_controller_->showProgressViewShowingBackground(true, KNDocumentModeFindConstants::delay());
  prev_button_->set_enabled(false);
  next_button_->set_enabled(false);
  // Started last, so that the lock, the overlay and the disabled buttons are all in place before
  // an outcome can undo them.
  finder->findText(nq::String(target.data(), target.size()), backwards, false, {}, {}, 0);
}

void KNDocumentModeFind::onSearchComplete(int result) {
  // There is no overlay when the target was empty. Otherwise the member is emptied before the
  // dismissal, so progressController is already null while the overlay goes.
  if (progress_controller_) {
    auto overlay = std::move(progress_controller_);
    overlay->dismissProgressView();
  }
  search_bar_->set_user_interaction_enabled(true);
  // Enabled after every outcome, a miss included, so the user can try again in either direction.
  prev_button_->set_enabled(true);
  next_button_->set_enabled(true);
  // Other results raise no alert, so a cancelled search ends quietly.
  if (result == KNTextFinder::kNotFound)
    presentAlertWithTitle(formatWithArgument(viewerString("IDS_FIND_NO_MATCH_FOUND_STR"), search_bar_->text()), "");
}

void KNDocumentModeFind::cancelFind() { textFinder()->cancelFind(); }

void KNDocumentModeFind::deactivateFind(bool remove_highlight) {
  // Stored as typed, for the next find mode to start with.
  if (auto screen = screen_.lock()) screen->setSearchText(search_bar_->text());
  // Cancelled before the highlight is removed, so that a search still waiting does not put up a
  // new hit afterwards.
  cancelFind();
  search_bar_->ResignFirstResponder();
  if (remove_highlight) textFinder()->removeTextHighlight();
}

}  // namespace folivo
