// Render views: the views that put a page's pixels on screen. They never
// paint a page: tiles are painted by the tile manager, and a view only
// shows a finished tile's image or draws cached tiles through a canvas.
//
// - PKNImageBackedRenderView: one page tile; its owner (the pan-and-zoom
//   scroll view) sets its frame, colour, painted state and image.
// - PKNThumbnailRenderView: a page's thumbnail, drawn in its drawing pass
//   (white until the thumbnail is painted), redrawn when a redraw request
//   overlaps its key.
// - PKNTransientZoomView: a part of a page drawn from the tiles of another
//   zoom level through a drawing canvas.
// - PKNSinglePageScalingRenderView: a page being pinched in single-page
//   mode: its thumbnail stretched over the page with the old tiles of the
//   part that was visible drawn over it.
//
// Every base render view is a handler of the document's view manager from
// its making to its end and keeps its key in the in-use key list meanwhile.
// None takes touches. Views are made with Make (the handler needs the
// view's shared owner).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/view.h"
#include "viewer/core/kn_tile_key.h"
#include "viewer/ui/pkn_doc_view_handler.h"

namespace folivo {

class KNTile;

// The page's thumbnail key, and its thumbnail (painting asked for when
// render is set), from the controller's thumbnail manager; without one a
// key of no size and no tile.
KNTileKey thumbnailKeyOf(const PKNDocControllerProtocol& controller, const nqdoc::PageID& page);
std::shared_ptr<KNTile> thumbnailOf(const PKNDocControllerProtocol& controller, const nqdoc::PageID& page,
                                    bool render);
// The tile's image as the views show it (shared, not copied); empty
// without one.
platform::ui::Image tileImage(const std::shared_ptr<KNTile>& tile);

class PKNBaseRenderView : public platform::ui::View, public KNDocViewHandlerProtocol {
 public:
  // A view of T made and registered with the controller's view manager.
  template <class T, class... Args>
  static std::shared_ptr<T> Make(Args&&... args) {
    auto view = std::make_shared<T>(std::forward<Args>(args)...);
    view->docViewHandler_ = registerDocViewHandler(view, view->managerOfController());
    return view;
  }
  ~PKNBaseRenderView() override;

  const KNTileKey& tileKey() const { return tileKey_; }
  // Only the key: the in-use list keeps the key of the making.
  void setTileKey(const KNTileKey& key) { tileKey_ = key; }
  double baseTransformScale() const { return baseTransformScale_; }
  void setBaseTransformScale(double scale) { baseTransformScale_ = scale; }
  std::shared_ptr<PKNDocControllerProtocol> docController() const { return docController_.lock(); }
  PKNDocViewHandler* docViewHandler() const { return docViewHandler_; }

  void handlerWillBeDestroyed() override { docViewHandler_ = nullptr; }
  std::string DebugName() const override { return "PKNBaseRenderView"; }

 protected:
  PKNBaseRenderView(const platform::ui::Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller,
                    const KNTileKey& key);
  KNDocViewManager* managerOfController() const;

 private:
  double baseTransformScale_ = 1.0;
  std::weak_ptr<PKNDocControllerProtocol> docController_;
  PKNDocViewHandler* docViewHandler_ = nullptr;
  KNTileKey tileKey_;
};

// Painted states: nothing yet, in part (placeholder or incomplete tile),
// fully.
inline constexpr std::int32_t kPaintedNothing = 0;
inline constexpr std::int32_t kPaintedPartly = 1;
inline constexpr std::int32_t kPaintedFully = 2;

// What a view in the scroll view's stale-view bookkeeping answers.
class PKNPaintedStateProtocol {
 public:
  virtual ~PKNPaintedStateProtocol() = default;
  virtual std::int32_t paintedState() const = 0;
  virtual void setPaintedState(std::int32_t state) = 0;
  virtual const KNTileKey& paintedTileKey() const = 0;
};

// Only its subclasses are made (its constructor is theirs alone).
class PKNRenderView : public PKNBaseRenderView, public PKNPaintedStateProtocol {
 public:
  std::int32_t paintedState() const override { return paintedState_; }
  void setPaintedState(std::int32_t state) override { paintedState_ = state; }
  const KNTileKey& paintedTileKey() const override { return tileKey(); }

 protected:
  using PKNBaseRenderView::PKNBaseRenderView;

 private:
  std::int32_t paintedState_ = kPaintedNothing;
};

class PKNImageBackedRenderView final : public PKNRenderView {
 public:
  PKNImageBackedRenderView(const platform::ui::Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller,
                           const KNTileKey& key)
      : PKNRenderView(frame, std::move(controller), key) {}
  std::string DebugName() const override { return "PKNImageBackedRenderView"; }
  // The part of the image shown, as fractions of it (the layer's contents
  // rectangle): a tile clipped at the page's edge shows only its valid part.
  const platform::ui::Rect& contentsRect() const { return contentsRect_; }
  // Shows the image with that contents rectangle: the image is laid out at
  // the size the full rectangle would give it and the view clips the rest.
  void showImage(const platform::ui::Image& image, const platform::ui::Rect& contents_rect);

 private:
  platform::ui::Rect contentsRect_{0, 0, 1, 1};
};

class PKNThumbnailBaseRenderView : public PKNBaseRenderView {
 public:
  const nqdoc::PageID& pageID() const { return tileKey().mPageID; }

 protected:
  using PKNBaseRenderView::PKNBaseRenderView;
};

class PKNThumbnailRenderView : public PKNThumbnailBaseRenderView {
 public:
  // Asks for the thumbnail at once, so that it is painted early.
  PKNThumbnailRenderView(const platform::ui::Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller,
                         const KNTileKey& key);
  std::string DebugName() const override { return "PKNThumbnailRenderView"; }
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;
  void requestCanvasRedraw(const KNTileKey& key) override;
};

class PKNTransientZoomView final : public platform::ui::View {
 public:
  PKNTransientZoomView(const platform::ui::Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller,
                       const KNTileKey& key);
  std::string DebugName() const override { return "PKNTransientZoomView"; }
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;
  const KNTileKey& tileKey() const { return tileKey_; }

 private:
  std::weak_ptr<PKNDocControllerProtocol> docController_;
  KNTileKey tileKey_;
};

class PKNSinglePageScalingRenderView final : public platform::ui::View, public PKNPaintedStateProtocol {
 public:
  static std::shared_ptr<PKNSinglePageScalingRenderView> Make(const platform::ui::Rect& frame,
                                                              std::weak_ptr<PKNDocControllerProtocol> controller,
                                                              const KNTileKey& key,
                                                              const platform::ui::Rect& image_frame);
  PKNSinglePageScalingRenderView(const platform::ui::Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller,
                                 const KNTileKey& key);
  std::string DebugName() const override { return "PKNSinglePageScalingRenderView"; }
  // Always painted: it shows what there already is.
  std::int32_t paintedState() const override { return kPaintedFully; }
  void setPaintedState(std::int32_t) override {}
  const KNTileKey& paintedTileKey() const override { return tileKey_; }
  const KNTileKey& tileKey() const { return tileKey_; }
  const std::shared_ptr<PKNThumbnailRenderView>& thumbnailView() const { return thumbnailView_; }
  const std::shared_ptr<PKNTransientZoomView>& transientZoomView() const { return transientView_; }

 private:
  std::weak_ptr<PKNDocControllerProtocol> docController_;
  KNTileKey tileKey_;
  std::shared_ptr<PKNThumbnailRenderView> thumbnailView_;
  std::shared_ptr<PKNTransientZoomView> transientView_;
};

}  // namespace folivo
