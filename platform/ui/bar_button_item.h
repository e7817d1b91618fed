// The buttons of navigation bars and toolbars, and what a controller shows
// in the navigation bar while it is on top.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace platform::ui {

class Button;

class BarButtonItem {
 public:
  enum class SystemItem { kNone, kDone, kCancel, kEdit, kAdd, kFlexibleSpace, kFixedSpace };

  explicit BarButtonItem(std::string title = {}, std::function<void(BarButtonItem&)> action = nullptr)
      : title_(std::move(title)), action_(std::move(action)) {}
  static std::shared_ptr<BarButtonItem> System(SystemItem item, std::function<void(BarButtonItem&)> action = nullptr);

  const std::string& title() const { return title_; }
  // Changes to what the item shows and says (title, image, the
  // accessibility label, hint and identifier, enabled) reach the item's
  // button in a bar at once, and the bar lays its buttons out again; an
  // item's own view (custom view) is its own to change.
  void set_title(std::string title);
  const Image& image() const { return image_; }
  void set_image(Image image);
  // The image a phone's bar shows in landscape (empty: the image).
  const Image& landscape_image_phone() const { return landscape_image_phone_; }
  void set_landscape_image_phone(Image image) { landscape_image_phone_ = std::move(image); }
  // What a screen reader says of the item (empty: its title) and what
  // acting on it does.
  const std::string& accessibility_label() const { return accessibility_label_; }
  void set_accessibility_label(std::string label);
  const std::string& accessibility_hint() const { return accessibility_hint_; }
  void set_accessibility_hint(std::string hint);
  // The name UI automation finds the item's button by.
  const std::string& accessibility_identifier() const { return accessibility_identifier_; }
  void set_accessibility_identifier(std::string identifier);
  // Whether a screen reader meets the item (a disabled button it skips).
  bool is_accessibility_element() const { return is_accessibility_element_; }
  void set_is_accessibility_element(bool value);
  // A view the bar shows in place of the title or image, at the width of
  // its frame; it handles its own touches.
  const std::shared_ptr<View>& custom_view() const { return custom_view_; }
  void set_custom_view(std::shared_ptr<View> view) { custom_view_ = std::move(view); }
  // The view that shows the item in a bar: its button, or the bar's More
  // button while the bar has no room for it (what points at the item, a
  // popover, then points at More); null until a bar shows it.
  std::shared_ptr<View> view() const {
    if (auto more = overflow_view_.lock()) return more;
    return view_.lock();
  }
  SystemItem system_item() const { return system_item_; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  // Whether Escape presses the item while its screen's sheet is the
  // innermost thing open: the sheet's Cancel, Done or Close.
  bool answers_escape() const { return answers_escape_; }
  void set_answers_escape(bool answers) { answers_escape_ = answers; }
  // Points a fixed space takes (0: its title's width).
  double width = 0;
  int tag = 0;
  // The target's action is held weakly.
  template <class T>
  void SetTarget(const std::shared_ptr<T>& target, std::function<void(T&, BarButtonItem&)> action) {
    action_ = [weak = std::weak_ptr<T>(target), action = std::move(action)](BarButtonItem& item) {
      if (auto strong = weak.lock()) action(*strong, item);
    };
  }
  void set_action(std::function<void(BarButtonItem&)> action) { action_ = std::move(action); }
  // What a tap does: the action, when enabled. Reported when it throws.
  void Trigger();

 private:
  friend class BarView;
  // The bar's button for the item; null without one.
  Button* button() const;
  // Gives the button all the item shows and says (when the bar makes it).
  void ShowOn(Button& button) const;
  // tell: the change, given to the item's button if it has one; resized:
  // the button's width may change with it.
  void Changed(const std::function<void(Button&)>& tell, bool resized = false);
  std::string title_;
  Image image_;
  Image landscape_image_phone_;
  std::string accessibility_label_;
  std::string accessibility_hint_;
  std::string accessibility_identifier_;
  bool is_accessibility_element_ = true;
  std::shared_ptr<View> custom_view_;
  std::weak_ptr<View> view_;
  std::weak_ptr<View> overflow_view_;
  SystemItem system_item_ = SystemItem::kNone;
  bool enabled_ = true;
  bool answers_escape_ = false;
  std::function<void(BarButtonItem&)> action_;
};

struct NavigationItem {
  std::string title;
  // Shown on the back button of the controller above (empty: the title).
  std::string back_button_title;
  bool hides_back_button = false;
  std::vector<std::shared_ptr<BarButtonItem>> left_items;
  std::vector<std::shared_ptr<BarButtonItem>> right_items;
};

}  // namespace platform::ui
