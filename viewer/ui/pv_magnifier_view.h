// The loupe shown while a selection handle is dragged: a rounded, bordered
// window showing the region of another view (the page canvas) around a
// point enlarged half as much again, cropped to the loupe's own size. Its
// picture is the canvas drawn into an image, replaced at each placement.
#pragma once

#include <memory>

#include "platform/ui/view.h"

namespace folivo {

struct PVMagnifierViewConstants {
  static float borderWidth() { return 3; }
  static float cornerRadius() { return 8; }
  static float scaleFactor() { return 1.5f; }
};

class PVMagnifierView final : public platform::ui::View {
 public:
  explicit PVMagnifierView(const platform::ui::Rect& frame);
  std::string DebugName() const override { return "PVMagnifierView"; }

  std::shared_ptr<platform::ui::View> viewToMagnify() const { return viewToMagnify_.lock(); }
  void setViewToMagnify(const std::shared_ptr<platform::ui::View>& view) { viewToMagnify_ = view; }
  platform::ui::Point locationInView() const { return locationInView_; }
  // The point, in the magnified view's space, shown at the loupe's centre:
  // the loupe's only subview becomes a new picture of the region there.
  void setLocationInView(platform::ui::Point point);

 private:
  std::weak_ptr<platform::ui::View> viewToMagnify_;
  platform::ui::Point locationInView_;
};

}  // namespace folivo
