#include "viewer/ui/pvgsv_snap_logic_provider.h"

#include <cmath>

namespace folivo {

using Constants = PVGSVSnapLogicProviderConstants;

void PVGSVSnapLogicProvider::updateRectsForSnapping(std::vector<platform::ui::Rect>& rects) {
  for (Axis& axis : axes_)
    for (auto& set : axis.edges) set.clear();
  for (const platform::ui::Rect& r : rects) {
    axes_[0].edges[0].insert(r.x());
    axes_[0].edges[1].insert(r.x() + r.width());
    axes_[1].edges[0].insert(r.y());
    axes_[1].edges[1].insert(r.y() + r.height());
  }
  snapBBoxes_ = std::move(rects);
  rects.clear();
}

bool PVGSVSnapLogicProvider::setContainsElementInRange(const std::set<double>& set, double start,
                                                       double end, double* found) {
  const auto it = set.lower_bound(start);
  if (it == set.end() || *it > end) return false;
  *found = *it;
  return true;
}

PVGSVSnapLogicProvider::PassResult PVGSVSnapLogicProvider::edgePass(Axis& axis, int edge,
                                                                    double delta, double coord) {
  if (delta == 0 || std::fabs(delta) > Constants::speedThreshold) return {delta, false};
  double released = 0;
  if (axis.snapped[edge]) {
    if (std::fabs(coord + delta + axis.heldDelta - axis.snapCoord) < Constants::unsnapThreshold) {
      axis.heldDelta += delta;
      return {0, true};
    }
    // Pulled far enough: the edge lets go and follows the finger again,
    // with the movement it held back, unless it finds another snap edge.
    axis.snapped[edge] = false;
    released = axis.heldDelta;
    axis.heldDelta = 0;
  }
  // The window leaves out the edge's own coordinate; moving back, the
  // farthest edge within reach is taken.
  const double start = delta > 0 ? coord + 1 : coord + delta - Constants::snapThreshold;
  const double end = delta > 0 ? coord + delta + Constants::snapThreshold : coord - 1;
  double found = 0;
  if (setContainsElementInRange(axis.edges[edge], start, end, &found)) {
    // One edge of an axis holds at a time.
    axis.snapped[edge] = true;
    axis.snapped[1 - edge] = false;
    axis.heldDelta = 0;
    axis.snapCoord = found;
    return {found - coord, true};
  }
  return {released + delta, false};
}

double PVGSVSnapLogicProvider::axisDelta(Axis& axis, double delta, double low, double high) {
  // The left (top) edge comes first; the right (bottom) edge snaps or
  // holds only when the first does not.
  const PassResult first = edgePass(axis, 0, delta, low);
  if (first.holds) return first.delta;
  const PassResult second = edgePass(axis, 1, delta, high);
  if (second.holds) return second.delta;
  // Either pass may have let go of its edge: the released movement counts.
  return first.delta + second.delta - delta;
}

double PVGSVSnapLogicProvider::horizontalDeltaGivenInitialDelta(double delta, double xMin,
                                                                double xMax) {
  return axisDelta(axes_[0], delta, xMin, xMax);
}

double PVGSVSnapLogicProvider::verticalDeltaGivenInitialDelta(double delta, double yMin,
                                                              double yMax) {
  return axisDelta(axes_[1], delta, yMin, yMax);
}

PVGSVSnapInfo PVGSVSnapLogicProvider::currentSnapInfoForRect(const platform::ui::Rect& rect) const {
  PVGSVSnapInfo info;
  info.bboxes = &snapBBoxes_;
  const double x0 = rect.x(), x1 = rect.x() + rect.width();
  const double y0 = rect.y(), y1 = rect.y() + rect.height();
  info.leftMatched = axes_[0].edges[0].count(x0) > 0;
  info.rightMatched = axes_[0].edges[1].count(x1) > 0;
  info.topMatched = axes_[1].edges[0].count(y0) > 0;
  info.bottomMatched = axes_[1].edges[1].count(y1) > 0;
  if (info.leftMatched || info.rightMatched || info.topMatched || info.bottomMatched) {
    for (std::size_t i = 0; i < snapBBoxes_.size(); ++i) {
      const platform::ui::Rect& b = snapBBoxes_[i];
      if (b.x() == x0 || b.x() + b.width() == x1 || b.y() == y0 || b.y() + b.height() == y1)
        info.matchedIndices.push_back(i);
    }
  }
  return info;
}

}  // namespace folivo
