/*
 * Puts a text field and a Cancel button into a bar, and a controller on top that turns the bar's
 * events into an active or inactive search. Field events reach the SearchBar first, which tells
 * its delegate; under a SearchController that delegate is a BarDelegate, which passes each call to
 * the outside delegate and then switches the search through SetActive. Delegates are locked at
 * each use, so one that has gone is skipped.
 */
#include "platform/ui/search_bar.h"

#include "platform/dispatch/executor.h"
#include "platform/ui/window.h"

namespace platform::ui {

// Holds the bar by plain reference; the bar itself owns this object through field_delegate_.
class SearchBar::FieldDelegate final : public TextField::Delegate {
 public:
  explicit FieldDelegate(SearchBar& bar) : bar_(bar) {}
  void DidBeginEditing(TextField& field) override {
    // Tab passing through leaves the screen as it is: the search starts
    // with the first letter typed.
    if (field.window() && field.window()->moving_focus()) return;
    // Skipped on a Tab pass, so a controller's search then starts from SearchBarTextDidChange
    // instead.
    bar_.set_shows_cancel_button(true);
    if (auto d = bar_.delegate_.lock()) d->SearchBarTextDidBeginEditing(bar_);
  }
  // Return only ends editing: the text and the Cancel button stay, and the bar's delegate is not
  // called from here.
  bool ShouldReturn(TextField& field) override {
    field.ResignFirstResponder();
    return false;
  }

 private:
  SearchBar& bar_;
};

SearchBar::SearchBar(const Rect& frame)
    : View(frame), field_(std::make_shared<TextField>()), cancel_(std::make_shared<Button>()) {
  set_background_color(Color::White());
  field_->placeholder = "Search";
  field_->set_background_color(Color::Gray(0.93));
  field_->set_corner_radius(8);
  field_->set_accessibility_label("Search");
  cancel_->SetTitle("Cancel");
  cancel_->SetTitleColor(Color::Rgb(0, 122 / 255.0, 1));
  cancel_->set_accessibility_label("Cancel");
  cancel_->set_hidden(true);
  AddSubview(field_);
  AddSubview(cancel_);
  field_delegate_ = std::make_shared<FieldDelegate>(*this);
  field_->set_delegate(field_delegate_);
}

// The actions need shared_from_this, which cannot work in the constructor, where no shared_ptr
// owns the bar yet. wired_ keeps a second move to a window from adding them again, which would
// report each change twice. The captures are weak because the bar owns the field and the button: a
// strong one would keep the bar alive through its own children.
void SearchBar::DidMoveToWindow() {
  if (wired_) return;
  wired_ = true;
  auto self = std::static_pointer_cast<SearchBar>(shared_from_this());
  field_->AddAction(ControlEvent::kEditingChanged, [weak = std::weak_ptr<SearchBar>(self)](Control&) {
    auto bar = weak.lock();
    if (!bar) return;
    if (auto d = bar->delegate_.lock()) d->SearchBarTextDidChange(*bar, bar->text());
  });
  cancel_->AddAction(ControlEvent::kTouchUpInside, [weak = std::weak_ptr<SearchBar>(self)](Control&) {
    if (auto bar = weak.lock()) bar->ClickCancel();
  });
}

void SearchBar::set_shows_cancel_button(bool shows) {
  cancel_->set_hidden(!shows);
  SetNeedsLayout();
}

// The delegate is told last, when the field is already empty and the button hidden.
void SearchBar::ClickCancel() {
  field_->set_text("");
  field_->ResignFirstResponder();
  set_shows_cancel_button(false);
  if (auto d = delegate_.lock()) d->SearchBarCancelButtonClicked(*this);
}

void SearchBar::LayoutSubviews() {
  const Rect b = bounds();
  // A hidden button takes no width. In a 320-point bar the field is then 304 wide; with a button
  // that fits in 50 points it is 320 - 16 - 58 = 246, ending 8 points before the button. The
  // clamps keep a very small bar from giving negative sizes.
  const double cancel_width = cancel_->hidden() ? 0 : cancel_->SizeThatFits({}).width + 8;
  field_->set_frame({8, 7, std::max(0.0, b.width() - 16 - cancel_width), std::max(0.0, b.height() - 14)});
  cancel_->set_frame({b.width() - cancel_width, 0, cancel_width, b.height()});
}

void SearchBar::Draw(DrawContext& context, const Rect&) {
  context.FillRect({0, bounds().height() - 0.5, bounds().width(), 0.5}, Color::Gray(0.8));
}

class SearchController::BarDelegate final : public SearchBar::Delegate {
 public:
  explicit BarDelegate(SearchController& controller) : controller_(controller) {}
  void SearchBarTextDidChange(SearchBar& bar, const std::string& text) override {
    if (auto d = controller_.bar_delegate_.lock()) d->SearchBarTextDidChange(bar, text);
    // SetActive runs update_search_results itself when it starts the search, so the else keeps the
    // first letter from updating twice.
    if (!controller_.active_) controller_.SetActive(true);
    else if (controller_.update_search_results) controller_.update_search_results(controller_);
  }
  void SearchBarTextDidBeginEditing(SearchBar& bar) override {
    if (auto d = controller_.bar_delegate_.lock()) d->SearchBarTextDidBeginEditing(bar);
    controller_.SetActive(true);
  }
  void SearchBarCancelButtonClicked(SearchBar& bar) override {
    if (auto d = controller_.bar_delegate_.lock()) d->SearchBarCancelButtonClicked(bar);
    controller_.SetActive(false);
  }

 private:
  SearchController& controller_;
};

SearchController::SearchController() : bar_(std::make_shared<SearchBar>(Rect(0, 0, 320, SearchBar::kHeight))) {}

std::shared_ptr<SearchController> SearchController::Make() {
  auto controller = std::shared_ptr<SearchController>(new SearchController());
  // The bar holds its delegate weakly, so the controller has to keep it in own_bar_delegate_.
  controller->own_bar_delegate_ = std::make_shared<BarDelegate>(*controller);
  controller->bar_->set_delegate(controller->own_bar_delegate_);
  return controller;
}

void SearchController::SetActive(bool active) {
  // Makes repeated calls harmless, such as editing that begins again during an active search.
  if (active_ == active) return;
  // Locked once, so the same delegate hears both the Will and the Did call. active_ changes
  // between the two: a Will call still sees the old state.
  auto d = delegate_.lock();
  if (active) {
    if (d) dispatch::RunReportingErrors("search", [&] { d->WillPresentSearchController(*this); });
    active_ = true;
    bar_->set_shows_cancel_button(true);
    if (d) dispatch::RunReportingErrors("search", [&] { d->DidPresentSearchController(*this); });
    if (update_search_results) dispatch::RunReportingErrors("search", [&] { update_search_results(*this); });
  } else {
    if (d) dispatch::RunReportingErrors("search", [&] { d->WillDismissSearchController(*this); });
    active_ = false;
    bar_->set_shows_cancel_button(false);
    // The text is left alone here; only the bar's own ClickCancel empties it, before this runs.
    bar_->text_field().ResignFirstResponder();
    if (d) dispatch::RunReportingErrors("search", [&] { d->DidDismissSearchController(*this); });
    if (update_search_results) dispatch::RunReportingErrors("search", [&] { update_search_results(*this); });
  }
}

}  // namespace platform::ui
