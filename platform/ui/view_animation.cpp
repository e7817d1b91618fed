// View animations: a change made inside Animate takes its value at once,
// and what is drawn moves from the value drawn before to the new one along
// a timing curve or a spring, in the main loop's time. Nothing ticks: the
// value drawn is computed from the clock whenever the view is drawn, and
// the completion is a task due when the animation ends.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/main_thread.h"
#include "platform/ui/view.h"
#include "platform/ui/view_animations.h"

namespace platform::ui {

namespace {


// A cubic timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1).
double CubicTiming(double x1, double y1, double x2, double y2, double x) {
  // The cubic's four Bernstein terms, with the first dropped because its end point is 0 and the
  // last carrying weight 1 for the end point at 1. It serves both axes: x1, x2 give the time and
  // y1, y2 the progress.
  const auto bezier = [](double p1, double p2, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  // The curve gives x and y in terms of t, so t is found first by halving [0, 1] until bezier(x1,
  // x2, t) meets x. This needs x to rise with t, which holds for x1 and x2 within 0 to 1. For
  // (0.42, 0, 1, 1) and x = 0.6575 it finds t = 0.5, and the progress returned is 0.5.
  double lo = 0, hi = 1, t = x;
  for (int i = 0; i < 50; ++i) {
    t = (lo + hi) / 2;
    if (bezier(x1, x2, t) < x) lo = t;
    else hi = t;
  }
  return bezier(y1, y2, t);
}

// k is not limited to 0..1: a spring's overshoot of k = 1.1 takes 0 to 100 as far as 110.
double Lerp(double a, double b, double k) { return a + (b - a) * k; }

// Drops the entries of a group whose time is up.
template <class Entries>
void EraseGroup(Entries& entries, const std::shared_ptr<AnimationGroup>& group) {
  // The entries left keep their order, which CurrentPresentation relies on when a keyframe scale
  // is combined with the transform computed before it.
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const auto& e) { return e.group == group; }),
                entries.end());
}


// The Animate block being recorded on this thread: the views changed in it
// and what each drew before its first change.
struct Recording {
  double duration;
  View::AnimationOptions options;
  std::shared_ptr<AnimationGroup> group;
  std::vector<std::pair<std::weak_ptr<View>, View::Presentation>> views;
};
// Points to a Recording on the stack of Animate and is null outside a block, so a change made then
// takes effect with no animation.
thread_local Recording* t_recording = nullptr;

// Maps time since the start to the share of the way covered: 0 until the delay has passed, 1 from
// the end on. In between, a spring may go above 1, so callers with a limited range must clamp.
double Progress(const View::AnimationOptions& options, double elapsed, double duration) {
  if (duration <= 0 || elapsed >= duration) return 1;
  if (elapsed <= 0) return 0;
  const double x = elapsed / duration;
  if (options.spring_damping > 0) {
    const double zeta = std::min(options.spring_damping, 1.0);
    // Picks the frequency so that the decay factor exp(-zeta * omega * t) has fallen to 1/1000 at
    // t = duration, which keeps the final step to exactly 1 small. With zeta 0.5 and duration 0.5,
    // omega is about 27.6.
    const double omega = std::log(1000.0) / (zeta * duration);
    // The slope of both spring formulas at t = 0 is v0, so the velocity is in whole distances per
    // unit of time.
    const double v0 = options.spring_velocity;
    const double t = elapsed;
    // Critical damping has its own formula, since wd below would be 0 and is divided by.
    if (zeta >= 1) return 1 - std::exp(-omega * t) * (1 + (omega - v0) * t);
    const double wd = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) *
                   (std::cos(wd * t) + (zeta * omega - v0) / wd * std::sin(wd * t));
  }
  switch (options.curve) {
    case View::Curve::kLinear: return x;
    case View::Curve::kEaseIn: return CubicTiming(0.42, 0, 1, 1, x);
    case View::Curve::kEaseOut: return CubicTiming(0, 0, 0.58, 1, x);
    case View::Curve::kEaseInOut: return CubicTiming(0.42, 0, 0.58, 1, x);
  }
  return x;
}

}  // namespace

// Starts from the values set on the view and lets each running entry replace its own property. The
// target is the member as it is now, not a copy taken at the start, so a value set midway becomes
// the new end of the motion.
View::Presentation View::CurrentPresentation() const {
  Presentation p{center_, bounds_, transform_, alpha_, background_color_, projective_};
  if (!animations_ || animations_->entries.empty()) return p;
  const double now = dispatch::MainLoop::Main().Now();
  for (const auto& e : animations_->entries) {
    // During the delay the elapsed time is negative and k is 0, so the old value goes on being
    // drawn: start 10, delay 0.5, now 10.2 gives -0.3.
    const double k = Progress(e.options, now - e.start - e.options.delay, e.duration);
    switch (e.property) {
      case AnimatedProperty::kCenter:
        p.center = {Lerp(e.from.center.x, center_.x, k), Lerp(e.from.center.y, center_.y, k)};
        break;
      case AnimatedProperty::kBounds:
        p.bounds = Rect(Lerp(e.from.bounds.x(), bounds_.x(), k), Lerp(e.from.bounds.y(), bounds_.y(), k),
                        Lerp(e.from.bounds.width(), bounds_.width(), k),
                        Lerp(e.from.bounds.height(), bounds_.height(), k));
        break;
      case AnimatedProperty::kTransform: {
        const AffineTransform& a = e.from.transform;
        const AffineTransform& b = transform_;
        // The matrix is mixed entry by entry, not as an angle: in a half turn, a goes from 1 to -1
        // and passes 0 at k = 0.5.
        p.transform = {Lerp(a.a, b.a, k), Lerp(a.b, b.b, k), Lerp(a.c, b.c, k),
                       Lerp(a.d, b.d, k), Lerp(a.tx, b.tx, k), Lerp(a.ty, b.ty, k)};
        break;
      }
      case AnimatedProperty::kAlpha: p.alpha = std::clamp(Lerp(e.from.alpha, alpha_, k), 0.0, 1.0); break;
      case AnimatedProperty::kBackground: {
        const Color& a = e.from.background;
        const Color& b = background_color_;
        p.background = {Lerp(a.red, b.red, k), Lerp(a.green, b.green, k), Lerp(a.blue, b.blue, k),
                        Lerp(a.alpha, b.alpha, k)};
        break;
      }
      case AnimatedProperty::kScaleKeyframes: {
        const double x = std::clamp((now - e.start) / e.duration, 0.0, 1.0);
        const auto& f = e.keyframes;
        // Past the last key its scale holds. Between keys the scale is linear: (0, 1), (0.5, 1.2)
        // at x = 0.25 gives 1.1.
        double scale = f.back().second;
        for (std::size_t i = 0; i + 1 < f.size(); ++i) {
          if (x <= f[i + 1].first) {
            const double span = f[i + 1].first - f[i].first;
            scale = span > 0 ? Lerp(f[i].second, f[i + 1].second, (x - f[i].first) / span) : f[i + 1].second;
            break;
          }
        }
        if (x <= f.front().first) scale = f.front().second;
        // The scale is applied before the view's own transform and multiplies with it, so two
        // keyframe runs at 1.1 and 1.2 draw at 1.32.
        p.transform = AffineTransform::Scale(scale, scale).Then(p.transform);
        break;
      }
    }
  }
  return p;
}

// Moves the middle of the bounds to the origin, transforms, then moves it to the center. Bounds of
// 100 by 50 at center (200, 100) with a scale of 2 give (100, 50, 200, 100).
Rect View::presentation_frame() const {
  const Presentation p = CurrentPresentation();
  return AffineTransform::Translation(-p.bounds.MidX(), -p.bounds.MidY())
      .Then(p.transform)
      .Then(AffineTransform::Translation(p.center.x, p.center.y))
      .Apply(p.bounds);
}

double View::presentation_alpha() const { return CurrentPresentation().alpha; }

// Entries stay until their completion task erases them, so this is true during the delay too.
bool View::IsAnimating() const { return animations_ && !animations_->entries.empty(); }

void View::Animate(double duration, const std::function<void()>& changes,
                   std::function<void(bool)> completion, const AnimationOptions& options) {
  // One group ties together the entries of all views in the block and the completion task, so
  // losing a single property to a later animation makes the completion receive false.
  auto group = std::make_shared<AnimationGroup>();
  group->completion = std::move(completion);
  Recording recording{std::max(0.0, duration), options, group, {}};
  // What every view drew before the block: recorded by the first change of
  // each (BeforeAnimatableChange).
  Recording* outer = t_recording;
  t_recording = &recording;
  dispatch::RunReportingErrors("animation changes", changes);
  t_recording = outer;

  dispatch::MainLoop& loop = dispatch::MainLoop::Main();
  const double now = loop.Now();
  std::vector<std::weak_ptr<View>> animated;
  for (auto& [weak, before] : recording.views) {
    std::shared_ptr<View> view = weak.lock();
    if (!view) continue;
    const Presentation& from = before;
    if (!view->animations_) view->animations_ = std::make_unique<Animations>();
    auto& entries = view->animations_->entries;
    const auto add = [&](AnimatedProperty property, bool changed) {
      if (!changed) return;
      // At most one entry drives a property here. The motion does not jump when one replaces
      // another, because from holds what was drawn: an alpha caught at 0.5 starts again from 0.5.
      for (auto it = entries.begin(); it != entries.end();) {
        if (it->property == property) {
          it->group->superseded = true;
          it = entries.erase(it);
        } else {
          ++it;
        }
      }
      entries.push_back({property, from, now, recording.duration, options, group, {}});
    };
    // The comparison is with the value drawn before the block, so a property still moving counts
    // as changed even if the block left it alone, and takes this block's timing.
    add(AnimatedProperty::kCenter, from.center != view->center_);
    add(AnimatedProperty::kBounds, from.bounds != view->bounds_);
    add(AnimatedProperty::kTransform, from.transform != view->transform_);
    add(AnimatedProperty::kAlpha, from.alpha != view->alpha_);
    add(AnimatedProperty::kBackground, from.background != view->background_color_);
    animated.push_back(view);
    view->SetNeedsDisplay();
  }
  // Posted even when no view changed, so the completion still runs after the delay and duration.
  loop.PostAfter(
      options.delay + recording.duration,
      [group, animated] {
        // The entries go before the completion runs, so it finds this group's animation already
        // over.
        for (const auto& weak : animated) {
          if (std::shared_ptr<View> view = weak.lock(); view && view->animations_) {
            EraseGroup(view->animations_->entries, group);
            view->SetNeedsDisplay();
          }
        }
        if (group->completion) group->completion(!group->superseded);
      },
      "animation completion");
}

void View::AnimateScaleKeyframes(double duration, std::vector<std::pair<double, double>> keyframes,
                                 std::function<void(bool)> completion) {
  // CurrentPresentation reads the first and last key without checking, so an entry must have at
  // least one.
  if (keyframes.empty()) return;
  std::sort(keyframes.begin(), keyframes.end());
  auto group = std::make_shared<AnimationGroup>();
  group->completion = std::move(completion);
  if (!animations_) animations_ = std::make_unique<Animations>();
  dispatch::MainLoop& loop = dispatch::MainLoop::Main();
  // The lower bound on the duration keeps CurrentPresentation from dividing by zero. Earlier
  // keyframe entries are left in place.
  animations_->entries.push_back({AnimatedProperty::kScaleKeyframes, {}, loop.Now(), std::max(duration, 1e-6),
                                  {}, group, std::move(keyframes)});
  SetNeedsDisplay();
  loop.PostAfter(
      duration,
      [group, weak = weak_from_this()] {
        if (std::shared_ptr<View> view = weak.lock(); view && view->animations_) {
          EraseGroup(view->animations_->entries, group);
          view->SetNeedsDisplay();
        }
        if (group->completion) group->completion(!group->superseded);
      },
      "animation completion");
}

// Must be called before the member is written, or the value recorded as the old one would already
// be the new one.
void View::BeforeAnimatableChange() {
  if (window_) RequireMainThread("a view's change");
  if (!t_recording) return;
  // Only the first change in a block records the view; a second one would store a value the block
  // itself had set.
  for (const auto& [weak, before] : t_recording->views)
    if (weak.lock().get() == this) return;
  std::weak_ptr<View> weak = weak_from_this();
  if (weak.expired()) return;  // not owned by a shared pointer: nothing to animate
  t_recording->views.push_back({weak, CurrentPresentation()});
}

}  // namespace platform::ui
