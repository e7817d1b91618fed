// The drawing canvas: strokes of the mouse, a pen or a finger go into the
// stroke model and are drawn natively as they come; the canvas hands out
// the drawing as vector data, as an image and as PDF stream data. The
// render view shows a saved drawing at any size. Both are ready at once:
// there is no page to load, so "documentLoaded" comes immediately.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/draw_context.h"
#include "platform/ui/image.h"
#include "platform/ui/path.h"
#include "platform/ui/view.h"
#include "pods/signature/scribble_strokes.h"
#include "pods/signature/signature_vector_data.h"

namespace pods {

namespace sigui = platform::ui;
using UiColor = platform::ui::Color;
using UiRect = platform::ui::Rect;
using UiPoint = platform::ui::Point;
using UiSize = platform::ui::Size;

inline double MaxX(const UiRect& r) { return r.origin.x + r.size.width; }
inline double MaxY(const UiRect& r) { return r.origin.y + r.size.height; }
// The frame moved (never resized) to lie inside the area: x first, then y;
// one larger than the area ends at its left or top edge.
inline UiRect KeepFrameInside(UiRect f, const UiRect& area) {
  if (f.origin.x < area.origin.x)
    f.origin.x = area.origin.x;
  else if (MaxX(f) > MaxX(area))
    f.origin.x = MaxX(area) - f.size.width;
  if (f.origin.y < area.origin.y)
    f.origin.y = area.origin.y;
  else if (MaxY(f) > MaxY(area))
    f.origin.y = MaxY(area) - f.size.height;
  return f;
}

// The drawing, scaled from its area into the rectangle, in the colour.
void DrawSignatureDrawing(sigui::DrawContext& context, const SignatureDrawing& drawing, const sigui::Rect& into,
                          const sigui::Color& color);
// The drawing as width × height pixels on transparent (premultiplied).
platform::Image RenderSignatureDrawing(const SignatureDrawing& drawing, std::uint32_t width, std::uint32_t height,
                                       const sigui::Color& color);

// A scribble path with its own line width: stroked when the width is not
// 0, filled when it is.
struct SSPScribblePath {
  sigui::Path path;
  double lineWidth = 0;
};
// The path in the colour into the context.
void drawScribblePath(const SSPScribblePath& path, sigui::DrawContext& context, const sigui::Color& color);
// An image of the path alone at the scale: its bounds (made usable) grown
// by (line width + 1) / 2 on every side, the path moved into them; nothing
// for an empty path or an image past the pixel limit.
std::optional<platform::Image> drawScribblePathImage(const SSPScribblePath& path, const sigui::Color& color,
                                                     double scale);

class ZFScribbleView : public sigui::View {
 public:
  static constexpr const char* javascriptClass() { return "ZFScribbleCapture"; }
  static constexpr double kMaxImageWidth = 2500;
  static constexpr double kMaxImageHeight = 500;

  explicit ZFScribbleView(const sigui::Rect& frame = {});
  std::string DebugName() const override { return "ZFScribbleView"; }

  bool loaded() const { return loaded_; }
  bool scribbleInteractive() const { return interactive_; }
  void setScribbleInteractive(bool interactive);
  void setFirstTouchCallback(std::function<void()> callback) { first_touch_ = std::move(callback); }
  void setPenColor(const sigui::Color& color);
  const sigui::Color& penColor() const { return pen_color_; }
  void clearScribble();
  bool hasInk() const { return !strokes_.empty(); }
  const ZFScribbleStrokes& strokes() const { return strokes_; }

  void getSignatureVectorData(const std::function<void(std::shared_ptr<ZFSignatureVectorData>)>& completion);
  // The drawing at the screen's scale, capped at 2500 × 500 pixels.
  void getScribbleImage(const std::function<void(std::optional<sigui::Image>)>& completion);
  void getPDFStreamData(const std::function<void(std::shared_ptr<ZFSignaturePDFStreamData>)>& completion);

  // The pixel size asked for a frame at a scale (aspect kept, capped).
  static sigui::Size ImageSizeFor(sigui::Size frame, double scale);
  // Width over height, 1 for a height of 0.
  static double CustomAspectRatio(sigui::Size frame);
  // The pen colour's components times 255, fractions dropped.
  static void PenColorComponents(const sigui::Color& color, int rgb[3]);

  void Draw(sigui::DrawContext& context, const sigui::Rect& rect) override;
  void TouchesBegan(const sigui::TouchEvent& event) override;
  void TouchesMoved(const sigui::TouchEvent& event) override;
  void TouchesEnded(const sigui::TouchEvent& event) override;
  void TouchesCancelled(const sigui::TouchEvent& event) override;

 protected:
  void BoundsSizeChanged() override;
  ZFScribbleStrokes strokes_;

 private:
  const sigui::Touch* Tracked(const sigui::TouchEvent& event) const;

  bool loaded_ = true;
  bool interactive_ = true;
  bool touched_ = false;
  int touch_id_ = -1;
  sigui::Color pen_color_ = sigui::Color::Black();
  std::function<void()> first_touch_;
};

class ZFRenderScribbleView : public ZFScribbleView {
 public:
  static constexpr const char* javascriptClass() { return "ZFScribbleRender"; }

  explicit ZFRenderScribbleView(std::shared_ptr<ZFSignatureVectorData> data);
  std::string DebugName() const override { return "ZFRenderScribbleView"; }

  void setSignatureVectorData(std::shared_ptr<ZFSignatureVectorData> data);
  const std::shared_ptr<ZFSignatureVectorData>& signatureVectorData() const { return data_; }
  // Width over height of the drawing's area; 0 without a usable area.
  double aspectRatio() const { return aspect_ratio_; }
  // Runs at once: the view is always ready.
  void addReadyBlock(const std::function<void()>& block);
  void setFrameForWidth(double width);
  void setFrameForHeight(double height);

  void Draw(sigui::DrawContext& context, const sigui::Rect& rect) override;

 private:
  std::shared_ptr<ZFSignatureVectorData> data_;
  std::optional<SignatureDrawing> drawing_;
  sigui::Color color_ = sigui::Color::Black();
  double aspect_ratio_ = 0;
};

}  // namespace pods
