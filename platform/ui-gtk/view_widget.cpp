#include "platform/ui-gtk/view_widget.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dispatch/executor.h"
#include "platform/ui-gtk/date_picker_widget.h"
#include "platform/ui-gtk/stock_widgets.h"
#include "platform/ui-gtk/text_view_widget.h"
#include "platform/ui-gtk/web_kit_page_host.h"
#include "platform/ui/accessibility_element.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/drawing_renderer.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

namespace platform::ui::gtk {

// What a widget of ours holds beside GTK's instance: the view, and the
// textures last made for it.
struct WidgetState {
  std::weak_ptr<View> view;
  double scale = 1;
  bool root = false;
  // A surface's content that follows the surface's size (SetFillsItsSurface).
  bool fills_surface = false;
  // What Draw recorded last and the engine's drawing of it.
  Drawing drawn;
  GdkTexture* drawn_texture = nullptr;
  // The contents' pixels and their texture.
  std::shared_ptr<const platform::Image> contents;
  GdkTexture* contents_texture = nullptr;
  // What GTK was last told of the view's accessibility, and which widget:
  // this one, or the stock widget standing in for it.
  struct Accessibility {
    GtkWidget* told = nullptr;
    std::string label, hint;
    std::optional<bool> checked, disabled, pressed;
  } accessibility;
  // Whether GTK was told the view is not there for a screen reader (it is
  // hidden, or a label with nothing to read).
  std::optional<bool> told_hidden;
  // The stock widget standing in for the view's own drawing (a text
  // field's entry), a child of the widget beside the subviews' widgets.
  GtkWidget* stock = nullptr;
  // Whether the widget was last synced as part of what its tree shows
  // (not below a view shown in a surface of its own).
  bool shown = true;
  // The root's: views shown in a surface of their own.
  std::vector<const View*> shown_elsewhere;
  // The widgets standing for the view's accessibility elements, in their
  // order, after the subviews' widgets.
  std::vector<GtkWidget*> elements;
  // The press a screen reader offers for a view the keyboard's focus
  // stops at (its action "control.activate"), enabled while it does; null
  // until the view first does.
  GSimpleAction* press = nullptr;
  // Whether it was made focusable as such a view (the root and a
  // surface's content are focusable of their own, for the keys).
  bool focus_stop = false;
};

// What a widget standing for an accessibility element was told, and where
// it lies in its container's bounds space.
struct ElementState {
  std::weak_ptr<AccessibilityElement> element;
  Rect frame;
  std::string label, value;
  unsigned traits = 0;
};

}  // namespace platform::ui::gtk

// GObject's C side: the widget and its layout manager.
struct FolivoViewWidget {
  GtkWidget parent_instance;
  platform::ui::gtk::WidgetState* state;
};
struct FolivoViewWidgetClass {
  GtkWidgetClass parent_class;
};
struct FolivoViewLayout {
  GtkLayoutManager parent_instance;
};
struct FolivoViewLayoutClass {
  GtkLayoutManagerClass parent_class;
};
// A widget that draws nothing and takes no pointer: an element a screen
// reader meets, at its frame, with its role and label.
struct FolivoAccessibleElement {
  GtkWidget parent_instance;
  platform::ui::gtk::ElementState* state;
};
struct FolivoAccessibleElementClass {
  GtkWidgetClass parent_class;
};

extern "C" {
GType folivo_view_widget_get_type();
GType folivo_view_layout_get_type();
GType folivo_accessible_element_get_type();
}

G_DEFINE_TYPE(FolivoViewWidget, folivo_view_widget, GTK_TYPE_WIDGET)
G_DEFINE_TYPE(FolivoViewLayout, folivo_view_layout, GTK_TYPE_LAYOUT_MANAGER)
G_DEFINE_TYPE(FolivoAccessibleElement, folivo_accessible_element, GTK_TYPE_WIDGET)

namespace platform::ui::gtk {
namespace {

WidgetState* StateOf(GtkWidget* widget) {
  if (!widget || !G_TYPE_CHECK_INSTANCE_TYPE(widget, folivo_view_widget_get_type())) return nullptr;
  return reinterpret_cast<FolivoViewWidget*>(widget)->state;
}

ElementState* ElementStateOf(GtkWidget* widget) {
  if (!widget || !G_TYPE_CHECK_INSTANCE_TYPE(widget, folivo_accessible_element_get_type()))
    return nullptr;
  return reinterpret_cast<FolivoAccessibleElement*>(widget)->state;
}

void ClearTexture(GdkTexture*& texture) {
  if (texture) g_object_unref(texture);
  texture = nullptr;
}

graphene_rect_t ToGraphene(const Rect& r) {
  return GRAPHENE_RECT_INIT(static_cast<float>(r.x()), static_cast<float>(r.y()),
                            static_cast<float>(r.width()), static_cast<float>(r.height()));
}

GdkRGBA ToGdk(const Color& c) {
  return {static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
          static_cast<float>(c.alpha)};
}

bool SameDrawing(const Drawing& a, const Drawing& b) {
  if (a.size != b.size || a.content != b.content || a.alphas != b.alphas || a.glyphs != b.glyphs ||
      a.images.size() != b.images.size())
    return false;
  for (std::size_t i = 0; i < a.images.size(); ++i) {
    const Drawing::ImageData &x = a.images[i], &y = b.images[i];
    if (x.width != y.width || x.height != y.height || x.rgb != y.rgb || x.alpha != y.alpha)
      return false;
  }
  return true;
}

// A content stream of saves and restores only draws nothing.
bool DrawsNothing(const std::string& content) {
  return content.find_first_not_of("qQ \n") == std::string::npos;
}

// Contents a texture shows as they are: upright, unstretched borders, not
// a template to tint. The rest goes through the engine with Draw.
bool ShowsContentsItself(const View& view) {
  const Image& c = view.contents();
  return !c.empty() && c.orientation() == ImageOrientation::kUp && c.cap_insets() == EdgeInsets{} &&
         c.rendering_mode() != ImageRenderingMode::kAlwaysTemplate;
}

// A texture's rectangle moved to whole pixels of the window when the view
// is only moved, not scaled or turned, on its way there: a texture drawn
// between pixels would be filtered, its text and edges blurred.
graphene_rect_t OnPixels(const View& view, const Rect& rect, double scale) {
  const Rect in_window = view.ConvertRectTo(rect, nullptr);
  if (std::abs(in_window.width() - rect.width()) > 1e-6 ||
      std::abs(in_window.height() - rect.height()) > 1e-6)
    return ToGraphene(rect);
  const double dx = std::round(in_window.x() * scale) / scale - in_window.x(),
               dy = std::round(in_window.y() * scale) / scale - in_window.y();
  return ToGraphene(Rect(rect.x() + dx, rect.y() + dy, rect.width(), rect.height()));
}

// The view's own content: its contents' texture and its drawing's.
void AppendContent(WidgetState& state, const View& view, GtkSnapshot* snapshot) {
  const bool contents_here = ShowsContentsItself(view);
  if (contents_here) {
    if (state.contents != view.contents().shared_pixels()) {
      ClearTexture(state.contents_texture);
      state.contents = view.contents().shared_pixels();
      state.contents_texture = TextureOfImage(state.contents);
    }
    const graphene_rect_t r = OnPixels(view, view.ContentsRect(), state.scale);
    gtk_snapshot_append_texture(snapshot, state.contents_texture, &r);
  } else if (state.contents) {
    ClearTexture(state.contents_texture);
    state.contents.reset();
  }

  const Rect b = view.bounds();
  if (b.IsEmpty()) return;
  DrawContext context(b.size);
  context.Translate(-b.x(), -b.y());
  view.DrawContent(context, !contents_here);
  Drawing drawing = context.TakeDrawing();
  if (DrawsNothing(drawing.content)) {
    ClearTexture(state.drawn_texture);
    state.drawn = {};
    return;
  }
  if (!state.drawn_texture || !SameDrawing(drawing, state.drawn)) {
    ClearTexture(state.drawn_texture);
    state.drawn = std::move(drawing);
    auto pixels =
        std::make_shared<const platform::Image>(RenderWithAlpha(state.drawn, state.scale));
    state.drawn_texture = TextureOfImage(std::move(pixels));
  }
  const double w = gdk_texture_get_width(state.drawn_texture) / state.scale,
               h = gdk_texture_get_height(state.drawn_texture) / state.scale;
  const graphene_rect_t r = OnPixels(view, Rect(b.x(), b.y(), w, h), state.scale);
  gtk_snapshot_append_texture(snapshot, state.drawn_texture, &r);
}

// A scroll view's indicators over its content, as GTK's overlay scroll bars
// look: a dark rounded knob edged in light, darker when the pointer is on
// it. In the widget's space: its top-left is the visible area's.
void AppendIndicators(const ScrollView& scroll, GtkSnapshot* snapshot) {
  for (const std::optional<ScrollView::Indicator>& indicator : {scroll.VerticalIndicator(), scroll.HorizontalIndicator()}) {
    if (!indicator) continue;
    const graphene_rect_t r = ToGraphene(indicator->knob);
    GskRoundedRect knob;
    gsk_rounded_rect_init_from_rect(&knob, &r, static_cast<float>(std::min(r.size.width, r.size.height) / 2));
    const GdkRGBA fill = {0, 0, 0, indicator->wide ? 0.6f : 0.45f};
    gtk_snapshot_push_rounded_clip(snapshot, &knob);
    gtk_snapshot_append_color(snapshot, &fill, &r);
    gtk_snapshot_pop(snapshot);
    const float widths[4] = {1, 1, 1, 1};
    const GdkRGBA edge = {1, 1, 1, 0.5f};
    const GdkRGBA edges[4] = {edge, edge, edge, edge};
    gtk_snapshot_append_border(snapshot, &knob, widths, edges);
  }
}

// The keyboard's focus on a view we draw: a ring just inside its bounds,
// in the desktop's focus blue, as GTK rings its own controls, lined inside
// with white: on a control filled with a blue of its own (Get Started) the
// blue alone stood out by 1.3 to 1, the white line by more than 4; on
// white the blue does (3.7 to 1).
void AppendFocusRing(const View& view, const Rect& bounds, GtkSnapshot* snapshot) {
  constexpr float kWidth = 2, kLining = 1;
  if (bounds.width() <= 2 * (kWidth + kLining) + 2 || bounds.height() <= 2 * (kWidth + kLining) + 2) return;
  const auto ring = [&](double inset, float width, const GdkRGBA& colour) {
    const graphene_rect_t r =
        ToGraphene(Rect(bounds.x() + inset, bounds.y() + inset, bounds.width() - 2 * inset, bounds.height() - 2 * inset));
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &r, static_cast<float>(std::max(4.0, view.corner_radius()) - (inset - 1)));
    const float widths[4] = {width, width, width, width};
    const GdkRGBA colors[4] = {colour, colour, colour, colour};
    gtk_snapshot_append_border(snapshot, &rounded, widths, colors);
  };
  ring(1, kWidth, {0.21f, 0.52f, 0.89f, 1});
  ring(1 + kWidth, kLining, {1, 1, 1, 1});
}

void SnapshotView(GtkWidget* widget, WidgetState& state, const View& view, GtkSnapshot* snapshot) {
  const View::Presentation p = view.CurrentPresentation();
  if (view.hidden() || p.alpha <= 0) return;
  const bool faded = p.alpha < 1;
  if (faded) gtk_snapshot_push_opacity(snapshot, p.alpha);
  gtk_snapshot_save(snapshot);
  const graphene_point_t to_bounds =
      GRAPHENE_POINT_INIT(static_cast<float>(-p.bounds.x()), static_cast<float>(-p.bounds.y()));
  gtk_snapshot_translate(snapshot, &to_bounds);
  const graphene_rect_t box = ToGraphene(p.bounds);
  GskRoundedRect outline;
  gsk_rounded_rect_init_from_rect(&outline, &box, static_cast<float>(view.corner_radius()));
  const bool rounded = view.corner_radius() > 0;
  if (!p.background.IsClear()) {
    const GdkRGBA color = ToGdk(p.background);
    if (rounded) gtk_snapshot_push_rounded_clip(snapshot, &outline);
    gtk_snapshot_append_color(snapshot, &color, &box);
    if (rounded) gtk_snapshot_pop(snapshot);
  }
  const bool clipped = view.clips_to_bounds();
  if (clipped) {
    if (rounded)
      gtk_snapshot_push_rounded_clip(snapshot, &outline);
    else
      gtk_snapshot_push_clip(snapshot, &box);
  }
  if (!state.stock) AppendContent(state, view, snapshot);
  // The children's transforms are in the widget's space.
  const graphene_point_t back = GRAPHENE_POINT_INIT(-to_bounds.x, -to_bounds.y);
  gtk_snapshot_translate(snapshot, &back);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    if (!GTK_IS_NATIVE(child)) gtk_widget_snapshot_child(widget, child, snapshot);
  if (const auto* scroll = dynamic_cast<const ScrollView*>(&view)) AppendIndicators(*scroll, snapshot);
  if (clipped) gtk_snapshot_pop(snapshot);
  if (view.border_width() > 0 && !view.border_color().IsClear()) {
    // The border lies inside the bounds, over the content.
    const float w = static_cast<float>(view.border_width());
    const float widths[4] = {w, w, w, w};
    const GdkRGBA c = ToGdk(view.border_color());
    const GdkRGBA colors[4] = {c, c, c, c};
    gtk_snapshot_append_border(snapshot, &outline, widths, colors);
  }
  if (!state.stock && view.window() && view.window()->focused_view() == &view) AppendFocusRing(view, p.bounds, snapshot);
  gtk_snapshot_restore(snapshot);
  if (faded) gtk_snapshot_pop(snapshot);
}

// Where a child view lies in its parent widget: the parent's bounds origin
// scrolls it, its centre and transform place it.
GskTransform* ChildTransform(const View::Presentation& parent, const View::Presentation& child) {
  graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(child.center.x - parent.bounds.x()),
                                            static_cast<float>(child.center.y - parent.bounds.y()));
  GskTransform* t = gsk_transform_translate(nullptr, &at);
  if (!child.transform.IsIdentity()) {
    // As rotation, skew and scale: GTK's renderers take a general matrix
    // for a 3D one.
    const AffineTransform& m = child.transform;
    const double sx = std::hypot(m.a, m.b);
    if (!(sx > 0) || !std::isfinite(sx)) return gsk_transform_scale(t, 0, 0);
    const double sy = (m.a * m.d - m.b * m.c) / sx, shear = (m.a * m.c + m.b * m.d) / sx;
    constexpr double kDegrees = 180 / 3.14159265358979323846;
    t = gsk_transform_rotate(t, static_cast<float>(std::atan2(m.b, m.a) * kDegrees));
    if (shear != 0 && sy != 0)
      t = gsk_transform_skew(t, static_cast<float>(std::atan(shear / sy) * kDegrees), 0);
    t = gsk_transform_scale(t, static_cast<float>(sx), static_cast<float>(sy));
  }
  if (!child.projective.IsIdentity()) {
    // A perspective warp about the centre, before the affine part: GTK
    // takes the 4 × 4 matrix as it is (row vectors, as ours).
    const ProjectiveTransform& q = child.projective;
    const float values[16] = {
        static_cast<float>(q.m11), static_cast<float>(q.m12), static_cast<float>(q.m13), static_cast<float>(q.m14),
        static_cast<float>(q.m21), static_cast<float>(q.m22), static_cast<float>(q.m23), static_cast<float>(q.m24),
        static_cast<float>(q.m31), static_cast<float>(q.m32), static_cast<float>(q.m33), static_cast<float>(q.m34),
        static_cast<float>(q.m41), static_cast<float>(q.m42), static_cast<float>(q.m43), static_cast<float>(q.m44)};
    graphene_matrix_t matrix;
    graphene_matrix_init_from_float(&matrix, values);
    t = gsk_transform_matrix(t, &matrix);
  }
  graphene_point_t half = GRAPHENE_POINT_INIT(static_cast<float>(-child.bounds.width() / 2),
                                              static_cast<float>(-child.bounds.height() / 2));
  return gsk_transform_translate(t, &half);
}

int WholePoints(double value) {
  return std::isfinite(value) ? static_cast<int>(std::clamp(std::lround(value), 0L, 1L << 24)) : 0;
}

// Whether a user can press the view: a control, a view with a gesture
// recognizer at work (a tap, a long press), or a row or cell of a list
// that chooses it when tapped. A view that lets touches through to what
// lies beneath is pressed by none.
bool Pressable(const View& view) {
  if (!view.user_interaction_enabled()) return false;
  if (dynamic_cast<const Control*>(&view)) return true;
  for (const auto& recognizer : view.gesture_recognizers())
    if (recognizer && recognizer->enabled()) return true;
  if (dynamic_cast<const ListCell*>(&view))
    if (const auto* list = dynamic_cast<const CellListView*>(view.superview())) return list->allows_selection;
  return false;
}

// What a view or element reads as that says what it shows (a heading, an
// image, text); otherwise when its traits say nothing of that.
GtkAccessibleRole ShownRole(unsigned traits, GtkAccessibleRole otherwise) {
  if (traits & View::kAccessibilityTraitHeader) return GTK_ACCESSIBLE_ROLE_HEADING;
  if (traits & View::kAccessibilityTraitImage) return GTK_ACCESSIBLE_ROLE_IMG;
  if (traits & View::kAccessibilityTraitStaticText) return GTK_ACCESSIBLE_ROLE_LABEL;
  return otherwise;
}

GtkAccessibleRole RoleOf(const View& view) {
  // The entry standing in for a text field is the text box.
  if (dynamic_cast<const TextField*>(&view)) return GTK_ACCESSIBLE_ROLE_GENERIC;
  // So is WebKit's widget for the page (a document of its own).
  if (dynamic_cast<const WebView*>(&view)) return GTK_ACCESSIBLE_ROLE_GENERIC;
  if (dynamic_cast<const Button*>(&view)) return GTK_ACCESSIBLE_ROLE_BUTTON;
  if (dynamic_cast<const Switch*>(&view)) return GTK_ACCESSIBLE_ROLE_SWITCH;
  if (dynamic_cast<const ProgressView*>(&view)) return GTK_ACCESSIBLE_ROLE_PROGRESS_BAR;
  if (dynamic_cast<const Label*>(&view)) return GTK_ACCESSIBLE_ROLE_LABEL;
  if (dynamic_cast<const ImageView*>(&view)) return GTK_ACCESSIBLE_ROLE_IMG;
  const unsigned traits = view.accessibility_traits();
  if (traits & View::kAccessibilityTraitAdjustable) return GTK_ACCESSIBLE_ROLE_SLIDER;
  // A table's rows are a list's items (a row reads its name, date and size).
  if (dynamic_cast<const TableView*>(&view)) return GTK_ACCESSIBLE_ROLE_LIST;
  if (view.is_accessibility_element() && dynamic_cast<const ListCell*>(&view) &&
      dynamic_cast<const TableView*>(view.superview()))
    return GTK_ACCESSIBLE_ROLE_LIST_ITEM;
  // Nothing a screen reader meets (a space between a bar's buttons, a
  // separator) is anything to act on, whatever its traits.
  if (!view.is_accessibility_element()) return GTK_ACCESSIBLE_ROLE_GENERIC;
  // A view that says it is a button or a link is one when a user can
  // press it (a progress box a tap cancels, a grid's photo); else it reads
  // as what it shows.
  if ((traits & (View::kAccessibilityTraitButton | View::kAccessibilityTraitLink)) && Pressable(view))
    return traits & View::kAccessibilityTraitLink ? GTK_ACCESSIBLE_ROLE_LINK : GTK_ACCESSIBLE_ROLE_BUTTON;
  return ShownRole(traits, GTK_ACCESSIBLE_ROLE_GROUP);
}

// The words a view without a label of its own shows: its visible labels'
// texts, in order, below it (a row whose title a label of its layout
// shows).
std::string ShownWords(const View& view) {
  std::string words;
  for (const auto& subview : view.subviews()) {
    if (subview->hidden()) continue;
    std::string part;
    if (const auto* label = dynamic_cast<const Label*>(subview.get())) part = label->text();
    else part = ShownWords(*subview);
    if (part.empty()) continue;
    if (!words.empty()) words += ", ";
    words += part;
  }
  return words;
}

// What a screen reader says of the view, told to its widget or to the
// stock widget standing in for it (which GTK's focus reaches): its
// accessibility label, else what it shows in words (a label's text, a
// button's title); its hint; a switch's state and a control's being
// disabled (a stock widget's GTK tells from its sensitivity) and its being
// held down.
void UpdateAccessibility(GtkWidget* widget, WidgetState& state, const View& view) {
  WidgetState::Accessibility& told = state.accessibility;
  GtkWidget* target = state.stock ? state.stock : widget;
  if (told.told != target) told = {target, {}, {}, {}, {}, {}};
  GtkAccessible* accessible = GTK_ACCESSIBLE(target);
  std::string label = view.accessibility_label();
  if (label.empty()) {
    if (const auto* l = dynamic_cast<const Label*>(&view)) label = l->text();
    if (const auto* b = dynamic_cast<const Button*>(&view)) label = b->current_title();
  }
  // A button is never read without a name: one with no label or title of
  // its own is named by the words it shows.
  if (label.empty() && !state.stock &&
      gtk_accessible_get_accessible_role(accessible) == GTK_ACCESSIBLE_ROLE_BUTTON)
    label = ShownWords(view);
  if (label != told.label) {
    told.label = label;
    gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    // An adjustable element's label is its value (a slider's "Page 3 of 9").
    if (view.accessibility_traits() & View::kAccessibilityTraitAdjustable)
      gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, label.c_str(), -1);
  }
  if (view.accessibility_hint() != told.hint) {
    told.hint = view.accessibility_hint();
    gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   told.hint.c_str(), -1);
  }
  if (const auto* toggle = dynamic_cast<const Switch*>(&view);
      toggle && told.checked != toggle->on()) {
    told.checked = toggle->on();
    gtk_accessible_update_state(
        accessible, GTK_ACCESSIBLE_STATE_CHECKED,
        toggle->on() ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
  }
  if (const auto* control = dynamic_cast<const Control*>(&view);
      control && !state.stock && told.disabled != !control->enabled()) {
    told.disabled = !control->enabled();
    gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_DISABLED,
                                static_cast<gboolean>(!control->enabled()), -1);
  }
  // A control held down reads as pressed: what the pointer's press reached
  // before its release decides whether it acts.
  if (const auto* control = dynamic_cast<const Control*>(&view);
      control && !state.stock && told.pressed != control->highlighted()) {
    told.pressed = control->highlighted();
    gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_PRESSED,
                                control->highlighted() ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE,
                                -1);
  }
}

// A hidden view's widget stays (it keeps its place for when the view
// shows again) but a screen reader does not meet it, nor a label with
// nothing to read: GTK would name either by the widget's type.
void UpdateAccessibleHidden(GtkWidget* widget, WidgetState& state, const View& view, bool hidden) {
  if (!hidden && view.accessibility_label().empty())
    if (const auto* label = dynamic_cast<const Label*>(&view)) hidden = label->text().empty();
  if (state.told_hidden == hidden) return;
  state.told_hidden = hidden;
  gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, static_cast<gboolean>(hidden), -1);
}

// The role an element makes: a heading, a link or a button (what the
// view beneath acts on: a page's link, a form's push button) when it has a
// name to be read by, else what it shows (an image, text).
GtkAccessibleRole RoleOfElement(const AccessibilityElement& element) {
  const unsigned traits = element.accessibility_traits();
  if (traits & View::kAccessibilityTraitHeader) return GTK_ACCESSIBLE_ROLE_HEADING;
  if ((traits & (View::kAccessibilityTraitLink | View::kAccessibilityTraitButton)) &&
      !element.accessibility_label().empty())
    return traits & View::kAccessibilityTraitLink ? GTK_ACCESSIBLE_ROLE_LINK : GTK_ACCESSIBLE_ROLE_BUTTON;
  return ShownRole(traits, GTK_ACCESSIBLE_ROLE_GENERIC);
}

GtkWidget* NewElementWidget(const std::shared_ptr<AccessibilityElement>& element) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(folivo_accessible_element_get_type(),
                                              "accessible-role", RoleOfElement(*element), nullptr));
  ElementState* state = ElementStateOf(widget);
  state->element = element;
  state->traits = element->accessibility_traits();
  // Reached by the keyboard (Tab and the arrows, GtkBackEnd), never by the
  // pointer: touches go to the views beneath.
  gtk_widget_set_focusable(widget, TRUE);
  gtk_widget_set_can_target(widget, FALSE);
  return widget;
}

// Tells an element's widget its label, value (a heading's level) and frame.
void UpdateElementWidget(GtkWidget* widget, const View& container) {
  ElementState* state = ElementStateOf(widget);
  const auto element = state->element.lock();
  if (!element) return;
  state->frame = container.ConvertRectFrom(element->accessibility_frame(), nullptr);
  GtkAccessible* accessible = GTK_ACCESSIBLE(widget);
  if (std::string label = element->accessibility_label(); label != state->label) {
    state->label = std::move(label);
    gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, state->label.c_str(), -1);
  }
  if (std::string value = element->accessibility_value(); value != state->value) {
    state->value = std::move(value);
    const bool level = (state->traits & View::kAccessibilityTraitHeader) && state->value.size() == 1 &&
                       state->value[0] >= '1' && state->value[0] <= '6';
    if (level)
      gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LEVEL, state->value[0] - '0', -1);
    else
      gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                     state->value.c_str(), -1);
  }
}

// The widgets of the view's accessibility elements, while a screen reader
// runs (a page may have thousands): made anew when the list or an
// element's traits change, else told what changed.
void SyncElementWidgets(GtkWidget* widget, WidgetState& state, View& view) {
  std::vector<std::shared_ptr<AccessibilityElement>> elements;
  if (Application::Shared().screen_reader_running()) elements = view.AccessibilityElements();
  bool same = elements.size() == state.elements.size();
  for (std::size_t i = 0; same && i < elements.size(); ++i) {
    const ElementState* e = ElementStateOf(state.elements[i]);
    same = e->element.lock() == elements[i] && e->traits == elements[i]->accessibility_traits() &&
           gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(state.elements[i])) == RoleOfElement(*elements[i]);
  }
  if (!same) {
    for (GtkWidget* old : state.elements) gtk_widget_unparent(old);
    state.elements.clear();
    for (const auto& element : elements) {
      GtkWidget* made = NewElementWidget(element);
      gtk_widget_insert_before(made, widget, nullptr);
      state.elements.push_back(made);
    }
  }
  for (GtkWidget* e : state.elements) UpdateElementWidget(e, view);
}

// The widget's children that show subviews (not its stock widget).
std::vector<GtkWidget*> ViewChildren(GtkWidget* widget) {
  std::vector<GtkWidget*> children;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
    if (StateOf(c)) children.push_back(c);
  return children;
}

void SyncStockWidget(GtkWidget* widget, WidgetState& state, View& view, GtkWidget* root) {
  if (auto* web = dynamic_cast<WebView*>(&view)) {
    // One WebKit widget a view: shown by the first view widget that takes
    // it, until that one lets go. A view in a surface of its own (a sheet)
    // also has a widget in the window's tree that is never shown: that
    // one lets go of the page (the surfaces are synced after the window),
    // so that the page is drawn where the view is.
    GtkWidget* page = WebKitWidgetOf(*web);
    if (page && state.stock == page && !state.shown) {
      gtk_widget_unparent(page);
      state.stock = nullptr;
      state.accessibility = {};
    }
    if (page && !state.stock && state.shown && !gtk_widget_get_parent(page)) {
      state.stock = page;
      gtk_widget_set_parent(page, widget);
      state.accessibility = {};
    }
    // A page that takes no touches lets the pointer reach the views
    // beneath it (a box dragged by its content).
    if (page && state.stock == page && gtk_widget_get_can_target(page) != web->user_interaction_enabled())
      gtk_widget_set_can_target(page, web->user_interaction_enabled());
    return;
  }
  if (auto* bar = dynamic_cast<ProgressView*>(&view)) {
    if (!state.stock) {
      state.stock = gtk_progress_bar_new();
      gtk_widget_set_parent(state.stock, widget);
      state.accessibility = {};
    }
    SyncProgressBar(state.stock, *bar);
    return;
  }
  if (auto* picker = dynamic_cast<DatePicker*>(&view)) {
    if (!IsDatePickerFor(state.stock, *picker)) {
      if (state.stock) gtk_widget_unparent(state.stock);
      state.stock = NewDatePickerFor(std::static_pointer_cast<DatePicker>(picker->shared_from_this()));
      gtk_widget_set_parent(state.stock, widget);
      state.accessibility = {};
    }
    SyncDatePicker(state.stock);
    return;
  }
  if (auto* text_view = dynamic_cast<TextView*>(&view)) {
    if (!IsTextViewFor(state.stock, *text_view)) {
      if (state.stock) gtk_widget_unparent(state.stock);
      state.stock = NewTextViewFor(std::static_pointer_cast<TextView>(text_view->shared_from_this()));
      gtk_widget_set_parent(state.stock, widget);
      state.accessibility = {};
    }
    SyncTextView(state.stock, root);
    return;
  }
  auto* field = dynamic_cast<TextField*>(&view);
  if (!field) return;
  if (!IsEntryFor(state.stock, *field)) {
    if (state.stock) gtk_widget_unparent(state.stock);
    state.stock = NewEntryFor(std::static_pointer_cast<TextField>(field->shared_from_this()));
    gtk_widget_set_parent(state.stock, widget);
    // The new entry is told everything (it may lie where the old one did).
    state.accessibility = {};
  }
  SyncEntry(state.stock, root);
}

// A view the keyboard's focus stops at takes GTK's focus (so a screen
// reader hears where it is) and offers its press as an action, which
// presses it as Space does.
void SyncPressAction(GtkWidget* widget, WidgetState& state, const View& view) {
  const bool takes = !state.root && !state.stock && view.TakesKeyboardFocus();
  if (takes != state.focus_stop) {
    state.focus_stop = takes;
    gtk_widget_set_focusable(widget, takes);
  }
  if (!takes && !state.press) return;
  if (!state.press) {
    state.press = g_simple_action_new("activate", nullptr);
    g_signal_connect(state.press, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                       const auto view = ViewOfWidget(GTK_WIDGET(data));
                       if (Window* window = view ? view->window() : nullptr)
                         dispatch::RunReportingErrors("press of " + view->DebugName(), [&] { window->PressView(*view); });
                     }),
                     widget);
    GSimpleActionGroup* group = g_simple_action_group_new();
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(state.press));
    gtk_widget_insert_action_group(widget, "control", G_ACTION_GROUP(group));
    g_object_unref(group);
  }
  const bool pressed = takes && view.PressedByKeys();
  if (g_action_get_enabled(G_ACTION(state.press)) != pressed) g_simple_action_set_enabled(state.press, pressed);
}

bool SyncWidget(GtkWidget* widget, WidgetState& state, View& view, GtkWidget* root) {
  bool animating = view.IsAnimating();
  SyncStockWidget(widget, state, view, root);
  UpdateAccessibility(widget, state, view);
  SyncPressAction(widget, state, view);
  const auto& subviews = view.subviews();
  const std::vector<GtkWidget*> children = ViewChildren(widget);
  bool same = children.size() == subviews.size();
  // A widget's role is its own from when it is made: a view that became
  // another kind (a cell reused for a footer, a box given a tap) gets a new
  // one.
  const auto fits = [](GtkWidget* c, const View& v) {
    return gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(c)) == RoleOf(v);
  };
  for (std::size_t i = 0; same && i < children.size(); ++i) {
    WidgetState* s = StateOf(children[i]);
    same = s && s->view.lock() == subviews[i] && fits(children[i], *subviews[i]);
  }
  if (!same) {
    std::unordered_map<const View*, GtkWidget*> kept;
    for (GtkWidget* c : children) {
      WidgetState* s = StateOf(c);
      auto v = s ? s->view.lock() : nullptr;
      if (v && !kept.count(v.get()) && fits(c, *v))
        kept[v.get()] = c;
      else
        gtk_widget_unparent(c);
    }
    GtkWidget* previous = nullptr;
    for (const auto& subview : subviews) {
      GtkWidget* child = nullptr;
      if (auto it = kept.find(subview.get()); it != kept.end()) {
        child = it->second;
        kept.erase(it);
      } else {
        child = NewViewWidget(subview, state.scale);
      }
      gtk_widget_insert_after(child, widget, previous);
      previous = child;
    }
    for (const auto& [v, c] : kept) gtk_widget_unparent(c);
  }
  const std::vector<const View*>& elsewhere = StateOf(root)->shown_elsewhere;
  std::size_t i = 0;
  for (GtkWidget* c : ViewChildren(widget)) {
    View& subview = *subviews[i++];
    const bool shown = !subview.hidden() && std::find(elsewhere.begin(), elsewhere.end(), &subview) == elsewhere.end();
    gtk_widget_set_child_visible(c, shown);
    UpdateAccessibleHidden(c, *StateOf(c), subview, !shown);
    // A hidden view's widgets wait until it shows (its stock widgets too:
    // an alert's fields are entries of its dialog, not of the window).
    StateOf(c)->shown = state.shown && shown;
    if (!subview.hidden()) animating |= SyncWidget(c, *StateOf(c), subview, root);
  }
  SyncElementWidgets(widget, state, view);
  gtk_widget_queue_allocate(widget);
  gtk_widget_queue_draw(widget);
  return animating;
}

}  // namespace

GtkWidget* NewViewWidget(const std::shared_ptr<View>& view, double scale, bool root) {
  GtkWidget* widget = GTK_WIDGET(
      g_object_new(folivo_view_widget_get_type(), "accessible-role", RoleOf(*view), nullptr));
  WidgetState* state = StateOf(widget);
  state->view = view;
  state->scale = scale > 0 ? scale : 1;
  state->root = root;
  // Pointer events reach the root (the window's hit testing decides where
  // they go) through the widgets of the views, which take none, unless a
  // stock widget takes them first. Keys too: a view's widget is focusable
  // only while the window's keyboard focus stops at its view
  // (SyncPressAction), and holds GTK's focus only while it is there.
  gtk_widget_set_focusable(widget, root);
  gtk_widget_set_overflow(widget, GTK_OVERFLOW_VISIBLE);
  return widget;
}

bool InStockWidget(GtkWidget* root, Point point) {
  for (GtkWidget* w = gtk_widget_pick(root, point.x, point.y, GTK_PICK_DEFAULT); w && w != root;
       w = gtk_widget_get_parent(w))
    if (!StateOf(w)) return true;
  return false;
}

GtkWidget* FindViewWidget(GtkWidget* widget, const View* view) {
  if (WidgetState* state = StateOf(widget); state && state->view.lock().get() == view)
    return widget;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
    if (StateOf(c))
      if (GtkWidget* found = FindViewWidget(c, view)) return found;
  return nullptr;
}

void SetShownElsewhere(GtkWidget* root, std::vector<const View*> views) {
  if (WidgetState* state = StateOf(root)) state->shown_elsewhere = std::move(views);
}

void SetFillsItsSurface(GtkWidget* widget, bool fills) {
  if (WidgetState* state = StateOf(widget)) state->fills_surface = fills;
  gtk_widget_queue_resize(widget);
}

bool IsAccessibleElementWidget(GtkWidget* widget) { return ElementStateOf(widget) != nullptr; }

GtkWidget* NextAccessibleElementWidget(GtkWidget* root, GtkWidget* from, bool forward) {
  std::vector<GtkWidget*> all;
  const auto collect = [&](auto&& self, GtkWidget* w) -> void {
    if (ElementStateOf(w)) all.push_back(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
      if (StateOf(c) || ElementStateOf(c)) self(self, c);
  };
  collect(collect, root);
  if (all.empty()) return nullptr;
  const auto at = std::find(all.begin(), all.end(), from);
  if (at == all.end()) return forward ? all.front() : all.back();
  if (forward) return at + 1 == all.end() ? nullptr : *(at + 1);
  return at == all.begin() ? nullptr : *(at - 1);
}

GtkWidget* StockWidgetOf(GtkWidget* widget) {
  WidgetState* state = StateOf(widget);
  return state ? state->stock : nullptr;
}

std::shared_ptr<View> ViewOfWidget(GtkWidget* widget) {
  WidgetState* state = StateOf(widget);
  return state ? state->view.lock() : nullptr;
}

bool SyncViewWidgets(GtkWidget* root) {
  WidgetState* state = StateOf(root);
  auto view = state ? state->view.lock() : nullptr;
  if (!view) return false;
  bool animating = false;
  dispatch::RunReportingErrors("widget sync", [&] {
    view->LayoutIfNeeded();
    animating = SyncWidget(root, *state, *view, root);
  });
  return animating;
}

platform::Image RenderWithAlpha(const Drawing& drawing, double scale) {
  const platform::Image white = RenderDrawing(drawing, scale);
  Drawing dark = drawing;
  dark.content = "0 g 0 0 " + std::to_string(drawing.size.width) + " " +
                 std::to_string(drawing.size.height) + " re f\n" + drawing.content;
  const platform::Image black = RenderDrawing(dark, scale);
  std::vector<std::uint8_t> rgba = black.rgba();
  const std::vector<std::uint8_t>& w = white.rgba();
  for (std::size_t i = 0; i + 3 < rgba.size() && i + 3 < w.size(); i += 4) {
    // Over white each channel is c + (1 - a); over black it is c.
    int spread = 0;
    for (int k = 0; k < 3; ++k) spread += w[i + k] - rgba[i + k];
    const int alpha = std::clamp(255 - (spread + 1) / 3, 0, 255);
    for (int k = 0; k < 3; ++k)
      rgba[i + k] = static_cast<std::uint8_t>(std::min<int>(rgba[i + k], alpha));
    rgba[i + 3] = static_cast<std::uint8_t>(alpha);
  }
  return platform::Image(black.width(), black.height(), std::move(rgba));
}

GdkTexture* TextureOfImage(std::shared_ptr<const platform::Image> image) {
  if (!image || image->empty()) return nullptr;
  auto* keep = new std::shared_ptr<const platform::Image>(std::move(image));
  const platform::Image& pixels = **keep;
  GBytes* bytes = g_bytes_new_with_free_func(
      pixels.rgba().data(), pixels.rgba().size(),
      [](gpointer data) { delete static_cast<std::shared_ptr<const platform::Image>*>(data); },
      keep);
  GdkTexture* texture =
      gdk_memory_texture_new(static_cast<int>(pixels.width()), static_cast<int>(pixels.height()),
                             GDK_MEMORY_R8G8B8A8_PREMULTIPLIED, bytes, 4 * pixels.width());
  g_bytes_unref(bytes);
  return texture;
}

}  // namespace platform::ui::gtk

// ---- GObject's side

namespace {

using platform::ui::gtk::StateOf;
using platform::ui::gtk::WidgetState;

void ViewWidgetSnapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  WidgetState* state = StateOf(widget);
  auto view = state ? state->view.lock() : nullptr;
  if (!view) return;
  // Nothing thrown crosses into GTK: it is reported as a task's failure is.
  platform::dispatch::RunReportingErrors("drawing of " + view->DebugName(), [&] {
    platform::ui::gtk::SnapshotView(widget, *state, *view, snapshot);
  });
}

void ViewWidgetDispose(GObject* object) {
  GtkWidget* widget = GTK_WIDGET(object);
  while (GtkWidget* child = gtk_widget_get_first_child(widget)) gtk_widget_unparent(child);
  G_OBJECT_CLASS(folivo_view_widget_parent_class)->dispose(object);
}

void ViewWidgetFinalize(GObject* object) {
  WidgetState* state = reinterpret_cast<FolivoViewWidget*>(object)->state;
  platform::ui::gtk::ClearTexture(state->drawn_texture);
  platform::ui::gtk::ClearTexture(state->contents_texture);
  if (state->press) g_object_unref(state->press);
  delete state;
  G_OBJECT_CLASS(folivo_view_widget_parent_class)->finalize(object);
}

void ViewLayoutMeasure(GtkLayoutManager*, GtkWidget* widget, GtkOrientation orientation, int,
                       int* minimum, int* natural, int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  WidgetState* state = StateOf(widget);
  auto view = state ? state->view.lock() : nullptr;
  if (!view || (!state->root && !state->fills_surface)) return;
  // The root (and a surface's content that fills it) asks for its
  // window's size and takes any other it is given.
  const platform::ui::Size size = view->bounds().size;
  *natural = platform::ui::gtk::WholePoints(
      orientation == GTK_ORIENTATION_HORIZONTAL ? size.width : size.height);
}

void ViewLayoutAllocate(GtkLayoutManager*, GtkWidget* widget, int width, int height, int) {
  WidgetState* state = StateOf(widget);
  auto view = state ? state->view.lock() : nullptr;
  if (!view) return;
  platform::dispatch::RunReportingErrors("widget layout", [&] {
    if (state->root) {
      auto* window = dynamic_cast<platform::ui::Window*>(view.get());
      const platform::ui::Size given{static_cast<double>(width), static_cast<double>(height)};
      if (window && width > 0 && height > 0 && window->bounds().size != given) {
        window->Resize(given);
        window->LayoutIfNeeded();
      }
    } else if (state->fills_surface && width > 0 && height > 0) {
      // Laid out from its window's size, as the root is from the app's.
      const platform::ui::Size given{static_cast<double>(width), static_cast<double>(height)};
      if (view->bounds().size != given) {
        view->set_frame(platform::ui::Rect(view->frame().origin, given));
        view->LayoutIfNeeded();
      }
    }
    const platform::ui::View::Presentation parent = view->CurrentPresentation();
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_POPOVER(child)) {
        gtk_popover_present(GTK_POPOVER(child));
        continue;
      }
      if (platform::ui::gtk::ElementState* element = platform::ui::gtk::ElementStateOf(child)) {
        // At its frame in the bounds' space: the bounds origin scrolls it.
        const platform::ui::Rect& f = element->frame;
        graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(f.x() - parent.bounds.x()),
                                                  static_cast<float>(f.y() - parent.bounds.y()));
        gtk_widget_allocate(child, platform::ui::gtk::WholePoints(f.width()),
                            platform::ui::gtk::WholePoints(f.height()), -1,
                            gsk_transform_translate(nullptr, &at));
        continue;
      }
      auto subview = platform::ui::gtk::ViewOfWidget(child);
      if (!subview) {
        // The stock widget fills the bounds, at least as large as it must.
        int min_width = 0, min_height = 0, natural = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &min_width, &natural, nullptr,
                           nullptr);
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &min_height, &natural, nullptr,
                           nullptr);
        gtk_widget_allocate(
            child, std::max(min_width, platform::ui::gtk::WholePoints(parent.bounds.width())),
            std::max(min_height, platform::ui::gtk::WholePoints(parent.bounds.height())), -1,
            nullptr);
        continue;
      }
      const platform::ui::View::Presentation p = subview->CurrentPresentation();
      gtk_widget_allocate(child, platform::ui::gtk::WholePoints(p.bounds.width()),
                          platform::ui::gtk::WholePoints(p.bounds.height()), -1,
                          platform::ui::gtk::ChildTransform(parent, p));
    }
  });
}

}  // namespace

static void folivo_view_widget_init(FolivoViewWidget* self) { self->state = new WidgetState(); }

static void folivo_view_widget_class_init(FolivoViewWidgetClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = ViewWidgetDispose;
  G_OBJECT_CLASS(klass)->finalize = ViewWidgetFinalize;
  GTK_WIDGET_CLASS(klass)->snapshot = ViewWidgetSnapshot;
  gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), folivo_view_layout_get_type());
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "folivo-view");
}

static void folivo_view_layout_init(FolivoViewLayout*) {}

static void folivo_accessible_element_init(FolivoAccessibleElement* self) {
  self->state = new platform::ui::gtk::ElementState();
}

static void folivo_accessible_element_class_init(FolivoAccessibleElementClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = [](GObject* object) {
    delete reinterpret_cast<FolivoAccessibleElement*>(object)->state;
    G_OBJECT_CLASS(folivo_accessible_element_parent_class)->finalize(object);
  };
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "folivo-accessible-element");
}

static void folivo_view_layout_class_init(FolivoViewLayoutClass* klass) {
  GTK_LAYOUT_MANAGER_CLASS(klass)->measure = ViewLayoutMeasure;
  GTK_LAYOUT_MANAGER_CLASS(klass)->allocate = ViewLayoutAllocate;
}
