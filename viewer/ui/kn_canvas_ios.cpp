/*
 * Brings rendered tiles to the screen in two ways: painted at once into a drawing context, or
 * handed with their key and state to a scroll view that shows them as render views. Both ways
 * fetch the image through tileImage and give up on an empty one. Rectangles arrive in pixels and
 * pass through inPoints before the toolkit sees them. The layout canvases hold their scroll view
 * weakly and lock it for each tile, so a tile that comes after the view has gone is dropped.
 */
#include "viewer/ui/kn_canvas_ios.h"

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"
#include "viewer/ui/pkn_reflow_scroll_view.h"
#include "viewer/ui/pkn_render_views.h"

namespace folivo {

using platform::ui::Rect;

namespace {
Rect inPoints(const nq::IntegralRect& r) { return utils::pixelRectToPointRect(r); }
}  // namespace

void KNDrawingCanvasIOS::drawTile(const std::shared_ptr<KNTile>& tile, const nq::IntegralRect& source,
                                  const nq::IntegralRect& destination) {
  const platform::ui::Image image = tileImage(tile);
  // An empty source would make the scales below divide by zero.
  if (image.empty() || source.xMax <= source.xMin || source.yMax <= source.yMin) return;
  // The source part of the image lands on the destination: the whole image
  // is drawn scaled and placed so, clipped to the destination. (The
  // toolkit's images are upright: no flip of the context is needed.)
  const Rect to = inPoints(destination);
  // With source columns 128 to 256 of a 256-pixel image and a destination 64 points wide, kx is
  // 0.5: the whole image is 128 points wide and starts 64 points left of the destination, so
  // column 128 falls on its left edge.
  const double kx = to.width() / (source.xMax - source.xMin), ky = to.height() / (source.yMax - source.yMin);
  const Rect whole(to.x() - source.xMin * kx, to.y() - source.yMin * ky, image.pixels().width() * kx,
                   image.pixels().height() * ky);
  context_.Save();
  context_.ClipToRect(to);
  context_.DrawImage(image, whole);
  context_.Restore();
}

void KNDrawingCanvasIOS::fillRect(const nq::IntegralRect& rect, std::int32_t colour) {
  // Red, green and blue are taken from bits 16, 8 and 0; the top byte is ignored and the fill is
  // opaque.
  const auto channel = [colour](int shift) { return ((colour >> shift) & 0xFF) / 255.0; };
  context_.FillRect(inPoints(rect), platform::ui::Color::Rgb(channel(16), channel(8), channel(0), 1));
}

void KNLayoutCanvasIOS::drawTile(const std::shared_ptr<KNTile>& tile, const nq::IntegralRect&,
                                 const nq::IntegralRect&) {
  const platform::ui::Image image = tileImage(tile);
  const std::shared_ptr<PKNPanAndZoomScrollView> view = view_.lock();
  const std::shared_ptr<PKNDocControllerProtocol> controller = controller_.lock();
  KNDocViewManager* manager = controller ? controller->docViewManager() : nullptr;
  if (image.empty() || !view || !manager) return;
  const KNTileKey& key = tile->key();
  KNDocViewNavigationState& nav = *manager->getNavigationState();
  // The tile's rectangle on its page, clipped to the page's size at its
  // zoom, then on the canvas.
  nq::IntegralRect rect = key.rect();
  const nq::RealSize page = nav.getPageDisplaySize(key.mPageID, key.mZoomLevel);
  const nq::IntegralRect bounds{0, 0, roundToPixel(page.width), roundToPixel(page.height)};
  // Cut while still in page coordinates, because the bounds start at 0,0. On a page 1000 pixels
  // high a tile from 768 to 1024 ends at 1000.
  if (strictlyOverlap(rect, bounds)) rect = intersection(rect, bounds);
  rect = nav.offsetRectByPageOrigin(rect, key.mPageID, PDFViewMode::Invalid, key.mZoomLevel);
  const Rect frame = inPoints(rect);
  // An active view takes tiles of the current zoom, another only those of its page's minimum
  // scale. The match is exact, so tiles left from a different zoom are dropped.
  const double zoom = view->active() ? manager->getZoom() : nav.computeMinimumScale(view->pageID());
  if (frame.Intersects(view->bounds()) && key.mZoomLevel == zoom)
    view->guaranteeRenderView(frame, key, tile->getTileState(), zoom, image);
}

void KNReflowLayoutCanvasIOS::drawTile(const std::shared_ptr<KNTile>& tile, const nq::IntegralRect&,
                                       const nq::IntegralRect&) {
  const platform::ui::Image image = tileImage(tile);
  const std::shared_ptr<PKNReflowScrollView> view = view_.lock();
  if (image.empty() || !view) return;
  Rect frame = inPoints(tile->key().rect());
  // The offset is added after the conversion, to a frame already in points.
  frame.origin.x += view->stripOffset(tile->key());
  view->guaranteeRenderViewWithFrame(frame, tile->key(), tile->getTileState(), image);
}

}  // namespace folivo
