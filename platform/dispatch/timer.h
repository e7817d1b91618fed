// A timer on the main loop: it fires its action after its interval, and
// again every interval when it repeats (missed fires coalesce into one, on
// the grid of its start). It holds its target weakly: once the target is
// gone the timer invalidates itself and does nothing, so a timer can never
// call into a freed object. The loop keeps a scheduled timer alive; the
// caller keeps a pointer only to invalidate it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/main_loop.h"

namespace platform::dispatch {

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  // Fires action(target, timer) every interval seconds (at least a
  // millisecond) from now on the loop.
  template <class T>
  static std::shared_ptr<Timer> Schedule(double interval, bool repeats,
                                         const std::shared_ptr<T>& target,
                                         std::function<void(T&, Timer&)> action,
                                         std::string name = "timer",
                                         MainLoop& loop = MainLoop::Main()) {
    auto timer = std::shared_ptr<Timer>(new Timer(
        interval, repeats,
        [weak = std::weak_ptr<T>(target), action = std::move(action)](Timer& timer) {
          std::shared_ptr<T> strong = weak.lock();
          if (!strong) return false;
          action(*strong, timer);
          return true;
        },
        std::move(name), loop));
    timer->Arm();
    return timer;
  }

  ~Timer();
  // No fire from now on. On the loop's thread, as every call here.
  void Invalidate();
  bool IsValid() const { return valid_; }
  // Fires now (a repeating timer keeps its schedule; a one-shot one is
  // then done).
  void Fire();
  double interval() const { return interval_; }
  bool repeats() const { return repeats_; }
  // When it fires next, on the loop's clock.
  double fire_time() const { return fire_time_; }
  const std::string& name() const { return name_; }

 private:
  Timer(double interval, bool repeats, std::function<bool(Timer&)> action, std::string name,
        MainLoop& loop);
  void Arm();
  void OnDue();

  double interval_;
  bool repeats_;
  std::function<bool(Timer&)> action_;
  std::string name_;
  MainLoop& loop_;
  double fire_time_;
  MainLoop::TaskId pending_ = 0;
  bool valid_ = true;
};

}  // namespace platform::dispatch
