/*
 * Turns a plane view into a walker on the heap, starting at the view's data, or null without any.
 */
#include "engine/raster/plane.h"

namespace morvane::imaging_model {

PlaneCursor* MakePlaneWalker(mvk::transient_heap& heap, const PlaneView& view) {
  return heap.create<PlaneCursor>(PlaneCursor{view.noData ? nullptr : view.data, view.origin,
                                              view.descriptor, view.data, view.noData});
}

}  // namespace morvane::imaging_model
