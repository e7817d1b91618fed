// View: a rectangle of the screen that draws itself and its subviews and
// takes touches. Geometry as the platform had it: a frame in the
// superview's points, bounds in the view's own (their origin scrolls the
// content), a centre and an affine transform about it; alpha, hidden,
// colours, clipping, a border and rounded corners, image contents and
// accessibility values.
//
// Views are owned by shared pointers: a superview owns its subviews; a
// subview knows its superview without owning it.
//
// Layout: SetNeedsLayout marks a view; its window lays out every marked
// view once, on the main loop, before it draws (many marks make one pass).
// A pass goes from the top down: a view's pins are applied, then
// LayoutSubviews, then its subviews' passes. What a layout, a drawing or a
// gesture callback throws is caught and reported by name; the pass goes on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/observable.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/projective_transform.h"

namespace platform::ui {

class AccessibilityElement;
enum class AccessibilityScrollDirection;
class GestureRecognizer;
class Window;
struct Touch;
class TouchEvent;

// How contents (an image) fill the bounds.
enum class ContentMode { kScaleToFill, kScaleAspectFit, kScaleAspectFill, kCenter, kTopLeft };

// A pin: one edge or the centre of a view kept at a constant from the same
// edge of its superview (left: x = superview left + constant; right:
// superview right - constant), or a width or height kept at a constant.
// Pins are applied at the start of the superview's layout; changing a
// constant marks that layout needed.
enum class PinEdge { kLeft, kTop, kRight, kBottom, kCenterX, kCenterY, kWidth, kHeight };

enum class AnimationCurve { kEaseInOut, kEaseIn, kEaseOut, kLinear };
struct AnimationOptions {
  double delay = 0;
  AnimationCurve curve = AnimationCurve::kEaseInOut;
  // Springs: a damping ratio in (0, 1] (0: no spring) and the initial
  // velocity (the distance a second, 1 the whole change).
  double spring_damping = 0;
  double spring_velocity = 0;
};

class View : public std::enable_shared_from_this<View>, public dispatch::Observable {
 public:
  explicit View(const Rect& frame = {});
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // ---- Geometry
  // The bounding box of the transformed bounds in the superview; setting it
  // (with a transform other than the identity the result is undefined, as
  // it was) sets the centre and the bounds size.
  Rect frame() const;
  void set_frame(const Rect& frame);
  const Rect& bounds() const { return bounds_; }
  void set_bounds(const Rect& bounds);
  Point center() const { return center_; }
  void set_center(Point center);
  const AffineTransform& transform() const { return transform_; }
  void set_transform(const AffineTransform& transform);
  // A perspective warp about the centre before the transform (the
  // identity: none); drawn, not animated, and not heeded by hit tests.
  const ProjectiveTransform& projective_transform() const { return projective_; }
  void set_projective_transform(const ProjectiveTransform& transform);

  // ---- Appearance
  double alpha() const { return alpha_; }
  void set_alpha(double alpha);
  bool hidden() const { return hidden_; }
  void set_hidden(bool hidden);
  const Color& background_color() const { return background_color_; }
  void set_background_color(const Color& color);
  const Color& tint_color() const;  // inherited from the superview unless set
  void set_tint_color(std::optional<Color> color);
  bool clips_to_bounds() const { return clips_to_bounds_; }
  void set_clips_to_bounds(bool clips);
  double border_width() const { return border_width_; }
  void set_border_width(double width);
  const Color& border_color() const { return border_color_; }
  void set_border_color(const Color& color);
  double corner_radius() const { return corner_radius_; }
  void set_corner_radius(double radius);
  // A shadow of the view's outline, drawn beneath it and outside its
  // bounds, blurred over radius points; none while the opacity is 0.
  struct Shadow {
    Color color = Color::Black();
    Size offset = {0, -3};
    double radius = 3;
    float opacity = 0;
    bool operator==(const Shadow&) const = default;
  };
  const Shadow& shadow() const { return shadow_; }
  void set_shadow(const Shadow& shadow);
  const Image& contents() const { return contents_; }
  void set_contents(Image contents);
  ContentMode content_mode() const { return content_mode_; }
  void set_content_mode(ContentMode mode);
  int tag() const { return tag_; }
  void set_tag(int tag) { tag_ = tag; }
  // A view that takes no touches passes them to what lies beneath.
  bool user_interaction_enabled() const { return user_interaction_enabled_; }
  void set_user_interaction_enabled(bool enabled) { user_interaction_enabled_ = enabled; }

  // ---- Accessibility
  // A change of what a screen reader is told asks the window for a pass,
  // as a change of what is drawn does: the back end tells its widgets then,
  // even when nothing is drawn again.
  bool is_accessibility_element() const { return is_accessibility_element_; }
  void set_is_accessibility_element(bool value);
  const std::string& accessibility_label() const { return accessibility_label_; }
  void set_accessibility_label(std::string label);
  // Read after the label: what acting on the element does.
  const std::string& accessibility_hint() const { return accessibility_hint_; }
  void set_accessibility_hint(std::string hint);
  const std::string& accessibility_identifier() const { return accessibility_identifier_; }
  void set_accessibility_identifier(std::string id) { accessibility_identifier_ = std::move(id); }
  // What kind of element a screen reader meets (bits of
  // AccessibilityTrait). An adjustable element is a value the reader steps
  // with increment and decrement; its label is read as the value. Acting
  // on the last element of a page that causes a page turn moves on to the
  // next page. Web content (bit 17) is content read as a document's.
  enum AccessibilityTrait : unsigned {
    kAccessibilityTraitNone = 0,
    kAccessibilityTraitAdjustable = 1,
    kAccessibilityTraitButton = 1u << 1,
    kAccessibilityTraitLink = 1u << 2,
    kAccessibilityTraitHeader = 1u << 3,
    kAccessibilityTraitImage = 1u << 4,
    kAccessibilityTraitStaticText = 1u << 5,
    kAccessibilityTraitCausesPageTurn = 1u << 6,
    kAccessibilityTraitWebContent = 1u << 17,
  };
  unsigned accessibility_traits() const { return accessibility_traits_; }
  void set_accessibility_traits(unsigned traits);
  virtual void AccessibilityIncrement() {}
  virtual void AccessibilityDecrement() {}
  // A container of elements that are not views (a page drawn in one
  // piece): them, in reading order, read after its subviews; none here.
  virtual std::vector<std::shared_ptr<AccessibilityElement>> AccessibilityElements() { return {}; }
  // The screen reader asks to scroll (a three-finger swipe, a page turn);
  // true when the view moved.
  virtual bool AccessibilityScroll(AccessibilityScrollDirection) { return false; }

  // ---- Keyboard focus
  // Whether the keyboard's focus stops at the view (Tab), which Space and
  // Return then press as a tap at its centre does: by default an element
  // read as a button or link that a tap recogniser acts on; controls and a
  // list's rows say for themselves. The window passes over views hidden,
  // faded out or taking no touches (theirs or a superview's).
  virtual bool TakesKeyboardFocus() const;
  // Whether Space and Return (and a screen reader's press) press the
  // focused view as a tap at its centre does; a focus stop the keys act on
  // otherwise (the pages, which Space scrolls) says no.
  virtual bool PressedByKeys() const { return true; }
  // Whether Tab reaches the view also while the scroll view around it has
  // scrolled it out of sight (a search field kept above a list's rows, as
  // on a phone): it comes in the order at the scroll view's edge, and the
  // scroll view brings it into view when the focus reaches it.
  bool focus_scrolls_into_view() const { return focus_scrolls_into_view_; }
  void set_focus_scrolls_into_view(bool scrolls) { focus_scrolls_into_view_ = scrolls; }
  // A panel over the rest of its window while it shows (a drawer), that
  // keeps the keyboard's focus as a sheet does: Tab goes round its views
  // alone, Escape reaches its KeyPressed first, shown while the keyboard
  // has the focus it takes it, and hidden it gives it back to where it was.
  bool holds_focus() const { return holds_focus_; }
  void set_holds_focus(bool holds) { holds_focus_ = holds; }

  // ---- Hierarchy
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  // Takes the view from its old superview; last in the list: drawn on top.
  void AddSubview(std::shared_ptr<View> view);
  void InsertSubview(std::shared_ptr<View> view, std::size_t index);
  void RemoveFromSuperview();
  void BringSubviewToFront(View* view);
  void SendSubviewToBack(View* view);
  bool IsDescendantOf(const View* view) const;
  Window* window() const;
  // The first descendant (this one included) with the tag.
  View* ViewWithTag(int tag);
  // Called after the view moved to another superview or window.
  virtual void DidMoveToSuperview() {}
  virtual void DidMoveToWindow() {}

  // ---- Layout
  void SetNeedsLayout();
  bool needs_layout() const { return needs_layout_; }
  // Lays out this view and its subviews now when marked.
  void LayoutIfNeeded();
  virtual void LayoutSubviews() {}
  // The size the view would like within size (its current size unless a
  // subclass knows better).
  virtual Size SizeThatFits(Size size) const { return bounds_.size; }
  // The size its content needs; {-1, -1} when it has none.
  virtual Size IntrinsicContentSize() const { return {-1, -1}; }
  void SizeToFit();
  // A pin to the superview with an adjustable constant (see PinEdge).
  class Pin {
   public:
    PinEdge edge() const { return edge_; }
    double constant() const { return constant_; }
    void set_constant(double constant);
    bool active() const { return active_; }
    void set_active(bool active);

   private:
    friend class View;
    Pin(View* view, PinEdge edge, double constant) : view_(view), edge_(edge), constant_(constant) {}
    View* view_;
    PinEdge edge_;
    double constant_;
    bool active_ = true;
  };
  Pin& AddPin(PinEdge edge, double constant);
  // Pins of the four edges at the insets.
  void PinEdges(const EdgeInsets& insets = {});

  // ---- Drawing
  // Marks the view to be drawn again (its window redraws before it is
  // next shown).
  void SetNeedsDisplay();
  // The view's own content over its background, in its bounds' space.
  virtual void Draw(DrawContext& context, const Rect& rect) {}
  // The view and its subviews into context, whose current space is the
  // superview's (the view's frame, transform, alpha, clip, border, corner
  // radius and contents applied).
  void DrawHierarchy(DrawContext& context) const;
  // The view's own content alone, in its bounds' space: its contents
  // (unless with_contents is false: a back end that shows them itself) and
  // Draw, without background, border or subviews.
  void DrawContent(DrawContext& context, bool with_contents = true) const;
  // Where the contents are drawn, in the bounds' space (by the content
  // mode); a view that fits its contents into part of its bounds says so.
  virtual Rect ContentsRect() const;

  // ---- Touches
  // The deepest visible, interactive view containing the point (in this
  // view's bounds' space), or null; the last subview first.
  virtual View* HitTest(Point point);
  virtual bool PointInside(Point point) const { return bounds_.Contains(point); }
  // Raw touches the window delivers to the view hit first (unless a
  // gesture recogniser took them).
  virtual void TouchesBegan(const TouchEvent& event) {}
  virtual void TouchesMoved(const TouchEvent& event) {}
  virtual void TouchesEnded(const TouchEvent& event) {}
  virtual void TouchesCancelled(const TouchEvent& event) {}
  // A wheel or two-finger scroll; key presses and text for the first
  // responder. True when the view took it (else it goes to the superview).
  virtual bool ScrollWheel(double dx, double dy) { return false; }
  virtual bool KeyPressed(const std::string& key) { return false; }
  // A secondary click at the point (bounds' space): true when the view
  // showed its menu for it (else it goes to the superview).
  virtual bool ContextClicked(Point point) { return false; }
  virtual bool InsertText(const std::string& text) { return false; }
  // Keys and text go to the first responder of the window.
  virtual bool CanBecomeFirstResponder() const { return false; }
  // The one before resigns first (it may refuse: then this fails).
  bool BecomeFirstResponder();
  // False when the view refuses (CanResignFirstResponder).
  bool ResignFirstResponder();
  virtual bool CanResignFirstResponder() { return true; }
  virtual void DidBecomeFirstResponder() {}
  virtual void DidResignFirstResponder() {}
  bool IsFirstResponder() const;
  // What the keyboard area shows while the view is first responder: a
  // custom input view (a picker; none: the keyboard, which a desktop does
  // not show) and a bar above it. The window docks both at its bottom;
  // changing them while first responder docks the new ones at once.
  virtual std::shared_ptr<View> input_view() const { return input_view_; }
  void set_input_view(std::shared_ptr<View> view);
  virtual std::shared_ptr<View> input_accessory_view() const { return input_accessory_view_; }
  void set_input_accessory_view(std::shared_ptr<View> view);
  // The edit menu's actions (MenuController): whether the view performs
  // the named action now, and performing it.
  virtual bool CanPerformAction(const std::string& action) const { return false; }
  virtual void PerformAction(const std::string& action) {}
  void AddGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
  void RemoveGestureRecognizer(GestureRecognizer* recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gesture_recognizers() const {
    return recognizers_;
  }

  // ---- Conversions (to or from another view of the same window; null:
  // the window)
  Point ConvertPointTo(Point point, const View* view) const;
  Point ConvertPointFrom(Point point, const View* view) const;
  Rect ConvertRectTo(const Rect& rect, const View* view) const;
  Rect ConvertRectFrom(const Rect& rect, const View* view) const;
  // This view's bounds space to its superview's.
  AffineTransform TransformToSuperview() const;

  // ---- Animation
  using Curve = AnimationCurve;
  using AnimationOptions = ui::AnimationOptions;
  // Changes made by changes to the frame, bounds, centre, transform, alpha
  // and background colour of views take their value at once (the model),
  // while what is drawn goes from the old value to the new over duration
  // seconds of the main loop's clock; completion(true) when it is done,
  // completion(false) when another animation of the property took over.
  static void Animate(double duration, const std::function<void()>& changes,
                      std::function<void(bool finished)> completion = nullptr,
                      const AnimationOptions& options = {});
  // A scale that passes through the values at the relative times (0 to 1,
  // ascending) over duration, on top of the view's transform.
  void AnimateScaleKeyframes(double duration, std::vector<std::pair<double, double>> keyframes,
                             std::function<void(bool finished)> completion = nullptr);
  // Whether an animation of the view is running.
  bool IsAnimating() const;
  // The values drawn now (the model values unless animating).
  Rect presentation_frame() const;
  double presentation_alpha() const;

  // A name for reports: the class's.
  virtual std::string DebugName() const { return "View"; }

  // The animatable values as drawn now.
  struct Presentation {
    Point center;
    Rect bounds;
    AffineTransform transform;
    double alpha;
    Color background;
    ProjectiveTransform projective;
  };
  Presentation CurrentPresentation() const;

 protected:
  // Called with the new size when the bounds size changes.
  virtual void BoundsSizeChanged() {}
  // Called after a subview was added or removed.
  virtual void DidAddSubview(View* subview) {}
  virtual void WillRemoveSubview(View* subview) {}

 private:
  friend class Window;
  void SetWindow(Window* window);
  void ApplyPins();
  void LayoutPass();
  // Inside an Animate block: keeps what the view draws before its first
  // change.
  void BeforeAnimatableChange();
  // Background, clipped content and subviews, and border, in the bounds'
  // space.
  void DrawBody(DrawContext& context, const Presentation& p) const;
  void DrawShadow(DrawContext& context, const Rect& box) const;
  // The body drawn flat, then warped by the projective transform.
  void DrawWarped(DrawContext& context, const Presentation& p) const;

  View* superview_ = nullptr;
  Window* window_ = nullptr;
  std::shared_ptr<View> input_view_;
  std::shared_ptr<View> input_accessory_view_;
  std::vector<std::shared_ptr<View>> subviews_;
  Rect bounds_;
  Point center_;
  AffineTransform transform_;
  ProjectiveTransform projective_;
  double alpha_ = 1;
  bool hidden_ = false;
  Color background_color_;
  std::optional<Color> tint_color_;
  bool clips_to_bounds_ = false;
  double border_width_ = 0;
  Color border_color_ = Color::Black();
  double corner_radius_ = 0;
  Shadow shadow_;
  Image contents_;
  ContentMode content_mode_ = ContentMode::kScaleToFill;
  int tag_ = 0;
  bool user_interaction_enabled_ = true;
  bool focus_scrolls_into_view_ = false;
  bool holds_focus_ = false;
  bool is_accessibility_element_ = false;
  std::string accessibility_label_;
  std::string accessibility_hint_;
  std::string accessibility_identifier_;
  unsigned accessibility_traits_ = kAccessibilityTraitNone;
  bool needs_layout_ = true;
  std::vector<std::unique_ptr<Pin>> pins_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  // Running animations (view_animation.cpp).
  struct Animations;
  std::unique_ptr<Animations> animations_;
};

// The system's tint (a blue).
const Color& DefaultTintColor();

}  // namespace platform::ui
