// The alignment rulers of a moved selection frame: a thin line across the
// whole pages view along each frame edge that lies on a box's edge, and an
// outline round every box sharing an edge with the frame.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/view.h"
#include "viewer/ui/pvgsv_snap_logic_provider.h"

namespace folivo {

struct PVGSVRulersConstants {
  static constexpr float rulerThickness = 1;
  static constexpr float rulerLabelFontSize = 12;
  static constexpr float bboxBorderWidth = 1;
  static platform::ui::Color rulerColor() {
    return platform::ui::Color::Rgb(112 / 255.0, 254 / 255.0, 114 / 255.0, 0.75);
  }
  static platform::ui::Color bboxBorderColor() { return rulerColor(); }
};

// What the rulers read of the frame and of the document view around it.
class PVGSVRulersHost {
 public:
  virtual ~PVGSVRulersHost() = default;
  // The document's scroll offset, in points.
  virtual platform::ui::Point scrollOffset() const = 0;
  // The frame's selection line offset on both axes.
  virtual platform::ui::Point visibleContentOffset() const = 0;
  // The document view controller's content inset.
  virtual platform::ui::EdgeInsets contentInset() const = 0;
  // The view the rulers and outlines are drawn in.
  virtual platform::ui::View& pagesView() const = 0;
};

class PVGSVRulers {
 public:
  // The four rulers join the pages view, hidden.
  explicit PVGSVRulers(PVGSVRulersHost& host);
  ~PVGSVRulers();
  PVGSVRulers(const PVGSVRulers&) = delete;
  PVGSVRulers& operator=(const PVGSVRulers&) = delete;

  void setVisibility(bool left, bool right, bool top, bool bottom);
  // Places the visible rulers and outlines the matched boxes for the
  // frame's integral frame.
  void updateWithFrame(const platform::ui::Rect& frame, const PVGSVSnapInfo& info);
  void hide();
  void removeMatchedBBoxesFromView();

  const platform::ui::View& leftRuler() const { return *leftRuler_; }
  const platform::ui::View& rightRuler() const { return *rightRuler_; }
  const platform::ui::View& topRuler() const { return *topRuler_; }
  const platform::ui::View& bottomRuler() const { return *bottomRuler_; }
  const std::vector<std::shared_ptr<platform::ui::View>>& matchedBBoxes() const {
    return matchedBBoxes_;
  }

 private:
  PVGSVRulersHost& host_;
  std::shared_ptr<platform::ui::View> leftRuler_, rightRuler_, topRuler_, bottomRuler_;
  std::vector<std::shared_ptr<platform::ui::View>> matchedBBoxes_;
};

}  // namespace folivo
