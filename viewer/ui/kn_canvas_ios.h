// The canvases of the document screen. KNDrawingCanvasIOS draws tile images
// and filled rectangles into a drawing context (pixels of the canvas are
// the context's points times the screen scale). KNLayoutCanvasIOS draws
// nothing: each rendered tile it is handed becomes an image-backed render
// view of the pan-and-zoom scroll view, placed by the tile's own key.
// KNReflowLayoutCanvasIOS does the same for the reflow scroll view: a
// reflow tile's key already says where it lies in the reflowed page.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/draw_context.h"
#include "viewer/core/kn_canvas.h"
#include "viewer/ui/pkn_doc_view_handler.h"

namespace folivo {

class PKNPanAndZoomScrollView;
class PKNReflowScrollView;

class KNDrawingCanvasIOS final : public KNCanvas {
 public:
  // The context is not owned and must outlive the canvas.
  explicit KNDrawingCanvasIOS(platform::ui::DrawContext& context) : context_(context) {}
  void drawTile(const std::shared_ptr<KNTile>& tile, const nq::IntegralRect& source,
                const nq::IntegralRect& destination) override;
  void fillRect(const nq::IntegralRect& rect, std::int32_t colour) override;

 private:
  platform::ui::DrawContext& context_;
};

class KNLayoutCanvasIOS final : public KNCanvas {
 public:
  KNLayoutCanvasIOS(std::weak_ptr<PKNDocControllerProtocol> controller, std::weak_ptr<PKNPanAndZoomScrollView> view)
      : controller_(std::move(controller)), view_(std::move(view)) {}
  void drawTile(const std::shared_ptr<KNTile>& tile, const nq::IntegralRect& source,
                const nq::IntegralRect& destination) override;
  // The views carry the page colour themselves.
  void fillRect(const nq::IntegralRect&, std::int32_t) override {}

 private:
  std::weak_ptr<PKNDocControllerProtocol> controller_;
  std::weak_ptr<PKNPanAndZoomScrollView> view_;
};

class KNReflowLayoutCanvasIOS final : public KNCanvas {
 public:
  KNReflowLayoutCanvasIOS(std::weak_ptr<PKNDocControllerProtocol> controller, std::weak_ptr<PKNReflowScrollView> view)
      : controller_(std::move(controller)), view_(std::move(view)) {}
  void drawTile(const std::shared_ptr<KNTile>& tile, const nq::IntegralRect& source,
                const nq::IntegralRect& destination) override;
  void fillRect(const nq::IntegralRect&, std::int32_t) override {}

 private:
  std::weak_ptr<PKNDocControllerProtocol> controller_;
  std::weak_ptr<PKNReflowScrollView> view_;
};

}  // namespace folivo
