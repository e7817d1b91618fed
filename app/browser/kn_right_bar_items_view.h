// The right side of a file list's top bar: its buttons side by side
// without gaps, each at least 44 points square and centred on the bar;
// a compact width shows the compact set (the overflow button), any other
// the regular set (new folder, select). A button may be in both sets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace app {

class KNRightBarItemsView : public platform::ui::View {
 public:
  static constexpr double kMinimumItemSize = 44;
  using Items = std::vector<std::shared_ptr<platform::ui::View>>;
  std::string DebugName() const override { return "KNRightBarItemsView"; }

  const Items& compactItems() const { return compact_; }
  const Items& regularItems() const { return regular_; }
  // The old set's items that are in neither new set leave the view.
  void setCompactItems(Items items);
  void setRegularItems(Items items);
  bool compact() const { return compact_active_; }
  // Shows the set of the size class and hides the other's items.
  void setCompact(bool compact);
  // The width the active set needs.
  double requiredWidth() const;
  void LayoutSubviews() override;

 private:
  void replace(Items& set, const Items& other, Items items);
  void updateVisibility();
  Items compact_;
  Items regular_;
  bool compact_active_ = false;
};

}  // namespace app
