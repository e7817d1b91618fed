// The reflow view of one page: a vertical scroll view whose content is as
// tall as the page's text laid out again at the screen's width and the
// chosen font size. It draws nothing itself: each layout asks the reflow
// view manager for the page's tiles around the visible area through a
// reflow layout canvas, and each painted tile becomes an image-backed
// render view in its scaling container; a gesture view on top takes the
// taps and long presses. Tiles of another font size go at the next layout,
// and so do tiles more than two screens away.
//
// Its controller (the reflow scroll view controller, one a page of the
// reflow page view controller) hears the view manager's events and passes
// on what concerns the view. A pending reading position waits until the
// page's height at the present font size and width is known: applied to
// the one-screen stand-in it would be lost.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/ui/scroll_view.h"
#include "viewer/core/kn_tile_key.h"
#include "viewer/ui/pkn_doc_view_handler.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

namespace folivo {

class PKNImageBackedRenderView;
class PKNPageGestureView;
class KNReflowViewManager;

class PKNReflowScrollView final : public platform::ui::ScrollView {
 public:
  // Inactive, showing the page (the first when the page is none).
  static std::shared_ptr<PKNReflowScrollView> Make(const platform::ui::Rect& frame,
                                                   std::weak_ptr<PKNDocControllerProtocol> controller,
                                                   const nqdoc::PageID& page);
  PKNReflowScrollView(const platform::ui::Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller,
                      const nqdoc::PageID& page);
  ~PKNReflowScrollView() override;
  std::string DebugName() const override { return "PKNReflowScrollView"; }

  // ---- Reading
  bool isActive() const { return isActive_; }
  // The page the reader reads: the view tells the manager its visible
  // size and makes its page the current one.
  void activate();
  void deactivate();
  const nqdoc::PageID& pageID() const { return pageID_; }
  // Set while a pinch scales the text: layout does nothing meanwhile.
  bool actuallyZooming = false;
  // A position (0 top, 1 bottom, of the content) applied at the first
  // layout that knows the page's height; a second one before it is
  // ignored.
  void setPendingScrollOffset(double fraction);
  bool isPendingScrollForward() const { return isPendingScrollForward_; }
  double pendingScrollOffset() const { return pendingScrollOffset_; }
  void setContentInsetAndVisibleSize(const platform::ui::EdgeInsets& insets);

  // ---- Layout
  // The content in points: the screen's width, the page's laid-out height
  // (one screen while it is not known, never less).
  platform::ui::Size scrollableSize();
  // Where render views may be: the bounds (two screens more above and
  // below while active) within the content.
  platform::ui::Rect priorityRect();
  // Each side within one point of the screen's size in points becomes it.
  static platform::ui::Size adjustToScreenSizeLevelIfClose(platform::ui::Size size, platform::ui::Size screen);
  void LayoutSubviews() override;
  // The render view of the tile, made or found, showing the image.
  PKNImageBackedRenderView* guaranteeRenderViewWithFrame(const platform::ui::Rect& frame, const KNTileKey& key,
                                                         std::int32_t state, const platform::ui::Image& image);
  std::vector<PKNImageBackedRenderView*> renderViews() const;
  // Points from the view's left edge to the tile's strip: a reflowed
  // page's column stands in the middle of a wider screen.
  double stripOffset(const KNTileKey& key) const;
  void updateBackgroundColor();
  void tearDown();
  platform::ui::View* scalingContainerView() const { return scalingContainerView_.get(); }
  PKNPageGestureView* viewForZooming() const { return viewForZooming_.get(); }

  // ---- What the controller passes on
  // A layout when the painted tile is of this layout and near the screen.
  void requestCanvasRedraw(const KNTileKey& key);
  // The font size or the width changed: every render view goes.
  void rebuildPages();

 private:
  KNDocViewManager* manager() const;
  KNReflowViewManager* reflowManager() const;
  void setVisibleSize();
  // Whether the key is of what the view shows now.
  bool keyBelongsToLayout(const KNTileKey& key);
  void layoutUpdateContentSize();
  void layoutRemoveScrolledAwayViewTiles();
  void layoutCreateNeededTiles();
  void layoutRefreshZOrder();
  bool pageIsReflowed();
  bool pageHeightKnown();

  std::weak_ptr<PKNDocControllerProtocol> docController_;
  nqdoc::PageID pageID_;
  bool isActive_ = false;
  bool isPendingScrollForward_ = false;
  double pendingScrollOffset_ = 0;
  std::shared_ptr<platform::ui::View> scalingContainerView_;
  std::shared_ptr<PKNPageGestureView> viewForZooming_;
  std::vector<platform::dispatch::Observation> observations_;
};

}  // namespace folivo
