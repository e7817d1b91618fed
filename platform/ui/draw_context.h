// DrawContext: what views draw with. Paths filled and stroked, clips,
// images scaled and turned, masks and text, under a transform and an alpha
// that Save and Restore keep, in points with y down. It records a page of
// content that the engine draws (RenderDrawing): every back end shows the
// pixels the engine makes, so a snapshot in a test is what a user sees.
//
// Text is shaped by Font (every script the installed faces cover); each
// glyph becomes a form of its outline, drawn wherever the glyph stands, and
// the drawing keeps each text as given, where it stands, so a test reads
// what was drawn.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/image.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/path.h"

namespace platform::ui {

enum class LineCap { kButt, kRound, kSquare };
enum class LineJoin { kMiter, kRound, kBevel };

struct StrokeStyle {
  double width = 1;
  LineCap cap = LineCap::kButt;
  LineJoin join = LineJoin::kMiter;
  double miter_limit = 10;
  std::vector<double> dashes;
  double dash_phase = 0;
};

// What a DrawContext recorded: a content stream and the images, masks and
// faces it uses.
struct Drawing {
  Size size;
  std::string content;
  // Images as drawn: straight RGB and an alpha plane each.
  struct ImageData {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint8_t> alpha;  // empty when opaque
  };
  std::vector<ImageData> images;
  std::vector<double> alphas;  // /GSn: fill and stroke alpha n
  // /Gn: the form filling glyph n's outline in the colour in force.
  std::vector<std::shared_ptr<const GlyphOutline>> glyphs;
  // Each text drawn: the string as given, its line's box (the font's
  // ascender to descender, its advance wide) in the drawing's points, and
  // the font's size.
  struct Text {
    std::string utf8;
    Rect frame;
    double size = 0;
  };
  std::vector<Text> texts;
};

class DrawContext {
 public:
  explicit DrawContext(Size size);

  Size size() const { return drawing_.size; }
  void Save();
  // An unmatched Restore does nothing.
  void Restore();
  void ConcatTransform(const AffineTransform& t);
  void Translate(double x, double y) { ConcatTransform(AffineTransform::Translation(x, y)); }
  void Scale(double sx, double sy) { ConcatTransform(AffineTransform::Scale(sx, sy)); }
  void Rotate(double radians) { ConcatTransform(AffineTransform::Rotation(radians)); }
  // Points of the current space to the page's.
  const AffineTransform& transform() const { return state_.back().transform; }
  // Multiplies the alpha everything drawn from now on has.
  void MultiplyAlpha(double alpha);
  double alpha() const { return state_.back().alpha; }

  void ClipToRect(const Rect& r) { ClipToPath(Path::Rectangle(r)); }
  void ClipToPath(const Path& path, bool even_odd = false);
  void FillPath(const Path& path, const Color& color, bool even_odd = false);
  void StrokePath(const Path& path, const Color& color, const StrokeStyle& style = {});
  void FillRect(const Rect& r, const Color& color) { FillPath(Path::Rectangle(r), color); }
  // The image in its orientation, scaled into the rectangle. An image
  // with cap insets keeps its border unscaled and stretches the middle.
  void DrawImage(const Image& image, const Rect& destination);
  // Paints color through the mask's alpha scaled into the rectangle.
  void FillMask(const platform::Image& mask, const Rect& destination, const Color& color);
  // One line of text, its baseline starting at origin.
  void DrawText(std::string_view utf8, Point origin, const Font& font, const Color& color);

  const Drawing& drawing() const { return drawing_; }
  Drawing TakeDrawing() { return std::move(drawing_); }

 private:
  struct State {
    AffineTransform transform;
    double alpha = 1;
    // The fill and stroke alpha the content has set (-1: unknown).
    double emitted_alpha = 1;
  };
  void AppendPath(const Path& path);
  void SetAlphaFor(double alpha);
  int ImageResource(Drawing::ImageData data);
  void DrawImagePart(const Image& image, double sx, double sy, double sw, double sh,
                     const Rect& destination);

  Drawing drawing_;
  std::vector<State> state_;
  std::map<double, int> alpha_resources_;
  std::map<const GlyphOutline*, int> glyph_resources_;
  std::map<const platform::Image*, int> image_resources_;
  // The pixels those resources were made from, kept so no other image can
  // take their address meanwhile.
  std::vector<std::shared_ptr<const platform::Image>> kept_images_;
};

}  // namespace platform::ui
