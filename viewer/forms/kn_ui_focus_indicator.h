// The frame drawn around the form field being edited: red for a required
// field, blue for an optional one, two points wide along the editor's
// edge (one point outside it, one inside). It lies above the editor as
// its sibling, takes no touches and follows every move and resize of the
// editor until it is detached.
#pragma once

#include <memory>

#include "platform/ui/geometry.h"
#include "platform/ui/view.h"
#include "pods/building-blocks/managed_observers.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

struct KNUIFocusIndicatorConstants {
  // Single-precision components widened, as the platform stored them.
  static platform::ui::Color optionalColor() { return platform::ui::Color::Rgb(0.2f, 0.4f, 1.0f, 1.0f); }
  static platform::ui::Color requiredColor() { return platform::ui::Color::Rgb(1.0f, 0.0f, 0.0f, 1.0f); }
};

class KNUIFocusIndicator final : public platform::ui::View, public folivo::PKNFloatingView {
 public:
  // The field view must be in a superview (a broken invariant otherwise);
  // the indicator is added to it, above the field view.
  static std::shared_ptr<KNUIFocusIndicator> initWithFieldView(const std::shared_ptr<platform::ui::View>& fieldView,
                                                               bool required);
  ~KNUIFocusIndicator() override;
  std::string DebugName() const override { return "KNUIFocusIndicator"; }

  // The frame grown by one point on every side.
  static platform::ui::Rect frameFromFieldViewFrame(const platform::ui::Rect& frame);

  platform::ui::View* fieldView() const { return field_view_.get(); }
  const platform::ui::Color& frameColor() const { return frame_color_; }
  // Out of the view tree, no longer following the field view.
  void detach();

  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;
  // ---- PKNFloatingView: above the page content, zoomed with it.
  bool floats() override { return true; }
  bool autoTransform() override { return true; }

 private:
  KNUIFocusIndicator() = default;

  std::shared_ptr<platform::ui::View> field_view_;
  platform::ui::Color frame_color_;
  pods::BBObserverManager observers_{this};
  std::weak_ptr<pods::BBManagedObserver> frame_key_path_observer_;
};
