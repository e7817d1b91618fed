// SearchBar: a text field for a search with a Cancel button beside it
// while it is in use; SearchController: the state of a search over a list
// (active from the first edit of its bar until Cancel or an end in code),
// telling its delegate before and after it starts and ends, and its
// results updater after each change of the text. Cancel clears the text.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace platform::ui {

class SearchBar : public View {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void SearchBarTextDidChange(SearchBar&, const std::string& text) {}
    virtual void SearchBarTextDidBeginEditing(SearchBar&) {}
    virtual void SearchBarCancelButtonClicked(SearchBar&) {}
  };
  static constexpr double kHeight = 44;
  explicit SearchBar(const Rect& frame = {});
  std::string DebugName() const override { return "SearchBar"; }
  void set_delegate(std::shared_ptr<Delegate> delegate) { delegate_ = delegate; }

  const std::string& text() const { return field_->text(); }
  // Tells nobody (as a text field's set_text).
  void set_text(std::string text) { field_->set_text(std::move(text)); }
  TextField& text_field() { return *field_; }
  Button& cancel_button() { return *cancel_; }
  bool shows_cancel_button() const { return !cancel_->hidden(); }
  void set_shows_cancel_button(bool shows);
  void set_placeholder(std::string placeholder) { field_->placeholder = std::move(placeholder); }
  // Taps Cancel as the user would.
  void ClickCancel();

  void DidMoveToWindow() override;
  void LayoutSubviews() override;
  void Draw(DrawContext& context, const Rect& rect) override;

 private:
  class FieldDelegate;
  std::shared_ptr<TextField> field_;
  std::shared_ptr<Button> cancel_;
  std::shared_ptr<FieldDelegate> field_delegate_;
  std::weak_ptr<Delegate> delegate_;
  bool wired_ = false;
};

class SearchController : public std::enable_shared_from_this<SearchController> {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void WillPresentSearchController(SearchController&) {}
    virtual void DidPresentSearchController(SearchController&) {}
    virtual void WillDismissSearchController(SearchController&) {}
    virtual void DidDismissSearchController(SearchController&) {}
  };
  static std::shared_ptr<SearchController> Make();

  const std::shared_ptr<SearchBar>& search_bar() const { return bar_; }
  void set_delegate(std::shared_ptr<Delegate> delegate) { delegate_ = delegate; }
  // After every change of the bar's text, and on activation.
  std::function<void(SearchController&)> update_search_results;
  // The bar's delegate hears the bar's events too.
  void set_search_bar_delegate(std::shared_ptr<SearchBar::Delegate> delegate) { bar_delegate_ = delegate; }

  bool active() const { return active_; }
  void SetActive(bool active);

 private:
  class BarDelegate;
  SearchController();
  std::shared_ptr<SearchBar> bar_;
  std::shared_ptr<BarDelegate> own_bar_delegate_;
  std::weak_ptr<Delegate> delegate_;
  std::weak_ptr<SearchBar::Delegate> bar_delegate_;
  bool active_ = false;
};

}  // namespace platform::ui
