// The thumbnail of one page in the page grid: the viewer's thumbnail view,
// which asks its cell before each redraw. While the cell turns the page on
// screen the cell refuses redraws, and a redraw that finds the document's
// rotation landed has the cell take the page's new key.
#pragma once

#include <memory>

#include "viewer/ui/pkn_render_views.h"

namespace app {

class KNOrganizePageThumbnailViewDelegate {
 public:
  virtual ~KNOrganizePageThumbnailViewDelegate() = default;
  // Before a redraw of the view's own key: whether to draw now.
  virtual bool thumbnailReadyToDraw() = 0;
  // A redraw of the page at another key: the page's thumbnail changed
  // shape (a rotation landed) or size; the cell may take the new key.
  virtual void thumbnailKeyMayHaveChanged() {}
};

class KNOrganizePageThumbnailView final : public folivo::PKNThumbnailRenderView {
 public:
  using PKNThumbnailRenderView::PKNThumbnailRenderView;
  std::string DebugName() const override { return "KNOrganizePageThumbnailView"; }

  // Redraws only for a key overlapping its own at the same zoom, page and
  // kind, and then only when the delegate agrees.
  void requestCanvasRedraw(const folivo::KNTileKey& key) override;
  // White while the page's thumbnail is of another key than the view's
  // (drawn turned by the cell's transform, it would be turned twice).
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;

  void setThumbnailDelegate(std::weak_ptr<KNOrganizePageThumbnailViewDelegate> delegate) {
    thumbnailDelegate_ = std::move(delegate);
  }
  std::shared_ptr<KNOrganizePageThumbnailViewDelegate> thumbnailDelegate() const { return thumbnailDelegate_.lock(); }

 private:
  std::weak_ptr<KNOrganizePageThumbnailViewDelegate> thumbnailDelegate_;
};

}  // namespace app
