// The buttons of navigation bars and toolbars, and what a controller shows
// in the navigation bar while it is on top.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/image.h"

namespace platform::ui {

class BarButtonItem {
 public:
  enum class SystemItem { kNone, kDone, kCancel, kEdit, kAdd, kFlexibleSpace, kFixedSpace };

  explicit BarButtonItem(std::string title = {}, std::function<void(BarButtonItem&)> action = nullptr)
      : title_(std::move(title)), action_(std::move(action)) {}
  static std::shared_ptr<BarButtonItem> System(SystemItem item, std::function<void(BarButtonItem&)> action = nullptr);

  const std::string& title() const { return title_; }
  void set_title(std::string title) { title_ = std::move(title); }
  const Image& image() const { return image_; }
  void set_image(Image image) { image_ = std::move(image); }
  SystemItem system_item() const { return system_item_; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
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
  std::string title_;
  Image image_;
  SystemItem system_item_ = SystemItem::kNone;
  bool enabled_ = true;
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
