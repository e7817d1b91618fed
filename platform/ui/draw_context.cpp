/*
 * Records drawing calls as text in PDF content operators, and collects beside it the images, glyph
 * outlines and alpha values that the text names. A stack of states follows the q and Q operators
 * and carries the transform, the wanted alpha and the alpha last written. A paint call first
 * returns early if nothing would show, then writes alpha, colour and shape. Resources are named by
 * their index in the drawing's lists, so entries must not be removed or reordered once written.
 */
#include "platform/ui/draw_context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::ui {
namespace {

// A number of content: at most four decimals, no trailing zeros.
void AppendNumber(std::string& out, double value) {
  // printf would write "nan" or "inf", which a content stream can't hold as a number.
  if (!std::isfinite(value)) value = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string_view s(text);
  // 12.5 prints as "12.5000" and is cut to "12.5"; 3 prints as "3.0000", is cut to "3." and then
  // loses the point as well.
  if (s.find('.') != std::string_view::npos) {
    while (s.back() == '0') s.remove_suffix(1);
    if (s.back() == '.') s.remove_suffix(1);
  }
  // A tiny negative such as -0.00001 prints as "-0.0000" and is trimmed to "-0".
  if (s == "-0") s = "0";
  out += s;
  out += ' ';
}

void AppendNumbers(std::string& out, std::initializer_list<double> values) {
  for (double v : values) AppendNumber(out, v);
}

void AppendMatrix(std::string& out, const AffineTransform& t) {
  AppendNumbers(out, {t.a, t.b, t.c, t.d, t.tx, t.ty});
  out += "cm\n";
}

void AppendColor(std::string& out, const Color& c, bool stroke) {
  // These operators take no alpha; callers set it separately through SetAlphaFor.
  AppendNumbers(out, {std::clamp(c.red, 0.0, 1.0), std::clamp(c.green, 0.0, 1.0),
                      std::clamp(c.blue, 0.0, 1.0)});
  out += stroke ? "RG\n" : "rg\n";
}

std::uint8_t Unpremultiply(std::uint8_t value, std::uint8_t alpha) {
  if (alpha == 0) return 0;
  // Half the alpha is added to round to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
  // The cap matters when a value exceeds its alpha, where the cast would wrap.
  return static_cast<std::uint8_t>(std::min(255, (value * 255 + alpha / 2) / alpha));
}

// The transform taking the image's unit square (row 0 at v = 1) to the
// destination, the pixels turned by the orientation.
AffineTransform ImagePlacement(ImageOrientation orientation, const Rect& d) {
  const auto place = [&](double u, double v) {
    double s = u, t = 1 - v;  // pixel space, t down
    double ss = s, tt = t;    // as seen
    switch (orientation) {
      case ImageOrientation::kUp: break;
      case ImageOrientation::kDown: ss = 1 - s, tt = 1 - t; break;
      case ImageOrientation::kRight: ss = 1 - t, tt = s; break;
      case ImageOrientation::kLeft: ss = t, tt = 1 - s; break;
    }
    return Point{d.x() + ss * d.width(), d.y() + tt * d.height()};
  };
  // Three mapped points fix an affine transform. Upright in a destination at (10, 20) sized 100 by
  // 50, they are (10, 70), (110, 70) and (10, 20), giving the matrix 100 0 0 -50 10 70.
  const Point o = place(0, 0), ux = place(1, 0), vy = place(0, 1);
  return {ux.x - o.x, ux.y - o.y, vy.x - o.x, vy.y - o.y, o.x, o.y};
}

}  // namespace

DrawContext::DrawContext(Size size) {
  drawing_.size = size;
  // The base state, which Restore never pops, so state_.back() is valid throughout.
  state_.push_back({});
}

void DrawContext::Save() {
  // The copy includes the alpha last written, because q saves that too; popping it later matches
  // what Q puts back.
  state_.push_back(state_.back());
  drawing_.content += "q\n";
}

void DrawContext::Restore() {
  if (state_.size() <= 1) return;
  state_.pop_back();
  drawing_.content += "Q\n";
}

void DrawContext::ConcatTransform(const AffineTransform& t) {
  if (t.IsIdentity()) return;
  State& state = state_.back();
  // The new transform applies first and the existing one after it, the same order as the cm
  // operator.
  state.transform = t.Then(state.transform);
  AppendMatrix(drawing_.content, t);
}

void DrawContext::MultiplyAlpha(double alpha) {
  // Changes only the wanted alpha; nothing is written until something is painted. A value that is
  // not finite leaves it as it was.
  state_.back().alpha *= std::clamp(std::isfinite(alpha) ? alpha : 1.0, 0.0, 1.0);
}

void DrawContext::SetAlphaFor(double alpha) {
  alpha = std::clamp(alpha, 0.0, 1.0);
  State& state = state_.back();
  if (alpha == state.emitted_alpha) return;
  // Equal alphas share one entry: the first distinct value becomes /GS0, the next /GS1.
  auto [it, added] = alpha_resources_.emplace(alpha, static_cast<int>(drawing_.alphas.size()));
  if (added) drawing_.alphas.push_back(alpha);
  drawing_.content += "/GS" + std::to_string(it->second) + " gs\n";
  state.emitted_alpha = alpha;
}

void DrawContext::AppendPath(const Path& path) {
  std::string& out = drawing_.content;
  for (const Path::Element& e : path.elements()) {
    switch (e.kind) {
      case Path::Kind::kMove:
        AppendNumbers(out, {e.points[0].x, e.points[0].y});
        out += "m\n";
        break;
      case Path::Kind::kLine:
        AppendNumbers(out, {e.points[0].x, e.points[0].y});
        out += "l\n";
        break;
      case Path::Kind::kCurve:
        AppendNumbers(out, {e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                            e.points[2].x, e.points[2].y});
        out += "c\n";
        break;
      case Path::Kind::kClose: out += "h\n"; break;
    }
  }
}

void DrawContext::ClipToPath(const Path& path, bool even_odd) {
  if (path.empty()) {
    // Nothing inside: everything after is clipped away.
    drawing_.content += "0 0 0 0 re W n\n";
    return;
  }
  // W only marks the path as a clip; the n after it ends the path without painting. The clip lasts
  // until the enclosing Restore.
  AppendPath(path);
  drawing_.content += even_odd ? "W* n\n" : "W n\n";
}

void DrawContext::FillPath(const Path& path, const Color& color, bool even_odd) {
  if (path.empty() || color.IsClear() || alpha() <= 0) return;
  SetAlphaFor(alpha() * color.alpha);
  AppendColor(drawing_.content, color, false);
  AppendPath(path);
  drawing_.content += even_odd ? "f*\n" : "f\n";
}

void DrawContext::StrokePath(const Path& path, const Color& color, const StrokeStyle& style) {
  // Written as a negated comparison so that a NaN width is refused as well.
  if (path.empty() || color.IsClear() || alpha() <= 0 || !(style.width > 0)) return;
  std::string& out = drawing_.content;
  // Keeps the width, cap, join, miter limit and dashes set below from reaching later strokes. It
  // bypasses Save, so state_ gets no matching entry.
  out += "q\n";
  SetAlphaFor(alpha() * color.alpha);
  AppendColor(out, color, true);
  AppendNumber(out, style.width);
  out += "w ";
  out += std::to_string(static_cast<int>(style.cap)) + " J ";
  out += std::to_string(static_cast<int>(style.join)) + " j ";
  // PDF requires a miter limit of at least 1.
  AppendNumber(out, std::max(1.0, style.miter_limit));
  out += "M\n";
  if (!style.dashes.empty()) {
    out += "[";
    for (double d : style.dashes) AppendNumber(out, std::max(0.0, d));
    out += "] ";
    AppendNumber(out, style.dash_phase);
    out += "d\n";
  }
  AppendPath(path);
  out += "S\nQ\n";
  // Q put back the alpha in force before the q.
  state_.back().emitted_alpha = -1;
}

int DrawContext::ImageResource(Drawing::ImageData data) {
  drawing_.images.push_back(std::move(data));
  return static_cast<int>(drawing_.images.size()) - 1;
}

// The source part is given in fractions of the image, from 0 to 1, with y running down.
void DrawContext::DrawImagePart(const Image& image, double sx, double sy, double sw, double sh,
                                const Rect& destination) {
  // The whole image placed so that the source part fills the destination,
  // clipped to it.
  const platform::Image& pixels = image.pixels();
  // Keyed by the address of the pixels, so drawing the same image again, or nine parts of it,
  // stores its data once.
  auto found = image_resources_.find(&pixels);
  int index;
  if (found != image_resources_.end()) {
    index = found->second;
  } else {
    Drawing::ImageData data;
    data.width = pixels.width();
    data.height = pixels.height();
    const std::size_t count = static_cast<std::size_t>(data.width) * data.height;
    data.rgb.resize(count * 3);
    data.alpha.resize(count);
    bool opaque = true;
    const std::uint8_t* p = pixels.rgba().data();
    for (std::size_t i = 0; i < count; ++i, p += 4) {
      const std::uint8_t a = p[3];
      data.rgb[3 * i] = Unpremultiply(p[0], a);
      data.rgb[3 * i + 1] = Unpremultiply(p[1], a);
      data.rgb[3 * i + 2] = Unpremultiply(p[2], a);
      data.alpha[i] = a;
      opaque = opaque && a == 255;
    }
    // An opaque image carries no alpha list.
    if (opaque) data.alpha.clear();
    index = ImageResource(std::move(data));
    image_resources_.emplace(&pixels, index);
    // Shared ownership keeps the pixels alive, so their address can't be reused by another image
    // and match the wrong entry.
    kept_images_.push_back(image.shared_pixels());
  }
  const double kx = destination.width() / sw, ky = destination.height() / sh;
  // For a part starting at 0.25 and 0.5 wide, drawn at x 100 with width 50, kx is 100 and the
  // whole image starts at 75; the part then covers 100 to 150.
  const Rect whole(destination.x() - sx * kx, destination.y() - sy * ky, kx, ky);
  Save();
  ClipToRect(destination);
  // Written inside the Save, so Restore takes back both the operator and the record of it.
  SetAlphaFor(alpha());
  AppendMatrix(drawing_.content, ImagePlacement(image.orientation(), whole));
  drawing_.content += "/Im" + std::to_string(index) + " Do\n";
  Restore();
}

void DrawContext::DrawImage(const Image& image, const Rect& destination) {
  if (image.empty() || destination.IsEmpty() || alpha() <= 0) return;
  const EdgeInsets caps = image.cap_insets();
  const Size seen = image.size();
  if (caps == EdgeInsets{} || image.orientation() != ImageOrientation::kUp) {
    DrawImagePart(image, 0, 0, 1, 1, destination);
    return;
  }
  // Nine parts: the corners keep their size, the edges stretch along
  // themselves, the middle both ways.
  const double src_x[4] = {0, caps.left / seen.width, 1 - caps.right / seen.width, 1};
  // An image 40 high with caps of 10, drawn 200 high from 0, is cut at 0, 0.25, 0.75 and 1 and
  // placed at 0, 10, 190 and 200.
  const double src_y[4] = {0, caps.top / seen.height, 1 - caps.bottom / seen.height, 1};
  const double dst_x[4] = {destination.MinX(), destination.MinX() + caps.left,
                           destination.MaxX() - caps.right, destination.MaxX()};
  const double dst_y[4] = {destination.MinY(), destination.MinY() + caps.top,
                           destination.MaxY() - caps.bottom, destination.MaxY()};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const double sw = src_x[column + 1] - src_x[column], sh = src_y[row + 1] - src_y[row];
      const Rect d(dst_x[column], dst_y[row], dst_x[column + 1] - dst_x[column],
                   dst_y[row + 1] - dst_y[row]);
      // A cap of zero leaves an empty row or column; skipping it also avoids a division by zero in
      // DrawImagePart.
      if (sw > 0 && sh > 0 && !d.IsEmpty()) DrawImagePart(image, src_x[column], src_y[row], sw, sh, d);
    }
  }
}

void DrawContext::FillMask(const platform::Image& mask, const Rect& destination, const Color& color) {
  if (mask.empty() || destination.IsEmpty() || color.IsClear() || alpha() <= 0) return;
  Drawing::ImageData data;
  data.width = mask.width();
  data.height = mask.height();
  const std::size_t count = static_cast<std::size_t>(data.width) * data.height;
  data.rgb.resize(count * 3);
  data.alpha.resize(count);
  const auto channel = [](double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  for (std::size_t i = 0; i < count; ++i) {
    data.rgb[3 * i] = channel(color.red);
    data.rgb[3 * i + 1] = channel(color.green);
    data.rgb[3 * i + 2] = channel(color.blue);
    // Only the mask's alpha channel is used; its own colours are ignored.
    data.alpha[i] = mask.rgba()[4 * i + 3];
  }
  // The colour is baked into the pixels, so each call adds a new image instead of looking for an
  // earlier one.
  const int index = ImageResource(std::move(data));
  Save();
  SetAlphaFor(alpha() * color.alpha);
  AppendMatrix(drawing_.content, ImagePlacement(ImageOrientation::kUp, destination));
  drawing_.content += "/Im" + std::to_string(index) + " Do\n";
  Restore();
}

void DrawContext::DrawText(std::string_view utf8, Point origin, const Font& font,
                           const Color& color) {
  if (utf8.empty() || color.IsClear() || alpha() <= 0 || !(font.size() > 0)) return;
  const std::shared_ptr<const ShapedLine> line = font.Shape(utf8);
  // The origin is on the baseline, so the frame's top lies one ascender above it. The text is
  // recorded before the glyph check, so a line that shapes to no glyphs is still listed.
  drawing_.texts.push_back({std::string(utf8),
                            transform().Apply(Rect(origin.x, origin.y - font.ascender(), line->width,
                                                   font.line_height())),
                            font.size()});
  if (line->glyphs.empty()) return;
  std::string& out = drawing_.content;
  SetAlphaFor(alpha() * color.alpha);
  AppendColor(out, color, false);
  for (const ShapedLine::Glyph& glyph : line->glyphs) {
    // Keyed by the outline's address, so letters sharing one outline store it once.
    auto [at, added] = glyph_resources_.emplace(glyph.outline.get(), static_cast<int>(drawing_.glyphs.size()));
    if (added) drawing_.glyphs.push_back(glyph.outline);
    // Only the matrix changes between this q and its Q, so the alpha and colour written above hold
    // for every glyph.
    out += "q 1 0 0 1 ";
    AppendNumbers(out, {origin.x + glyph.origin.x, origin.y + glyph.origin.y});
    out += "cm /G" + std::to_string(at->second) + " Do Q\n";
  }
}

}  // namespace platform::ui
