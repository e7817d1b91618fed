// The scan screens' small views and colours: the two shared colours, the
// square drawn where the camera focuses, and the page-count badge. The
// toolkit has no tab bar, so the badge draws its capsule itself.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/view.h"

namespace pods {

class ZFKSAppearance {
 public:
  static platform::ui::Color COLOR_IOS_TINT_BLUE();
  static platform::ui::Color COLOR_BACKGROUNG_LIGHT_GRAY();
};

// Clear, with a 1.5-point border of rounded corners, four ticks inwards
// from the middle of each side; it starts a quarter larger and shrinks to
// its size over a quarter second.
class ZFKSAutoFocusSquare : public platform::ui::View {
 public:
  static constexpr std::uint32_t kColor = 0xFDC94F;
  static constexpr double kLineWidth = 1.5;
  explicit ZFKSAutoFocusSquare(const platform::ui::Rect& frame);
  std::string DebugName() const override { return "ZFKSAutoFocusSquare"; }
  bool small_square() const { return small_square_; }
  void setSmall_square(bool small);
  // The four ticks, each from a side's middle inwards: L = 60 and t = 8, or
  // L = 40 and t = 6 for the small square.
  struct Segment {
    platform::ui::Point from, to;
  };
  static std::array<Segment, 4> Ticks(bool small);
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;

 private:
  bool small_square_ = false;
};

// A number in a red capsule; 0 shows nothing.
class ZFKScanBadgeImpl : public platform::ui::View {
 public:
  static constexpr double kHeight = 18;
  static constexpr double kPadding = 5;
  static constexpr double kFontSize = 13;
  static platform::ui::Color BadgeColor();
  ZFKScanBadgeImpl();
  static std::shared_ptr<ZFKScanBadgeImpl> initScanBadgeImpl() { return std::make_shared<ZFKScanBadgeImpl>(); }
  std::string DebugName() const override { return "ZFKScanBadgeImpl"; }
  long badge() const { return badge_; }
  void setBadge(long badge);
  // The text shown ("%d"), nothing for 0.
  const std::optional<std::string>& badgeValue() const { return value_; }
  platform::ui::Size SizeThatFits(platform::ui::Size) const override;
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;

 private:
  long badge_ = 0;
  std::optional<std::string> value_;
};

class ZFKScanBadgeView : public platform::ui::View {
 public:
  explicit ZFKScanBadgeView(const platform::ui::Rect& frame = {});
  std::string DebugName() const override { return "ZFKScanBadgeView"; }
  long badgeNumber() const { return number_; }
  void setBadgeNumber(long number);
  const std::shared_ptr<ZFKScanBadgeImpl>& impl() const { return impl_; }

 private:
  long number_ = 0;
  std::shared_ptr<ZFKScanBadgeImpl> impl_;
};

}  // namespace pods
