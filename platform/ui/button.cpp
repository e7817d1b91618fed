/*
 * Measures and draws a button, picks the image an image view shows, and flips and draws a switch.
 * A button keeps its titles, colours and images in maps keyed by state; measuring and drawing read
 * them through the same lookup, so the size asked for matches what is drawn in that state. Setters
 * store a value and ask for a redraw, while the image view hands its choice to the view's contents
 * instead of drawing it.
 */
#include "platform/ui/button.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

// The result points into the map, so it holds only until that entry is erased. Null means no value
// was found, and the caller supplies its own default.
template <class T>
const T* Button::ForState(const std::map<int, T>& values, int state) {
  // Exact state first, then its parts (disabled before selected before
  // highlighted), then normal.
  for (int s : {state, state & kStateDisabled, state & kStateSelected, state & kStateHighlighted, 0}) {
    auto it = values.find(s);
    if (it != values.end()) return &it->second;
  }
  return nullptr;
}

// Unlike an empty image, an empty title is stored and found by the lookup, so it hides normal's
// title for that state.
void Button::SetTitle(std::string title, int state) {
  titles_[state] = std::move(title);
  SetNeedsDisplay();
}

void Button::SetTitleColor(const Color& color, int state) {
  colors_[state] = color;
  SetNeedsDisplay();
}

// An empty image takes the state's own away: it shows normal's again.
void Button::SetImage(Image image, int state) {
  if (image.empty()) images_.erase(state);
  else images_[state] = std::move(image);
  SetNeedsDisplay();
}

void Button::SetBackgroundImage(Image image, int state) {
  // A stored empty image would be found first and keep normal's background from showing.
  if (image.empty()) backgrounds_.erase(state);
  else backgrounds_[state] = std::move(image);
  SetNeedsDisplay();
}

std::string Button::current_title() const {
  const std::string* t = ForState(titles_, state());
  return t ? *t : std::string();
}

Color Button::current_title_color() const {
  // A colour set for normal also reaches the disabled state by fallback, so the grey and the faded
  // tint apply only where the lookup finds none.
  if (const Color* c = ForState(colors_, state())) return *c;
  if (!enabled()) return Color::Gray(0.6);
  const Color tint = tint_color();
  return highlighted() ? tint.WithAlpha(0.4) : tint;
}

Image Button::current_image() const {
  const Image* i = ForState(images_, state());
  return i ? *i : Image();
}

Size Button::SizeThatFits(Size) const {
  const std::string title = current_title();
  const Image image = current_image();
  double w = font_.Width(title) + (image.empty() ? 0 : image.size().width + (title.empty() ? 0 : image_title_spacing_));
  double h = std::max(font_.line_height(), image.size().height);
  // Rounded up so the title keeps its full width. A title 40.5 wide beside an image 20 wide with
  // spacing 6 gives 66.5 + 16 = 82.5, so 83.
  return {std::ceil(w + 2 * kPadding), std::ceil(h + 2 * kPadding)};
}

void Button::Draw(DrawContext& context, const Rect& rect) {
  if (const Image* background = ForState(backgrounds_, state())) context.DrawImage(*background, bounds());
  const Image image = current_image();
  const double image_width = image.empty() ? 0 : image.size().width;
  const double gap = image.empty() || current_title().empty() ? 0 : image_title_spacing_;
  // A title wider than the room beside the image is ellipsized.
  const std::string title = font_.Truncated(current_title(), bounds().width() - image_width - gap);
  // Measured after truncation, so image, gap and title are centred as drawn: 20 + 6 + 40 in bounds
  // 100 wide starts at 50 - 33 = 17, the title at 43.
  const double title_width = font_.Width(title);
  double x = bounds().MidX() - (title_width + image_width + gap) / 2;
  if (!image.empty()) {
    const Size s = image.size();
    const Rect where(x, bounds().MidY() - s.height / 2, s.width, s.height);
    // A template image serves as a mask in the title's colour, so it dims with the title when
    // highlighted or disabled.
    if (image.rendering_mode() == ImageRenderingMode::kAlwaysTemplate) context.FillMask(image.pixels(), where, current_title_color());
    else context.DrawImage(image, where);
    x += image_width + gap;
  }
  if (!title.empty()) {
    // The descender counts as negative: with ascender 16, descender -4 and middle 20 the baseline
    // is 26, and the text spans 10 to 30.
    const double baseline = bounds().MidY() + (font_.ascender() + font_.descender()) / 2;
    context.DrawText(title, {x, baseline}, font_, current_title_color());
  }
}

ImageView::ImageView(const Rect& frame, Image image) : View(frame), image_(std::move(image)) {
  set_user_interaction_enabled(false);
  Show();
}

void ImageView::set_image(Image image) {
  image_ = std::move(image);
  Show();
}

void ImageView::set_highlighted(bool highlighted) {
  highlighted_ = highlighted;
  Show();
}

// Without a highlighted image, a highlighted view goes on showing its plain one.
void ImageView::Show() { set_contents(highlighted_ && !highlighted_image_.empty() ? highlighted_image_ : image_); }

void Switch::set_on(bool on, bool animated) {
  on_ = on;
  SetNeedsDisplay();
}

void Switch::TappedInside() {
  // Flipped before the actions are sent, so a handler reading on() gets the new value.
  on_ = !on_;
  SetNeedsDisplay();
  SendActions(ControlEvent::kValueChanged);
}

void Switch::Draw(DrawContext& context, const Rect& rect) {
  const Rect track = bounds();
  context.FillPath(Path::RoundedRectangle(track, track.height() / 2), on_ ? on_tint_color : Color::Gray(0.88));
  // The knob keeps 2 points from the track's edge: at 51x31 it is 27 across, its left side at 2
  // when off and at 51 - 2 - 27 = 22 when on.
  const double d = track.height() - 4;
  const double x = on_ ? track.MaxX() - 2 - d : track.MinX() + 2;
  context.FillPath(Path::Ellipse(Rect(x, track.MinY() + 2, d, d)), Color::White());
}

}  // namespace platform::ui
