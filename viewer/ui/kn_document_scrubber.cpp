/*
 * Builds the page handle, the floating page indicator and the go-to-page dialog that the scrubber
 * kinds share. A factory picks the kind for a view mode; the kind's update() reads the view
 * manager and hands the page back through setPageIndexText() and updatePageIndicatorWithPage().
 * The host is held weakly, so the manager and pages view are looked up anew when needed and may be
 * null. Registration with the manager and the gesture recognisers waits until a shared pointer
 * owns the object. The indicator is a sibling of the scrubber, built on attachment to a superview
 * and dropped on detachment.
 */
#include "viewer/ui/kn_document_scrubber.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/ui/application.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/ui/kn_document_scrubber_constants.h"
#include "viewer/ui/kn_document_scrubber_continuous.h"
#include "viewer/ui/kn_document_scrubber_paged.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/pkn_document_view_controller_base.h"
#include "viewer/ui/pv_analytics.h"
#include "viewer/ui/pv_string.h"

namespace folivo {
namespace {

using platform::ui::AlertAction;
using platform::ui::AlertController;
using platform::ui::Color;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::View;
using Constants = KNDocumentScrubberConstants;

// One flag for the whole process, shared by the scrubbers; atomic, so it can be set on one thread
// while another reads it.
std::atomic<bool> ui_automation{false};

// The tip of the handle beside the label's box, and the label's margins in
// that box (left, right; top and bottom).
constexpr double kTipWidth = 8, kLabelLeft = 2, kLabelRight = 7, kLabelVertical = 8;

// The screen's device pixel in points.
double hairline() {
  // A scale of 2 gives half a point. A scale of zero or less falls back to a full point rather
  // than dividing by it.
  const double scale = platform::ui::Screen::Main().scale();
  return scale > 0 ? 1 / scale : 1;
}

}  // namespace

Color KNDocumentScrubberConstants::pageIndicatorViewBackgroundColor() { return pods::colorFromHexRGB(0xF5F5F5, 1); }
Color KNDocumentScrubberConstants::pageIndicatorViewBorderColor() { return pods::colorFromHexRGB(0xCACACA, 1); }
Color KNDocumentScrubberConstants::pageIndicatorPageNumLabelTextColor() { return pods::colorFromHexRGB(0x333333, 1); }
Color KNDocumentScrubberConstants::pageIndicatorLineViewBackgroundColor() { return pods::colorFromHexRGB(0xCACACA, 1); }
Color KNDocumentScrubberConstants::pageIndicatorNumberOfPagesLabelTextColor() {
  return pods::colorFromHexRGB(0x797979, 1);
}

std::shared_ptr<KNDocumentScrubber> KNDocumentScrubber::scrubberWithDocViewController(
    const std::shared_ptr<PKNDocumentViewControllerBase>& host, std::int32_t view_mode) {
  switch (view_mode) {
    case 1: return KNDocumentScrubberContinuous::make(host);
    case 2: return KNDocumentScrubberSinglePage::make(host);
    case 3: return KNDocumentScrubberReflow::make(host);
    // The assertion's condition repeats the case labels, so a new mode has to be added in both
    // places. Where the assertion does not stop the program, the caller gets null.
    default: KN_ASSERT(view_mode >= 1 && view_mode <= 3); return nullptr;
  }
}

// Builds the view tree and nothing more: shared_from_this() cannot work here, since no shared
// pointer owns the object yet.
KNDocumentScrubber::KNDocumentScrubber(const std::shared_ptr<PKNDocumentViewControllerBase>& host)
    : docViewController_(host) {
  set_accessibility_identifier("Scrubber");
  outerContainer_ = std::make_shared<View>();
  innerContainer_ = std::make_shared<View>();
  // The handle's drawing: a dark tab whose label reads over any page.
  innerContainer_->set_background_color(Color::Rgb(0.2, 0.2, 0.2, 0.85));
  innerContainer_->set_corner_radius(4);
  pageIndex_ = std::make_shared<Label>();
  pageIndex_->set_font(platform::ui::Font::System(Constants::pageIndexFontSize()));
  pageIndex_->set_text_color(Color::White());
  pageIndex_->set_alignment(platform::ui::TextAlignment::kCenter);
  innerContainer_->AddSubview(pageIndex_);
  outerContainer_->AddSubview(innerContainer_);
  AddSubview(outerContainer_);
  // Goes through the text setter so that sizeHandle() runs once and gives the handle its first
  // bounds. The -1 stands until update() finds a page.
  setPageIndexText(-1);
}

// Call it once, from a kind's make(). A second call would add another pair of recognisers and
// overwrite the pointer to the first bridge.
void KNDocumentScrubber::initWithDocViewController() {
  auto self = std::static_pointer_cast<KNDocumentScrubber>(shared_from_this());
  // With the host already gone docViewHandler_ stays null, and the destructor has nothing to
  // delete.
  if (auto host = docViewController_.lock()) docViewHandler_ = registerDocViewHandler(self, host->docViewManager());
  auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
  // The lambda captures nothing and gets the scrubber as its argument, so the closure itself does
  // not keep the scrubber alive.
  tap->AddTarget<KNDocumentScrubber>(self, [](KNDocumentScrubber& s, platform::ui::GestureRecognizer&) { s.tap(); });
  AddGestureRecognizer(tap);
  auto pan = std::make_shared<platform::ui::PanGestureRecognizer>();
  // The downcast holds because this target is added to a pan recogniser alone. pan() is virtual,
  // so the drag lands in the kind's override.
  pan->AddTarget<KNDocumentScrubber>(self, [](KNDocumentScrubber& s, platform::ui::GestureRecognizer& r) {
    s.pan(static_cast<platform::ui::PanGestureRecognizer&>(r));
  });
  AddGestureRecognizer(pan);
}

// The bridge has two possible ends. If the manager destroys it first, handlerWillBeDestroyed()
// nulls the field and this does nothing; otherwise it is deleted here, with the field cleared
// beforehand so that it no longer points at the handler while that is being destroyed.
KNDocumentScrubber::~KNDocumentScrubber() {
  if (docViewHandler_) {
    PKNDocViewHandler* handler = docViewHandler_;
    docViewHandler_ = nullptr;
    delete handler;
  }
}

void KNDocumentScrubber::setRunningUIAutomation(bool running) { ui_automation = running; }
bool KNDocumentScrubber::runningUIAutomation() { return ui_automation; }

// The lock ends on return, so the raw pointer does not keep the host alive. Use it within the
// current call and do not store it.
KNDocViewManager* KNDocumentScrubber::docViewManager() const {
  auto host = docViewController_.lock();
  return host ? host->docViewManager() : nullptr;
}

View* KNDocumentScrubber::pagesView() const {
  auto host = docViewController_.lock();
  return host ? host->pagesView() : nullptr;
}

// Index 0 gives 1. A missing manager and a negative index from the manager both end as -1.
std::int32_t KNDocumentScrubber::pageNumberOf(const nqdoc::PageID& page) const {
  KNDocViewManager* manager = docViewManager();
  const std::int32_t index = manager ? manager->getPageIndex(page) : -2;
  return index >= 0 ? index + 1 : -1;
}

// update() runs on layout and on zoom events, so an unchanged number returns before the label is
// measured again. The new text goes in before sizeHandle(), which measures it; a layout pass set
// off by the resize then finds equal text and stops here.
void KNDocumentScrubber::setPageIndexText(std::int32_t number) {
  const std::string text = std::to_string(number);
  if (pageIndex_->text() == text) return;
  pageIndex_->set_text(text);
  sizeHandle();
}

void KNDocumentScrubber::setHandleHorizontal(bool horizontal) {
  // Must be set before sizeHandle(), which chooses its axes by this flag.
  horizontal_ = horizontal;
  // The tab lies on its side so its tip points up at the pages; the number
  // in it is turned back, so it reads upright either way.
  innerContainer_->set_transform(horizontal ? platform::ui::AffineTransform::Rotation(std::numbers::pi / 2)
                                            : platform::ui::AffineTransform::Identity());
  pageIndex_->set_transform(horizontal ? platform::ui::AffineTransform::Rotation(-std::numbers::pi / 2)
                                       : platform::ui::AffineTransform::Identity());
  sizeHandle();
}

// The label's box with the tip beside it; lying on its side the outer
// container swaps width and height, and the box in the tab takes the
// turned-back label's width as its height. The scrubber is at least the
// touch target and at least the handle.
void KNDocumentScrubber::sizeHandle() {
  const Size label = pageIndex_->IntrinsicContentSize();
  // Take a label 30 wide and 20 high. Standing, the tab is 8 + 2 + 30 + 7 = 47 by 20 + 16 = 36,
  // and the scrubber 47 by 44. On its side the box is 20 by 30, the tab 37 by 46 before its turn,
  // the outer container 46 by 37 and the scrubber 46 by 44.
  const Size box = horizontal_ ? Size{label.height, label.width} : label;
  const double inner_w = kTipWidth + kLabelLeft + box.width + kLabelRight;
  const double inner_h = box.height + 2 * kLabelVertical;
  innerContainer_->set_bounds({0, 0, inner_w, inner_h});
  // The label keeps its own unturned width and height; only its centre follows the box. Bounds and
  // centre are used in place of a frame because the label may carry a rotation.
  pageIndex_->set_bounds({0, 0, label.width, label.height});
  pageIndex_->set_center({kTipWidth + kLabelLeft + box.width / 2, kLabelVertical + box.height / 2});
  const double outer_w = horizontal_ ? inner_h : inner_w, outer_h = horizontal_ ? inner_w : inner_h;
  const double w = std::max<double>(Constants::minSize(), outer_w);
  const double h = std::max<double>(Constants::minSize(), outer_h);
  // Read before the bounds change and put back after it, so a wider number grows the scrubber
  // evenly around its middle.
  const platform::ui::Point centre = center();
  set_bounds({0, 0, w, h});
  set_center(centre);
  // Pinned to the scrubber's edge: the right one standing, the bottom one
  // lying on its side.
  outerContainer_->set_frame(horizontal_ ? Rect(0, h - outer_h, w, outer_h) : Rect(w - outer_w, 0, outer_w, h));
  innerContainer_->set_center({outerContainer_->bounds().size.width / 2, outerContainer_->bounds().size.height / 2});
}

void KNDocumentScrubber::LayoutSubviews() { update(); }

// The indicator has to exist before update(), which writes the page number into its label; without
// the label that write is skipped.
void KNDocumentScrubber::DidMoveToSuperview() {
  if (superview()) {
    installPageIndicator();
    update();
  } else {
    removePageIndicator();
  }
}

// Starts by removing the old indicator, so moving straight from one superview to another leaves no
// second box behind. The page count is read once here, so the "of" text keeps that count until the
// next install.
void KNDocumentScrubber::installPageIndicator() {
  removePageIndicator();
  KNDocViewManager* manager = docViewManager();
  const std::int32_t count = manager ? manager->getPageCount() : 0;
  pageIndicatorView_ = std::make_shared<View>();
  pageIndicatorView_->set_background_color(Constants::pageIndicatorViewBackgroundColor());
  pageIndicatorView_->set_border_color(Constants::pageIndicatorViewBorderColor());
  pageIndicatorView_->set_border_width(hairline());
  pageIndicatorView_->set_corner_radius(Constants::pageIndicatorCornerRadius());
  // Starts transparent; showPageIndicator() fades it in.
  pageIndicatorView_->set_alpha(0);
  // The box lies over the middle of the pages, so it must let touches through to them.
  pageIndicatorView_->set_user_interaction_enabled(false);
  pageIndicatorView_->set_accessibility_identifier("PageIndicator");
  pageIndicatorPageNumLabel_ = std::make_shared<Label>();
  pageIndicatorPageNumLabel_->set_font(platform::ui::Font::Bold(28));
  pageIndicatorPageNumLabel_->set_text_color(Constants::pageIndicatorPageNumLabelTextColor());
  pageIndicatorPageNumLabel_->set_alignment(platform::ui::TextAlignment::kCenter);
  pageIndicatorPageNumLabel_->set_accessibility_identifier("PageIndicatorPageNumLabel");
  pageIndicatorLineView_ = std::make_shared<View>();
  pageIndicatorLineView_->set_background_color(Constants::pageIndicatorLineViewBackgroundColor());
  pageIndicatorNumberOfPagesLabel_ = std::make_shared<Label>();
  pageIndicatorNumberOfPagesLabel_->set_font(platform::ui::Font::System(15));
  pageIndicatorNumberOfPagesLabel_->set_text_color(Constants::pageIndicatorNumberOfPagesLabelTextColor());
  pageIndicatorNumberOfPagesLabel_->set_alignment(platform::ui::TextAlignment::kCenter);
  pageIndicatorNumberOfPagesLabel_->set_text(
      replaceAll(viewerString("IDS_OF_NUMPAGES"), "$NUMPAGES$", std::to_string(count)));
  pageIndicatorNumberOfPagesLabel_->set_accessibility_identifier("PageIndicatorNumberOfPagesLabel");
  pageIndicatorView_->AddSubview(pageIndicatorPageNumLabel_);
  pageIndicatorView_->AddSubview(pageIndicatorLineView_);
  pageIndicatorView_->AddSubview(pageIndicatorNumberOfPagesLabel_);
  // Sized for the widest page number, so the box keeps its size while the
  // number changes under the finger.
  pageIndicatorPageNumLabel_->set_text(std::to_string(std::max(count, 1)));
  // The label holds the page count at this point, or 1 for a document without pages. update()
  // replaces it with the current number.
  const Size number = pageIndicatorPageNumLabel_->IntrinsicContentSize();
  const Size pages = pageIndicatorNumberOfPagesLabel_->IntrinsicContentSize();
  constexpr double kMargin = 12;
  const double w = std::max(number.width, pages.width) + 2 * kMargin;
  const double line = hairline();
  // With a number 34 high, a line of 0.5 and a count 18 high this is 12 + 34 + 6 + 0.5 + 6 + 18 +
  // 12 = 88.5. The frames below use the same terms: the line starts at 52 and the count at 58.5,
  // so a changed gap must change in both places.
  const double h = kMargin + number.height + kMargin / 2 + line + kMargin / 2 + pages.height + kMargin;
  pageIndicatorView_->set_bounds({0, 0, w, h});
  pageIndicatorPageNumLabel_->set_frame({kMargin, kMargin, w - 2 * kMargin, number.height});
  pageIndicatorLineView_->set_frame({kMargin, kMargin + number.height + kMargin / 2, w - 2 * kMargin, line});
  pageIndicatorNumberOfPagesLabel_->set_frame(
      {kMargin, kMargin + number.height + kMargin + line, w - 2 * kMargin, pages.height});
  // Added to the superview rather than to the scrubber, so the box stays put while the handle
  // moves.
  if (View* parent = superview()) {
    pageIndicatorView_->set_center({parent->bounds().MidX(), parent->bounds().MidY()});
    parent->AddSubview(pageIndicatorView_);
  }
}

// The four pointers are set and cleared together, which lets the other methods test just the one
// they use.
void KNDocumentScrubber::removePageIndicator() {
  if (!pageIndicatorView_) return;
  pageIndicatorView_->RemoveFromSuperview();
  pageIndicatorView_.reset();
  pageIndicatorPageNumLabel_.reset();
  pageIndicatorLineView_.reset();
  pageIndicatorNumberOfPagesLabel_.reset();
}

// Not pure virtual, so a kind without an override still compiles and is caught here at run time.
void KNDocumentScrubber::pan(platform::ui::PanGestureRecognizer&) {
  // Every kind drags its own way.
  KN_ASSERT(false && "a scrubber kind without a drag");
}

void KNDocumentScrubber::tap() { createAlertController(); }

void KNDocumentScrubber::showPageIndicator() {
  if (!pageIndicatorView_) return;
  View* indicator = pageIndicatorView_.get();
  // Centred again on each showing, since the superview may have changed size after the install.
  if (View* parent = superview()) indicator->set_center({parent->bounds().MidX(), parent->bounds().MidY()});
  View::Animate(Constants::pageIndicatorAnimationDuration(), [indicator] { indicator->set_alpha(1); });
}

// The view stays in the tree at alpha 0, ready for the next showing.
void KNDocumentScrubber::hidePageIndicator() {
  if (!pageIndicatorView_) return;
  View* indicator = pageIndicatorView_.get();
  View::Animate(Constants::pageIndicatorAnimationDuration(), [indicator] { indicator->set_alpha(0); });
}

void KNDocumentScrubber::updatePageIndicatorWithPage(const nqdoc::PageID& page) {
  if (pageIndicatorPageNumLabel_) pageIndicatorPageNumLabel_->set_text(std::to_string(pageNumberOf(page)));
}

// ---- The go-to-page dialog

std::string KNDocumentScrubber::replaceAll(std::string text, std::string_view token, std::string_view value) {
  // The search resumes after the inserted value, so a value containing the token is not expanded
  // again. The token must not be empty: an empty one matches everywhere and the loop would not
  // end.
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
  return text;
}

std::string KNDocumentScrubber::pageAccessibilityLabel(std::int32_t number, std::int32_t count) {
  return replaceAll(replaceAll(viewerString("IDS_PAGE_ACCESSIBILITY_TEMPLATE"), "$PAGENUM$", std::to_string(number)),
                    "$PAGECOUNT$", std::to_string(count));
}

std::int32_t KNDocumentScrubber::intValue(std::string_view text) {
  // The cast below is needed because std::isspace is undefined for negative values, which the
  // bytes of non-ASCII text can be where char is signed.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // Takes one sign at most: "--5" stops at the second sign and reads as 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  // 2147483648, one past the positive limit, so that a negated value can still reach the 32-bit
  // minimum.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  // Clamping at every digit keeps the 64-bit product far from overflow however long the text is.
  // "99999999999" ends as 2147483647, and with a minus sign as -2147483648.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  if (negative) return static_cast<std::int32_t>(std::max(-value, std::int64_t{std::numeric_limits<std::int32_t>::min()}));
  return static_cast<std::int32_t>(std::min(value, kLimit - 1));
}

// Compares with ASCII digits, the same ones intValue() reads, so digits of other scripts and signs
// are refused.
bool KNDocumentScrubber::acceptsReplacement(std::string_view replacement) {
  return std::all_of(replacement.begin(), replacement.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int32_t> KNDocumentScrubber::pageIndexForText(std::string_view text, std::int32_t page_count) {
  if (text.empty()) return std::nullopt;
  const std::int64_t number = intValue(text);
  // With 10 pages, "10" gives index 9, while "0" and "11" give nothing. Oversized text saturates
  // instead of wrapping round to a valid page.
  if (number < 1 || number > page_count) return std::nullopt;
  return static_cast<std::int32_t>(number - 1);
}

std::shared_ptr<AlertController> KNDocumentScrubber::createAlertController() {
  KNDocViewManager* manager = docViewManager();
  if (!manager) return nullptr;
  const std::int32_t count = manager->getPageCount();
  const std::string message = replaceAll(
      replaceAll(viewerString("IDS_ENTER_PAGE_NUMBER_STR_HINT"), "$FIRST_PAGE_NUM$", "1"), "$NUM_PAGES$",
      std::to_string(count));
  auto alert = AlertController::Make(viewerString("IDS_GOTO_DIALOG_TITLE"), message, AlertController::Style::kAlert);
  // Serves as the button's title and as the key by which SetActionEnabled() finds it, so both uses
  // must share this string.
  const std::string ok = viewerString("IDS_OK_STR");
  alert->AddAction({viewerString("IDS_CANCEL_STR"), AlertAction::Style::kCancel, [](const AlertAction&) {
                      PVAnalytics::shared().trackEvent(std::string(Constants::SCRUBBER_GOTO_PAGE_CANCELED));
                    }});
  // The alert holds the closures below, so a strong pointer to it in them would form a cycle. The
  // weak scrubber pointer lets a press do nothing once the scrubber is gone.
  std::weak_ptr<AlertController> weak_alert = alert;
  auto weak_self = std::weak_ptr<KNDocumentScrubber>(std::static_pointer_cast<KNDocumentScrubber>(shared_from_this()));
  AlertAction go{ok, AlertAction::Style::kDefault, [weak_self, weak_alert](const AlertAction&) {
                   auto self = weak_self.lock();
                   auto alert = weak_alert.lock();
                   KNDocViewManager* manager = self ? self->docViewManager() : nullptr;
                   if (!manager || !alert || alert->text_fields().empty()) return;
                   // The page count is read again at the press, as it may differ from the one in
                   // the message.
                   const std::optional<std::int32_t> index =
                       pageIndexForText(alert->text_fields().front()->text(), manager->getPageCount());
                   // The button is enabled for any positive number, so 99 in a 10-page document
                   // gets this far and is turned down here. Neither analytics event is sent then.
                   if (!index) {
                     self->showInvalidPageAlert();
                     return;
                   }
                   manager->SetCurrentPageID(manager->getPageID(*index), false);
                   PVAnalytics::shared().trackEvent(std::string(Constants::SCRUBBER_GOTO_PAGE_NAVIGATED));
                 }};
  // The field has no typed text yet; the editing handler below enables the button once a positive
  // number is there.
  go.enabled = false;
  alert->AddAction(std::move(go));
  auto delegate = std::static_pointer_cast<KNDocumentScrubber>(shared_from_this());
  // This lambda captures locals by reference, so it must run before the method returns. The
  // editing handler inside it lives longer and therefore captures its values by copy.
  alert->AddTextField([&](platform::ui::TextField& field) {
    field.set_delegate(delegate);
    field.set_accessibility_identifier("GoToPageTextField");
    field.AddAction(platform::ui::ControlEvent::kEditingChanged, [weak_alert, ok](platform::ui::Control& control) {
      auto* text_field = dynamic_cast<platform::ui::TextField*>(&control);
      KN_ASSERT(text_field != nullptr);
      if (auto alert = weak_alert.lock(); alert && text_field)
        alert->SetActionEnabled(ok, intValue(text_field->text()) > 0);
    });
  });
  alert->set_may_be_dismissed(true);
  platform::ui::ViewController* from = utils::topPresentingViewController();
  // Gives up when there is no presenter or it already presents something. alert_ then keeps the
  // earlier dialog.
  if (!from || from->presented_view_controller()) return nullptr;
  from->Present(alert, true);
  alert->view()->set_accessibility_identifier("GoToPageAlert");
  alert_ = alert;
  return alert;
}

// Follows the presenter rule of createAlertController(): null, with alert_ untouched, when the
// alert cannot be shown.
std::shared_ptr<AlertController> KNDocumentScrubber::showInvalidPageAlert() {
  auto alert = AlertController::Make(viewerString("IDS_PAGE_NUMBER_OUT_OF_RANGE"), "", AlertController::Style::kAlert);
  alert->AddAction({viewerString("IDS_OK_STR"), AlertAction::Style::kDefault, nullptr});
  alert->set_may_be_dismissed(true);
  platform::ui::ViewController* from = utils::topPresentingViewController();
  if (!from || from->presented_view_controller()) return nullptr;
  from->Present(alert, true);
  alert->view()->set_accessibility_identifier("InvalidPageNumberAlert");
  alert_ = alert;
  return alert;
}

// The position and length do not matter: digits put into a field of digits leave digits.
bool KNDocumentScrubber::ShouldChangeCharacters(platform::ui::TextField&, std::size_t, std::size_t,
                                                const std::string& replacement) {
  return acceptsReplacement(replacement);
}

// The same test that enables the OK button. It does not check the page count and does not
// navigate.
bool KNDocumentScrubber::ShouldReturn(platform::ui::TextField& field) { return intValue(field.text()) > 0; }

}  // namespace folivo
