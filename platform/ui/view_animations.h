// The animations a view runs: shared by the view and its animation code.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

enum class AnimatedProperty { kCenter, kBounds, kTransform, kAlpha, kBackground, kScaleKeyframes };

struct AnimationGroup {
  std::function<void(bool)> completion;
  bool superseded = false;
};

struct View::Animations {
  struct Entry {
    AnimatedProperty property;
    Presentation from;
    double start;
    double duration;
    AnimationOptions options;
    std::shared_ptr<AnimationGroup> group;
    std::vector<std::pair<double, double>> keyframes;
  };
  std::vector<Entry> entries;
};

}  // namespace platform::ui
