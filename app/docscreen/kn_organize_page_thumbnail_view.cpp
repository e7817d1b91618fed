#include "app/docscreen/kn_organize_page_thumbnail_view.h"

namespace app {
namespace {

bool samePageAndKind(const folivo::KNTileKey& a, const folivo::KNTileKey& b) {
  return a.mPageID.m_id == b.mPageID.m_id && a.mPageID.m_map == b.mPageID.m_map && a.mTileType == b.mTileType;
}

}  // namespace

void KNOrganizePageThumbnailView::requestCanvasRedraw(const folivo::KNTileKey& key) {
  const std::shared_ptr<KNOrganizePageThumbnailViewDelegate> delegate = thumbnailDelegate();
  // A turned page's new thumbnail comes at a key of its own (sizes swapped,
  // often another zoom): the cell looks whether to take it first.
  if (delegate && !key.overlaps(tileKey()) && samePageAndKind(key, tileKey())) delegate->thumbnailKeyMayHaveChanged();
  if (!key.overlaps(tileKey())) return;
  if (delegate && !delegate->thumbnailReadyToDraw()) return;
  PKNThumbnailRenderView::requestCanvasRedraw(key);
}

void KNOrganizePageThumbnailView::Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) {
  const std::shared_ptr<folivo::PKNDocControllerProtocol> controller = docController();
  if (controller && controller->hasDocViewManager() && !folivo::thumbnailKeyOf(*controller, pageID()).overlaps(tileKey())) {
    folivo::thumbnailOf(*controller, pageID(), true);
    context.FillRect(bounds(), platform::ui::Color::White());
    return;
  }
  PKNThumbnailRenderView::Draw(context, rect);
}

}  // namespace app
