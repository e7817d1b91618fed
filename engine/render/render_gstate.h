// RenderGState: the graphics state of the render consumer, which adds the
// soft mask to the state every consumer keeps. The mask is shared by every
// copy of the state; a transparency group or soft-mask group starting to
// draw drops it with the other transparency parameters.
#pragma once

#include "engine/colour/soft_mask.h"
#include "engine/content/gstate.h"

namespace morvane::pdf::render {

class RenderGState : public GState {
 public:
  using GState::GState;
  RenderGState(const RenderGState& other) = default;

  void ResetTransparencyParameters() override {
    GState::ResetTransparencyParameters();
    soft_mask_.reset();
  }

  const SoftMaskRef& soft_mask() const { return soft_mask_; }
  void SetSoftMask(SoftMaskRef mask) { soft_mask_ = std::move(mask); }

 private:
  SoftMaskRef soft_mask_;
};

}  // namespace morvane::pdf::render
