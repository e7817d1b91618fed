// Raw touches as the window hands them out: an identity for the finger, a
// phase, where it is and was (window points), when (the main loop's
// clock) and how many taps in a row it makes.
#pragma once

#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

class View;

enum class TouchPhase { kBegan, kMoved, kStationary, kEnded, kCancelled };

struct Touch {
  int id = 0;
  TouchPhase phase = TouchPhase::kBegan;
  Point location;           // in the window
  Point previous_location;  // in the window
  double timestamp = 0;
  // 1 for a first tap; 2 for a touch that began soon after and near the
  // one before it ended; and so on.
  int tap_count = 1;
  // What touches: 0 a finger, 2 a stylus (a pen).
  int type = 0;
  // The view the touch began in.
  View* view = nullptr;

  Point LocationIn(const View* view) const;
  Point PreviousLocationIn(const View* view) const;
};

class TouchEvent {
 public:
  double timestamp = 0;
  // Every touch down (and those ending now), one a finger.
  std::vector<Touch> touches;
  // The ids of those that changed in this event.
  std::vector<int> changed;

  const Touch* Find(int id) const {
    for (const Touch& t : touches)
      if (t.id == id) return &t;
    return nullptr;
  }
  std::vector<const Touch*> ChangedTouches() const {
    std::vector<const Touch*> out;
    for (int id : changed)
      if (const Touch* t = Find(id)) out.push_back(t);
    return out;
  }
  // The touches still down after this event.
  int ActiveCount() const {
    int n = 0;
    for (const Touch& t : touches) n += t.phase != TouchPhase::kEnded && t.phase != TouchPhase::kCancelled;
    return n;
  }
};

}  // namespace platform::ui
