// Snapping of a moved or resized selection frame to the edges of the other
// boxes of its page: an edge that comes near the same edge of a box jumps
// onto it and holds there for a few points of further pull; the snap
// information says which frame edges lie exactly on a box edge, and which
// boxes share them.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "platform/ui/geometry.h"

namespace folivo {

// Edge types.
enum PVGSVEdgeType : std::int32_t { kLeftEdge = 0, kRightEdge = 1, kTopEdge = 2, kBottomEdge = 3 };

struct PVGSVSnapLogicProviderConstants {
  // How far beyond the moved edge the search for a snap edge reaches.
  static constexpr float snapThreshold = 5;
  // How far a held edge may be pulled (strictly less) before it lets go.
  static constexpr float unsnapThreshold = 5;
  // The largest movement of one event that snaps; faster ones pass.
  static constexpr float speedThreshold = 8;
};

struct PVGSVSnapInfo {
  const std::vector<platform::ui::Rect>* bboxes = nullptr;  // the provider's own boxes
  std::vector<std::uint64_t> matchedIndices;
  bool leftMatched = false;
  bool rightMatched = false;
  bool topMatched = false;
  bool bottomMatched = false;
};

class PVGSVSnapLogicProvider {
 public:
  // Takes the boxes over (rects is left empty); what is held stays held.
  void updateRectsForSnapping(std::vector<platform::ui::Rect>& rects);

  // The movement the frame is to make on an axis for the finger's delta,
  // given the frame's two edges on that axis before the move.
  double horizontalDeltaGivenInitialDelta(double delta, double xMin, double xMax);
  double verticalDeltaGivenInitialDelta(double delta, double yMin, double yMax);

  PVGSVSnapInfo currentSnapInfoForRect(const platform::ui::Rect& rect) const;

  // The smallest element of the set in [start, end].
  static bool setContainsElementInRange(const std::set<double>& set, double start, double end,
                                        double* found);

  bool leftEdgeSnapped() const { return axes_[0].snapped[0]; }
  bool rightEdgeSnapped() const { return axes_[0].snapped[1]; }
  bool topEdgeSnapped() const { return axes_[1].snapped[0]; }
  bool bottomEdgeSnapped() const { return axes_[1].snapped[1]; }

 private:
  // One axis: its two edges' sets (low, high) and what is held.
  struct Axis {
    std::set<double> edges[2];
    bool snapped[2] = {false, false};
    double heldDelta = 0;  // finger movement held back while an edge is held
    double snapCoord = 0;  // the snap edge found last
  };
  struct PassResult {
    double delta;
    bool holds;  // the edge snapped or is held
  };
  static PassResult edgePass(Axis& axis, int edge, double delta, double coord);
  static double axisDelta(Axis& axis, double delta, double low, double high);

  Axis axes_[2];  // horizontal, vertical
  std::vector<platform::ui::Rect> snapBBoxes_;
};

}  // namespace folivo
