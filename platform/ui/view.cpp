/*
 * Implements the view tree: geometry and appearance setters, hierarchy edits, layout, drawing, hit
 * tests and conversions between views. Setters store a value and ask the window for a new pass;
 * nothing is drawn or laid out inside them. Layout goes down from the topmost marked ancestor,
 * applying pins before LayoutSubviews, while drawing walks the same subview list from first to
 * last and hit testing walks it backwards. Geometry for layout and touches comes from the model
 * fields, whereas drawing places each view by CurrentPresentation, which may be in the middle of
 * an animation. The superview and window pointers are raw, so inserting, removing and destroying
 * views must keep them in step with the owning list.
 */
#include "platform/ui/view.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/executor.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/drawing_renderer.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/main_thread.h"
#include "platform/ui/view_animations.h"
#include "platform/ui/window.h"

namespace platform::ui {

// The colour is a function-local static, so callers may keep the reference; tint_color returns it
// when no view up the chain has a tint.
const Color& DefaultTintColor() {
  static const Color tint = Color::Rgb(0, 122 / 255.0, 1);
  return tint;
}

// The frame is split into a centre and bounds starting at the origin. The position lives in the
// centre alone, which leaves the bounds' origin free for scrolling.
View::View(const Rect& frame) : bounds_(0, 0, frame.width(), frame.height()), center_(frame.Center()) {
  RequireMainThread("View::View");
}

// Others may still hold shared pointers to the subviews. Their raw superview and window pointers
// are cleared here, since they would dangle once this view is gone.
View::~View() {
  for (const auto& subview : subviews_) {
    subview->superview_ = nullptr;
    subview->SetWindow(nullptr);
  }
}

Rect View::frame() const {
  // Without a transform the frame comes straight from the centre and size: centre (50, 40) and
  // bounds 20 x 10 give (40, 35, 20, 10). The bounds' origin plays no part.
  if (transform_.IsIdentity())
    return {center_.x - bounds_.width() / 2, center_.y - bounds_.height() / 2, bounds_.width(),
            bounds_.height()};
  return TransformToSuperview().Apply(bounds_);
}

// Splits the frame into a centre and a size and keeps the bounds' origin, so a scrolled view stays
// scrolled. A new size goes through set_bounds, which marks layout and tells the subclass;
// negative extents are stored as positive ones.
void View::set_frame(const Rect& frame) {
  BeforeAnimatableChange();
  SetObserved("frame", center_, frame.Center());
  if (Size(frame.size) != bounds_.size) {
    Rect bounds = bounds_;
    bounds.size = {std::abs(frame.width()), std::abs(frame.height())};
    set_bounds(bounds);
  }
}

void View::set_bounds(const Rect& bounds) {
  // Compared before SetObserved, which overwrites the old bounds.
  const bool resized = bounds.size != bounds_.size;
  // Must come before the value changes: inside an Animate block it keeps what is drawn now as the
  // animation's start.
  BeforeAnimatableChange();
  SetObserved("bounds", bounds_, bounds);
  if (resized) {
    SetNeedsLayout();
    // Called after the new bounds are stored, so an override reads the new size from bounds().
    BoundsSizeChanged();
    SetNeedsDisplay();
  } else {
    SetNeedsDisplay();  // the origin scrolled the content
  }
}

void View::set_center(Point center) {
  BeforeAnimatableChange();
  SetObserved("center", center_, center);
  SetNeedsDisplay();
}

void View::set_transform(const AffineTransform& transform) {
  BeforeAnimatableChange();
  SetObserved("transform", transform_, transform);
  SetNeedsDisplay();
}

void View::set_alpha(double alpha) {
  BeforeAnimatableChange();
  // NaN and infinities become 1 before the clamp, because std::clamp would let a NaN through. 1.7
  // is stored as 1, -0.2 as 0.
  SetObserved("alpha", alpha_, std::clamp(std::isfinite(alpha) ? alpha : 1.0, 0.0, 1.0));
  SetNeedsDisplay();
}

void View::set_hidden(bool hidden) {
  const bool was = hidden_;
  SetObserved("hidden", hidden_, hidden);
  SetNeedsDisplay();
  // Focus moves on a real change alone: hiding an already hidden panel must not give the focus
  // back a second time.
  if (holds_focus_ && window_ && was != hidden_) {
    if (hidden_) window_->GiveFocusBackFrom(this);
    else window_->FocusInto(*this);
  }
}

void View::set_background_color(const Color& color) {
  BeforeAnimatableChange();
  SetObserved("backgroundColor", background_color_, color);
  SetNeedsDisplay();
}

const Color& View::tint_color() const {
  // The nearest view with its own tint wins, starting at this one. The reference points into that
  // view, so copy the colour if it must outlast a change of tint or the view itself.
  for (const View* v = this; v; v = v->superview_)
    if (v->tint_color_) return *v->tint_color_;
  return DefaultTintColor();
}

void View::set_tint_color(std::optional<Color> color) {
  tint_color_ = color;
  SetNeedsDisplay();
}

void View::set_clips_to_bounds(bool clips) {
  clips_to_bounds_ = clips;
  SetNeedsDisplay();
}

void View::set_border_width(double width) {
  // The argument order matters: std::max(0.0, NaN) is 0, so a NaN width is stored as no border.
  // The corner radius relies on the same.
  border_width_ = std::max(0.0, width);
  SetNeedsDisplay();
}

void View::set_border_color(const Color& color) {
  border_color_ = color;
  SetNeedsDisplay();
}

void View::set_corner_radius(double radius) {
  corner_radius_ = std::max(0.0, radius);
  SetNeedsDisplay();
}

void View::set_shadow(const Shadow& shadow) {
  shadow_ = shadow;
  // The upper bound on the radius also bounds the work: DrawShadow fills one ring a point and one
  // more, so at most 65 for each view and frame.
  shadow_.radius = std::isfinite(shadow.radius) ? std::clamp(shadow.radius, 0.0, 64.0) : 0.0;
  shadow_.opacity = std::isfinite(shadow.opacity) ? std::clamp(shadow.opacity, 0.0f, 1.0f) : 0.0f;
  if (!std::isfinite(shadow_.offset.width) || !std::isfinite(shadow_.offset.height)) shadow_.offset = {0, 0};
  SetNeedsDisplay();
}

void View::set_contents(Image contents) {
  contents_ = std::move(contents);
  SetNeedsDisplay();
}

void View::set_content_mode(ContentMode mode) {
  content_mode_ = mode;
  SetNeedsDisplay();
}

// ---- Hierarchy

void View::AddSubview(std::shared_ptr<View> view) { InsertSubview(std::move(view), subviews_.size()); }

void View::InsertSubview(std::shared_ptr<View> view, std::size_t index) {
  RequireMainThread("View::InsertSubview");
  // Refuses null, the view itself and any of its ancestors. An ancestor as a subview would close a
  // loop of shared pointers and make the walks up and down the tree endless.
  if (!view || view.get() == this || IsDescendantOf(view.get())) return;
  // Reordering within the same superview calls no moved, added or removed hooks, as neither
  // superview nor window changes.
  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    const std::size_t from = static_cast<std::size_t>(it - subviews_.begin());
    subviews_.erase(it);
    // The index counts positions before the view was taken out, so it drops by one when the view
    // stood earlier. In [A, B, C], moving A to 2 gives index 1 and [B, A, C]; AddSubview(A) passes
    // 3, which becomes 2, and gives [B, C, A].
    if (index > from) --index;
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    SetNeedsDisplay();
    return;
  }
  view->RemoveFromSuperview();
  // The index is clamped here, after the removal above has run its hooks, against the list as it
  // is now; a too large index means on top.
  subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
  // Set before the hooks and SetWindow, so that code they run already finds the view in its new
  // place.
  view->superview_ = this;
  dispatch::RunReportingErrors(view->DebugName() + " moved to a superview",
                               [&] { view->DidMoveToSuperview(); });
  view->SetWindow(window());
  DidAddSubview(view.get());
  view->SetNeedsLayout();
  SetNeedsLayout();
  SetNeedsDisplay();
}

void View::RemoveFromSuperview() {
  if (window_) RequireMainThread("View::RemoveFromSuperview");
  View* parent = superview_;
  if (!parent) return;
  // Keeps the view alive until it has heard that it moved.
  std::shared_ptr<View> self = shared_from_this();
  // Told first, while the view is still in the list and knows its superview and window.
  parent->WillRemoveSubview(this);
  auto& list = parent->subviews_;
  list.erase(std::remove(list.begin(), list.end(), self), list.end());
  superview_ = nullptr;
  SetWindow(nullptr);
  dispatch::RunReportingErrors(DebugName() + " moved to a superview", [&] { DidMoveToSuperview(); });
  parent->SetNeedsLayout();
  parent->SetNeedsDisplay();
}

void View::BringSubviewToFront(View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  // Rotates instead of swapping, so the others keep their order: bringing B forward in [A, B, C,
  // D] gives [A, C, D, B].
  std::rotate(it, it + 1, subviews_.end());
  SetNeedsDisplay();
}

void View::SendSubviewToBack(View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  // The mirror case: sending C back in [A, B, C] gives [C, A, B].
  std::rotate(subviews_.begin(), it, it + 1);
  SetNeedsDisplay();
}

bool View::TakesKeyboardFocus() const {
  if (!is_accessibility_element_ ||
      !(accessibility_traits_ & (kAccessibilityTraitButton | kAccessibilityTraitLink)))
    return false;
  // The cast also accepts classes derived from the tap recogniser; a disabled recogniser does not
  // make the view a focus stop.
  return std::any_of(recognizers_.begin(), recognizers_.end(), [](const auto& r) {
    return r && r->enabled() && dynamic_cast<const TapGestureRecognizer*>(r.get());
  });
}

// A view counts as its own descendant.
bool View::IsDescendantOf(const View* view) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == view) return true;
  return false;
}

Window* View::window() const { return window_; }

void View::SetWindow(Window* window) {
  // A subtree shares one window pointer, so an equal pointer ends the walk here and the hook is
  // not called again.
  if (window_ == window) return;
  // A first responder leaving the window is dropped outright: it is not asked whether it may
  // resign, and its resign hook is not called here.
  if (window_ && window_->first_responder_ == this) {
    window_->first_responder_ = nullptr;
    // Undocked once the tree is settled: the window's views may be
    // changing now.
    dispatch::MainLoop::Main().Post(
        [weak = window_->weak_from_this()] {
          if (auto w = std::static_pointer_cast<Window>(weak.lock())) w->UpdateInputViews();
        },
        "undock input views");
  }
  window_ = window;
  // Subviews go first, so their DidMoveToWindow runs before this view's own.
  for (const auto& subview : subviews_) subview->SetWindow(window);
  dispatch::RunReportingErrors(DebugName() + " moved to a window", [&] { DidMoveToWindow(); });
  // A mark made while the view had no window could not schedule anything; it is picked up here.
  if (window && needs_layout_) window->ScheduleLayout();
}

View* View::ViewWithTag(int tag) {
  // Searches depth first, this view before its subviews. Tags start at 0, so searching for 0 finds
  // the first view that was never given one.
  if (tag_ == tag) return this;
  for (const auto& subview : subviews_)
    if (View* found = subview->ViewWithTag(tag)) return found;
  return nullptr;
}

// ---- Layout

void View::SetNeedsLayout() {
  // The mark is kept even without a window; SetWindow schedules the pass later.
  needs_layout_ = true;
  if (window_) {
    RequireMainThread("View::SetNeedsLayout");
    window_->ScheduleLayout();
  }
}

void View::LayoutIfNeeded() {
  // Marked ancestors first: their layout may move this view.
  View* top = this;
  // The loop goes on to the root, so the topmost marked ancestor wins, even past unmarked ones. If
  // none is marked, the pass starts at this view and still reaches marked views below it.
  for (View* v = superview_; v; v = v->superview_)
    if (v->needs_layout_) top = v;
  top->LayoutPass();
}

void View::LayoutPass() {
  if (needs_layout_) {
    // Cleared before the layout runs, so a mark set during it survives for a later pass instead of
    // being wiped out.
    needs_layout_ = false;
    dispatch::RunReportingErrors("layout of " + DebugName(), [&] {
      // Pins come first so that LayoutSubviews sees the pinned frames and can adjust them.
      ApplyPins();
      LayoutSubviews();
    });
  }
  // A copy: a layout may add or remove subviews.
  const auto subviews = subviews_;
  // A view that moved elsewhere during the pass is skipped. One added by a sibling's layout is not
  // in the copy, but InsertSubview has marked it for another pass.
  for (const auto& subview : subviews)
    if (subview->superview_ == this) subview->LayoutPass();
}

// Keeps the frame's origin, so the view grows or shrinks to the right and down and its centre
// moves.
void View::SizeToFit() {
  const Size size = SizeThatFits(bounds_.size);
  Rect f = frame();
  f.size = size;
  set_frame(f);
}

void View::Pin::set_constant(double constant) {
  // An unchanged constant asks for no layout, so a layout that sets the same constants again does
  // not keep scheduling itself.
  if (constant == constant_) return;
  constant_ = constant;
  if (view_->superview_) view_->superview_->SetNeedsLayout();
}

void View::Pin::set_active(bool active) {
  active_ = active;
  if (view_->superview_) view_->superview_->SetNeedsLayout();
}

View::Pin& View::AddPin(PinEdge edge, double constant) {
  // Each pin is allocated on its own, so the returned reference stays valid when later pins make
  // the vector grow.
  pins_.push_back(std::unique_ptr<Pin>(new Pin(this, edge, constant)));
  if (superview_) superview_->SetNeedsLayout();
  return *pins_.back();
}

void View::PinEdges(const EdgeInsets& insets) {
  AddPin(PinEdge::kLeft, insets.left);
  AddPin(PinEdge::kTop, insets.top);
  AddPin(PinEdge::kRight, insets.right);
  AddPin(PinEdge::kBottom, insets.bottom);
}

void View::ApplyPins() {
  for (const auto& subview : subviews_) {
    if (subview->pins_.empty()) continue;
    Rect f = subview->frame();
    // NaN stands for an edge without an active pin. If several active pins name the same edge, the
    // last one added wins.
    double left = NAN, right = NAN, top = NAN, bottom = NAN, cx = NAN, cy = NAN;
    double width = f.width(), height = f.height();
    for (const auto& pin : subview->pins_) {
      if (!pin->active()) continue;
      const double c = pin->constant();
      switch (pin->edge()) {
        // Measured from the bounds' edges, origin included: with the bounds scrolled to x = 100, a
        // left pin of 8 puts the view at x = 108.
        case PinEdge::kLeft: left = bounds_.MinX() + c; break;
        case PinEdge::kRight: right = bounds_.MaxX() - c; break;
        case PinEdge::kTop: top = bounds_.MinY() + c; break;
        case PinEdge::kBottom: bottom = bounds_.MaxY() - c; break;
        case PinEdge::kCenterX: cx = bounds_.MidX() + c; break;
        case PinEdge::kCenterY: cy = bounds_.MidY() + c; break;
        case PinEdge::kWidth: width = c; break;
        case PinEdge::kHeight: height = c; break;
      }
    }
    // Solves one axis; two edges beat a size, and an edge beats the centre. In bounds 320 wide,
    // left 10 and right 20 give x = 10 and width 290; right 20 alone with width 50 gives 300 - 50
    // = 250; centre 0 gives 160 - 25 = 135. With no pin the old origin stays.
    const auto solve = [](double lo, double hi, double mid, double& size, double origin) {
      if (!std::isnan(lo) && !std::isnan(hi)) {
        size = std::max(0.0, hi - lo);
        return lo;
      }
      if (!std::isnan(lo)) return lo;
      if (!std::isnan(hi)) return hi - size;
      if (!std::isnan(mid)) return mid - size / 2;
      return origin;
    };
    const double x = solve(left, right, cx, width, f.x());
    const double y = solve(top, bottom, cy, height, f.y());
    const Rect wanted(x, y, width, height);
    // Setting an equal frame would still tell observers and mark a change, so it is skipped.
    if (wanted != f) subview->set_frame(wanted);
  }
}

// ---- Drawing

void View::SetNeedsDisplay() {
  if (!window_) return;
  RequireMainThread("View::SetNeedsDisplay");
  window_->SetNeedsDisplay();
}

// With bounds (0, 100, 200, 50) and centre (100, 25), the point (0, 100) goes to (-100, -25) and
// then to (0, 0): content scrolled by 100 appears at the top.
AffineTransform View::TransformToSuperview() const {
  // Bounds space -> centred on the bounds' middle -> transformed -> at the
  // centre in the superview.
  return AffineTransform::Translation(-bounds_.MidX(), -bounds_.MidY())
      .Then(transform_)
      .Then(AffineTransform::Translation(center_.x, center_.y));
}

void View::set_projective_transform(const ProjectiveTransform& transform) {
  if (transform == projective_) return;
  projective_ = transform;
  SetNeedsDisplay();
}

void View::DrawHierarchy(DrawContext& context) const {
  const Presentation p = CurrentPresentation();
  // Tests the alpha drawn now, so a view fading to 0 is still drawn until the animation gets
  // there; hidden takes effect at once.
  if (hidden_ || p.alpha <= 0) return;
  if (!p.projective.IsIdentity()) {
    DrawWarped(context, p);
    return;
  }
  context.Save();
  context.ConcatTransform(AffineTransform::Translation(-p.bounds.MidX(), -p.bounds.MidY())
                              .Then(p.transform)
                              .Then(AffineTransform::Translation(p.center.x, p.center.y)));
  context.MultiplyAlpha(p.alpha);
  DrawBody(context, p);
  context.Restore();
}

void View::DrawBody(DrawContext& context, const Presentation& p) const {
  const Rect box = p.bounds;
  const Path outline = Path::RoundedRectangle(box, corner_radius_);
  if (shadow_.opacity > 0 && !box.IsEmpty()) DrawShadow(context, box);
  if (!p.background.IsClear()) context.FillPath(outline, p.background);
  // Confines the clip to content and subviews; the shadow before it and the border after it are
  // not clipped.
  context.Save();
  if (clips_to_bounds_) context.ClipToPath(outline);
  DrawContent(context);
  for (const auto& subview : subviews_) subview->DrawHierarchy(context);
  context.Restore();
  if (border_width_ > 0 && !border_color_.IsClear()) {
    // The border lies inside the bounds, over the content.
    const double inset = border_width_ / 2;
    StrokeStyle style;
    style.width = border_width_;
    context.StrokePath(
        Path::RoundedRectangle(box.Inset(inset, inset), std::max(0.0, corner_radius_ - inset)),
        border_color_, style);
  }
}

// The blur as rings: the outline grown by each step up to the radius, each
// ring faint enough that where all overlap (inside) the opacity is the
// shadow's, fading towards the radius outside.
void View::DrawShadow(DrawContext& context, const Rect& box) const {
  const int steps = static_cast<int>(std::ceil(shadow_.radius));
  const Rect moved(box.MinX() + shadow_.offset.width, box.MinY() + shadow_.offset.height, box.width(), box.height());
  // Solves 1 - (1 - layer)^(steps + 1) = opacity. Radius 3 and opacity 0.5 make four fills of
  // about 0.159 each, which together reach 0.5 inside. Radius 0 leaves one fill at full opacity.
  const double layer = 1 - std::pow(1 - static_cast<double>(shadow_.opacity), 1.0 / (steps + 1));
  const Color color = shadow_.color.WithAlpha(shadow_.color.alpha * layer);
  for (int i = steps; i >= 0; --i) {
    const double grow = steps == 0 ? 0 : shadow_.radius * i / steps;
    context.FillPath(Path::RoundedRectangle(moved.Inset(-grow, -grow), corner_radius_ + grow), color);
  }
}

void View::DrawWarped(DrawContext& context, const Presentation& p) const {
  if (p.bounds.IsEmpty()) return;
  // Bounds space to the superview's: about the centre, the warp, then the
  // affine transform.
  const AffineTransform& a = p.transform;
  ProjectiveTransform affine;
  affine.m11 = a.a, affine.m12 = a.b, affine.m21 = a.c, affine.m22 = a.d, affine.m41 = a.tx, affine.m42 = a.ty;
  const ProjectiveTransform full = ProjectiveTransform::Translation(-p.bounds.MidX(), -p.bounds.MidY())
                                       .Then(p.projective)
                                       .Then(affine)
                                       .Then(ProjectiveTransform::Translation(p.center.x, p.center.y));
  const std::array<double, 9> h = PlaneHomography(full);
  std::array<double, 9> inverse;
  // A view turned edge-on has collapsed to a line: its mapping has no inverse and there is nothing
  // to draw.
  if (!InvertHomography(h, inverse)) return;
  // A corner behind the eye (w ≤ 0) has no place in the plane.
  const Point corners[4] = {{p.bounds.MinX(), p.bounds.MinY()}, {p.bounds.MaxX(), p.bounds.MinY()},
                            {p.bounds.MinX(), p.bounds.MaxY()}, {p.bounds.MaxX(), p.bounds.MaxY()}};
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Point& c : corners) {
    // This divisor is linear across the plane, so four positive corners make it positive over the
    // whole rectangle. The negated test also rejects NaN.
    if (!(h[6] * c.x + h[7] * c.y + h[8] > 0)) return;
    const Point q = full.Apply(c);
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  }
  Rect box(x0, y0, x1 - x0, y1 - y0);
  // Only what the page shows is warped.
  const Rect page = context.transform().Inverted().Apply(Rect(0, 0, context.size().width, context.size().height));
  box = box.Intersection(page);
  if (box.IsEmpty()) return;
  const AffineTransform& ct = context.transform();
  // The square root of the determinant is the context's scale: doubling both axes gives 4, hence
  // 2. The limits keep the flat picture from being too coarse or too large.
  const double scale = std::clamp(std::sqrt(std::fabs(ct.Determinant())), 1.0, 3.0);
  const double pixels = box.width() * scale * box.height() * scale;
  // Caps the buffer at four bytes a pixel. A 1000 x 1000 box at scale 3 has 9 million pixels and
  // passes; 2000 x 1000 has 18 million, and the view is not drawn.
  if (!(pixels < 16e6)) return;

  DrawContext flat(p.bounds.size);
  // Moves the bounds' origin to the flat picture's corner, so scrolled content lands inside it;
  // the sampling below subtracts the same origin.
  flat.Translate(-p.bounds.x(), -p.bounds.y());
  DrawBody(flat, p);
  platform::Image source;
  try {
    source = RenderDrawing(flat.drawing(), scale, false);
  } catch (const std::exception&) {
    return;
  }
  const auto w = static_cast<std::uint32_t>(std::ceil(box.width() * scale));
  const auto ht = static_cast<std::uint32_t>(std::ceil(box.height() * scale));
  if (w == 0 || ht == 0 || source.empty()) return;
  std::vector<std::uint8_t> rgba(std::size_t{4} * w * ht, 0);
  const auto& in = source.rgba();
  for (std::uint32_t y = 0; y < ht; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Works backwards, from each target pixel's centre to the source, so that stretching leaves
      // no holes. At box x = 10 and scale 2, pixel 0 samples X = 10.25. The nearest source pixel
      // is copied without blending.
      const double X = box.x() + (x + 0.5) / scale, Y = box.y() + (y + 0.5) / scale;
      const double d = inverse[6] * X + inverse[7] * Y + inverse[8];
      if (!(d > 0) && !(d < 0)) continue;
      const double u = ((inverse[0] * X + inverse[1] * Y + inverse[2]) / d - p.bounds.x()) * scale;
      const double v = ((inverse[3] * X + inverse[4] * Y + inverse[5]) / d - p.bounds.y()) * scale;
      // Keeps the index inside the source and fails for NaN too; pixels that miss it stay
      // transparent.
      if (!(u >= 0 && v >= 0 && u < source.width() && v < source.height())) continue;
      const std::size_t from = (static_cast<std::size_t>(v) * source.width() + static_cast<std::size_t>(u)) * 4;
      std::copy(in.begin() + static_cast<std::ptrdiff_t>(from), in.begin() + static_cast<std::ptrdiff_t>(from) + 4,
                rgba.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * w + x) * 4));
    }
  }
  context.Save();
  // The view's own alpha is applied here, once, as DrawBody leaves it out.
  context.MultiplyAlpha(p.alpha);
  context.DrawImage(Image(platform::Image(w, ht, std::move(rgba)), scale), box);
  context.Restore();
}

Rect View::ContentsRect() const {
  // Returning early also keeps the divisions below away from an empty image's size.
  if (contents_.empty()) return bounds_;
  const Size image = contents_.size();
  const double sx = bounds_.width() / image.width, sy = bounds_.height() / image.height;
  switch (content_mode_) {
    case ContentMode::kScaleToFill: break;
    case ContentMode::kScaleAspectFit:
    case ContentMode::kScaleAspectFill: {
      // For bounds 100 x 50 and an image 200 x 200, the ratios are 0.5 and 0.25. Fit takes 0.25:
      // 50 x 50 at x = 25. Fill takes 0.5: 100 x 100 at y = -25, overflowing unless the view
      // clips.
      const double s = content_mode_ == ContentMode::kScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      return Rect(bounds_.MidX() - image.width * s / 2, bounds_.MidY() - image.height * s / 2,
                  image.width * s, image.height * s);
    }
    case ContentMode::kCenter:
      return Rect(bounds_.MidX() - image.width / 2, bounds_.MidY() - image.height / 2, image.width,
                  image.height);
    case ContentMode::kTopLeft: return Rect(bounds_.origin, image);
  }
  return bounds_;
}

void View::DrawContent(DrawContext& context, bool with_contents) const {
  if (with_contents && !contents_.empty()) {
    const Rect d = ContentsRect();
    if (contents_.rendering_mode() == ImageRenderingMode::kAlwaysTemplate)
      context.FillMask(contents_.pixels(), d, tint_color());
    else
      context.DrawImage(contents_, d);
  }
  dispatch::RunReportingErrors("drawing of " + DebugName(), [&] {
    context.Save();
    // Draw is not const, though the drawing walk is, hence the cast.
    const_cast<View*>(this)->Draw(context, bounds_);
    context.Restore();
  });
}

// ---- Accessibility

void View::set_is_accessibility_element(bool value) {
  if (value == is_accessibility_element_) return;
  is_accessibility_element_ = value;
  SetNeedsDisplay();
}

void View::set_accessibility_label(std::string label) {
  if (label == accessibility_label_) return;
  accessibility_label_ = std::move(label);
  SetNeedsDisplay();
}

void View::set_accessibility_hint(std::string hint) {
  if (hint == accessibility_hint_) return;
  accessibility_hint_ = std::move(hint);
  SetNeedsDisplay();
}

void View::set_accessibility_traits(unsigned traits) {
  if (traits == accessibility_traits_) return;
  accessibility_traits_ = traits;
  SetNeedsDisplay();
}

// ---- Touches

View* View::HitTest(Point point) {
  // The point must lie inside this view before its subviews are asked, so a subview gets no
  // touches where it sticks out, even if it is drawn there.
  if (hidden_ || !user_interaction_enabled_ || alpha_ < 0.01 || !PointInside(point)) return nullptr;
  // Backwards, because the last subview is drawn on top.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* subview = it->get();
    const Point inner = subview->TransformToSuperview().Inverted().Apply(point);
    if (View* hit = subview->HitTest(inner)) return hit;
  }
  return this;
}

void View::AddGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
  if (!recognizer) return;
  // A recogniser serves one view at a time. Adding it again to the same view moves it to the end
  // of the list; the shared pointer held here keeps it alive meanwhile.
  if (View* old = recognizer->view()) old->RemoveGestureRecognizer(recognizer.get());
  recognizer->view_ = this;
  recognizers_.push_back(std::move(recognizer));
}

void View::RemoveGestureRecognizer(GestureRecognizer* recognizer) {
  auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                         [&](const auto& r) { return r.get() == recognizer; });
  if (it == recognizers_.end()) return;
  (*it)->view_ = nullptr;
  recognizers_.erase(it);
}

// ---- Conversions

namespace {
// A view's bounds space to its window's (the root's superview space).
AffineTransform ToWindow(const View* view) {
  AffineTransform t;
  // The walk stops at the view without a superview, whose own transform is not applied, so a root
  // converts by the identity. Model transforms are used and the projective warp is left out.
  for (const View* v = view; v && v->superview(); v = v->superview()) t = t.Then(v->TransformToSuperview());
  return t;
}
}  // namespace

// Goes by way of the root's space, so both views must be under the same root for the result to
// mean anything.
Point View::ConvertPointTo(Point point, const View* view) const {
  const Point in_window = ToWindow(this).Apply(point);
  return view ? ToWindow(view).Inverted().Apply(in_window) : in_window;
}

Point View::ConvertPointFrom(Point point, const View* view) const {
  const Point in_window = view ? ToWindow(view).Apply(point) : point;
  return ToWindow(this).Inverted().Apply(in_window);
}

Rect View::ConvertRectTo(const Rect& rect, const View* view) const {
  // The two steps are joined before the rectangle is mapped. Mapping it twice would take a
  // bounding box of a bounding box, which grows when a view is rotated.
  const AffineTransform t = ToWindow(this).Then(view ? ToWindow(view).Inverted() : AffineTransform{});
  return t.Apply(rect);
}

Rect View::ConvertRectFrom(const Rect& rect, const View* view) const {
  const AffineTransform t = (view ? ToWindow(view) : AffineTransform{}).Then(ToWindow(this).Inverted());
  return t.Apply(rect);
}

Point Touch::LocationIn(const View* view) const {
  // Null as the source view means the window, the space in which touches are stored.
  return view ? view->ConvertPointFrom(location, nullptr) : location;
}

Point Touch::PreviousLocationIn(const View* view) const {
  return view ? view->ConvertPointFrom(previous_location, nullptr) : previous_location;
}

}  // namespace platform::ui
