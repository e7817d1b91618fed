/*
 * Shows pixels that are already painted: free functions fetch a page's thumbnail through the
 * document controller and wrap a tile's picture as a toolkit image, and the views put these or
 * cached tiles on screen. Views hold the controller weakly and lock it at each use, so one that
 * outlives its document draws nothing. A base view ties its handler to its own lifetime, and
 * redraw requests lead back to a drawing pass that looks the tile up afresh. The pinch view stacks
 * a transient view over a scaled thumbnail view.
 */
#include "viewer/ui/pkn_render_views.h"

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/ui/kn_canvas_ios.h"

namespace folivo {

using platform::ui::Rect;

// Without a thumbnail manager the key still names the page and the tile type, but its size stays
// the default, which is why Make of the scaling view tests the width before dividing by it.
KNTileKey thumbnailKeyOf(const PKNDocControllerProtocol& controller, const nqdoc::PageID& page) {
  if (KNThumbnailManager* thumbnails = controller.thumbnailManager()) return thumbnails->getThumbnailTileKey(page);
  KNTileKey key;
  key.mPageID = page;
  key.mTileType = kThumbnailTile;
  return key;
}

std::shared_ptr<KNTile> thumbnailOf(const PKNDocControllerProtocol& controller, const nqdoc::PageID& page,
                                    bool render) {
  KNThumbnailManager* thumbnails = controller.thumbnailManager();
  return thumbnails ? thumbnails->getThumbnail(page, render) : nullptr;
}

platform::ui::Image tileImage(const std::shared_ptr<KNTile>& tile) {
  if (!tile) return {};
  const std::shared_ptr<KNCGImageContainer> container = KNTileIOS::getImageContainer(tile);
  if (!container || !container->CGImage()) return {};
  // Pixels become points through the screen scale: 512 pixels at scale 2 measure 256 points.
  return platform::ui::Image(container->CGImage(), nq::getScreenScale());
}

// ---- PKNBaseRenderView

PKNBaseRenderView::PKNBaseRenderView(const Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller,
                                     const KNTileKey& key)
    : View(frame), docController_(std::move(controller)), tileKey_(key) {
  set_user_interaction_enabled(false);
  KNTileIOS::addTileKeyInUse(tileKey_);
}

PKNBaseRenderView::~PKNBaseRenderView() {
  // The member is cleared before the delete, so a call back from the handler's end finds no
  // handler here. When the handler goes first, handlerWillBeDestroyed has nulled the member and
  // nothing is deleted twice.
  if (docViewHandler_) {
    PKNDocViewHandler* handler = docViewHandler_;
    docViewHandler_ = nullptr;
    delete handler;
  }
  KNTileIOS::removeTileKeyInUse(tileKey_);
}

// Null once the controller is gone. The raw pointer returned does not keep the controller alive,
// so it is for immediate use.
KNDocViewManager* PKNBaseRenderView::managerOfController() const {
  const std::shared_ptr<PKNDocControllerProtocol> controller = docController();
  return controller ? controller->docViewManager() : nullptr;
}

// ---- PKNImageBackedRenderView

void PKNImageBackedRenderView::showImage(const platform::ui::Image& image, const Rect& contents_rect) {
  contentsRect_ = contents_rect;
  set_clips_to_bounds(true);
  // An empty rectangle would make the division below one by zero, so the image is just stretched
  // over the bounds.
  if (image.empty() || contents_rect.IsEmpty()) {
    set_content_mode(platform::ui::ContentMode::kScaleToFill);
    set_contents(image);
    return;
  }
  // The contents rectangle's part of the image fills the bounds: the whole
  // image then spans bounds / fraction, from the top left.
  const double width = bounds().width() / contents_rect.width();
  // Bounds 100 points wide showing 0.5 of the image's width give a full width of 200, so a 400
  // pixel image gets scale 2. The height follows from the same scale. Bounds of no width fall back
  // to 1.
  const double scale = width > 0 ? image.pixels().width() / width : 1;
  set_content_mode(platform::ui::ContentMode::kTopLeft);
  // Only the scale is new: the pixels stay shared with the image passed in.
  set_contents(platform::ui::Image(image.shared_pixels(), scale));
}

// ---- PKNThumbnailRenderView

PKNThumbnailRenderView::PKNThumbnailRenderView(const Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller,
                                               const KNTileKey& key)
    : PKNThumbnailBaseRenderView(frame, std::move(controller), key) {
  // The returned tile is dropped, as the call is made for its request to paint; Draw looks the
  // thumbnail up again.
  if (const std::shared_ptr<PKNDocControllerProtocol> c = docController()) thumbnailOf(*c, pageID(), true);
}

void PKNThumbnailRenderView::Draw(platform::ui::DrawContext& context, const Rect&) {
  const std::shared_ptr<PKNDocControllerProtocol> controller = docController();
  if (!controller || !controller->hasDocViewManager()) return;
  const std::shared_ptr<KNTile> tile = thumbnailOf(*controller, pageID(), true);
  // A tile that exists but is not complete counts as no image, so a half-painted thumbnail never
  // shows.
  const platform::ui::Image image = tile && tile->getTileState() == kTileComplete ? tileImage(tile)
                                                                                  : platform::ui::Image();
  // The toolkit's images are upright already: no flip.
  if (!image.empty())
    context.DrawImage(image, bounds());
  else
    context.FillRect(bounds(), platform::ui::Color::White());
}

// Marks the view only; the next drawing pass fetches the tile, which is how white gives way to the
// finished thumbnail.
void PKNThumbnailRenderView::requestCanvasRedraw(const KNTileKey& key) {
  if (key.overlaps(tileKey())) SetNeedsDisplay();
}

// ---- PKNTransientZoomView

PKNTransientZoomView::PKNTransientZoomView(const Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller,
                                           const KNTileKey& key)
    : View(frame), docController_(std::move(controller)), tileKey_(key) {
  set_user_interaction_enabled(false);
}

void PKNTransientZoomView::Draw(platform::ui::DrawContext& context, const Rect&) {
  const std::shared_ptr<PKNDocControllerProtocol> controller = docController_.lock();
  KNDocViewManager* manager = controller ? controller->docViewManager() : nullptr;
  if (!manager) return;
  // The part of the page (pixels at the current zoom) and where it goes; the
  // cached tiles of the key's zoom that cover it are drawn, none requested.
  const nq::IntegralRect source = tileKey_.rect();
  // The destination starts at the view's own corner, not at the key's position: a key of 800 by
  // 600 pixels at (200, 100) fills 0, 0, 800, 600.
  KNDrawingCanvasIOS canvas(context);
  manager->drawTilesAtZoom(canvas, tileKey_.mPageID, source,
                           {0, 0, tileKey_.mTileSize.width, tileKey_.mTileSize.height},
                           tileKey_.mZoomLevel);
}

// ---- PKNSinglePageScalingRenderView

PKNSinglePageScalingRenderView::PKNSinglePageScalingRenderView(const Rect& frame,
                                                               std::weak_ptr<PKNDocControllerProtocol> controller,
                                                               const KNTileKey& key)
    : View(frame), docController_(std::move(controller)), tileKey_(key) {
  // Both child views are still null here; Make creates and adds them.
  set_user_interaction_enabled(false);
}

std::shared_ptr<PKNSinglePageScalingRenderView> PKNSinglePageScalingRenderView::Make(
    const Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller, const KNTileKey& key,
    const Rect& image_frame) {
  auto view = std::make_shared<PKNSinglePageScalingRenderView>(frame, controller, key);
  const double s = nq::getScreenScale();
  // The copy keeps the page and zoom level of the key, so the transient view draws that zoom's
  // tiles. Position and size are cut to whole pixels: 10.3 points at scale 2 become 20.
  KNTileKey transient = key;
  transient.mPos = {static_cast<std::int32_t>(image_frame.x() * s), static_cast<std::int32_t>(image_frame.y() * s)};
  transient.mTileSize = {static_cast<std::int32_t>(image_frame.width() * s),
                         static_cast<std::int32_t>(image_frame.height() * s)};
  view->transientView_ = std::make_shared<PKNTransientZoomView>(image_frame, controller, transient);
  view->AddSubview(view->transientView_);
  const std::shared_ptr<PKNDocControllerProtocol> c = controller.lock();
  const KNTileKey thumbnail = c ? thumbnailKeyOf(*c, key.mPageID) : KNTileKey{};
  const double tw = thumbnail.mTileSize.width / s, th = thumbnail.mTileSize.height / s;
  view->thumbnailView_ = PKNBaseRenderView::Make<PKNThumbnailRenderView>(Rect(0, 0, tw, th), controller, thumbnail);
  // The thumbnail spans the page's width at the new zoom, from (0, 0).
  const double k = tw > 0 ? view->bounds().width() / tw : 1;
  view->thumbnailView_->set_transform(platform::ui::AffineTransform::Scale(k, k));
  // The transform scales about the centre, so the centre must move to keep the corner at (0, 0). A
  // 100 by 140 thumbnail on a page 400 wide has k = 4 and centre (200, 280), covering 400 by 560.
  view->thumbnailView_->set_center({tw * k / 2, th * k / 2});
  view->AddSubview(view->thumbnailView_);
  // Added last, the thumbnail would otherwise cover the sharper tiles of the transient view.
  view->SendSubviewToBack(view->thumbnailView_.get());
  return view;
}

}  // namespace folivo
