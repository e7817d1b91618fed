// The tool switcher's rows: a tool's row (image, name, badge and the
// separator line under it), a command row (My Account, Help, or the empty
// gap) and the badge, a label that keeps a margin around its text.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace app {

class KNToolSwitcherBadgeLabel : public platform::ui::Label {
 public:
  using Label::Label;
  std::string DebugName() const override { return "KNToolSwitcherBadgeLabel"; }
  platform::ui::EdgeInsets edgeInsets;
  // The text inside the bounds shrunk by edgeInsets.
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;
  // The label's own size grown by the insets.
  platform::ui::Size IntrinsicContentSize() const override;
};

// A row: clear, and of the selected-cell colour while selected.
class KNToolSwitcherCell : public platform::ui::TableViewCell {
 public:
  KNToolSwitcherCell();
  void set_selected(bool selected) override;
};

class KNToolSwitcherToolCell : public KNToolSwitcherCell {
 public:
  static constexpr const char* kReuseIdentifier = "KNToolSwitcherToolCell";
  static platform::ui::EdgeInsets edgeInsets() { return {2, 10, 3, 10}; }
  static double cornerRadius() { return 4; }
  static double badgeLabelRightMargin() { return 16; }

  KNToolSwitcherToolCell();
  std::string DebugName() const override { return "KNToolSwitcherToolCell"; }
  void LayoutSubviews() override;

  // Shows the badge with the text; nothing or an empty text hides it.
  void updateBadgeText(const std::optional<std::string>& text);

  platform::ui::ImageView& toolImageView() { return *tool_image_view_; }
  platform::ui::Label& toolLabel() { return *tool_label_; }
  KNToolSwitcherBadgeLabel& badgeLabel() { return *badge_label_; }
  platform::ui::View& border() { return *border_; }
  // The badge's distance from the trailing edge.
  double badgeLabelTrailingConstraint = 0;
  // Under test automation: the row of the active tool carries a check.
  bool checkmark = false;

 private:
  std::shared_ptr<platform::ui::ImageView> tool_image_view_;
  std::shared_ptr<platform::ui::Label> tool_label_;
  std::shared_ptr<KNToolSwitcherBadgeLabel> badge_label_;
  std::shared_ptr<platform::ui::View> border_;
};

class KNToolSwitcherCommandCell : public KNToolSwitcherCell {
 public:
  static constexpr const char* kReuseIdentifier = "KNToolSwitcherCommandCell";
  KNToolSwitcherCommandCell();
  std::string DebugName() const override { return "KNToolSwitcherCommandCell"; }
  void LayoutSubviews() override;
  platform::ui::Label& label() { return *label_; }
  platform::ui::View& border() { return *border_; }

 private:
  std::shared_ptr<platform::ui::Label> label_;
  std::shared_ptr<platform::ui::View> border_;
};

}  // namespace app
