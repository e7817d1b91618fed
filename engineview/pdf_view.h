// MVKPDFView: a zoomable, scrollable view of the pages of one engine
// document, laid out as a galley (one column, 4 points around and between
// the pages). Only what the visible area needs is made: the layout measures
// the cells around a focus point, a PageView exists for each cell in view,
// and paint requests ask only for the visible part of each visible page.
// The document's tile cache draws them on its worker; page views show the
// best tiles there are, coarser ones underneath.
//
// Everything here runs on the main loop; background threads only post to
// it. File-driven geometry never escapes a view callback: a layout or a
// request that fails keeps what there was.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/live_page_geometry_map.h"
#include "engineview/galley_layout.h"
#include "engineview/pdf_tile_cache.h"
#include "engineview/requesters.h"
#include "platform/ui/scroll_view.h"

namespace mvk::gui {

class MVKPDFView;

// One page of the galley: shows the tiles of its page's store that cover
// the visible part of the page.
class PageView final : public platform::ui::View {
 public:
  PageView(MVKPDFView& owner, std::shared_ptr<pdf::pdf_tile_cache> cache);
  std::string DebugName() const override { return "PageView"; }

  std::int32_t page() const { return m_page; }
  // Follows another page's tile store (nothing when it is the same page).
  void setPage(std::int32_t page);
  // The visible part in page pixels at the layout scale; empty when none.
  mvk::box aperture() const;
  void LayoutSubviews() override;
  // The tiles shown (held, so that no purge takes them).
  const std::vector<std::shared_ptr<tile_cache::tile>>& shown_tiles() const {
    return m_last_collection;
  }

 private:
  MVKPDFView& m_owner;
  std::shared_ptr<pdf::pdf_tile_cache> m_tile_cache;
  std::int32_t m_page = -1;
  std::vector<std::shared_ptr<tile_cache::tile>> m_last_collection;
  // What the image views show: a layout that would show the same changes
  // no view (changing subviews asks for another layout).
  struct shown_image {
    std::shared_ptr<const tile_cache::tracked_bitmap> bitmap;
    mvk::int_rectangle cell;
    bool operator==(const shown_image&) const = default;
  };
  std::vector<shown_image> m_shown;
  double m_shown_factor = 0;
  std::shared_ptr<tile_cache::page_tile_store> m_store;
  tile_cache::page_tile_store::ready_broadcaster::listener m_listener;
};

// The parent of the page views; laying it out places them.
class GalleyView final : public platform::ui::View {
 public:
  explicit GalleyView(MVKPDFView& owner) : m_owner(owner) {}
  std::string DebugName() const override { return "GalleyView"; }
  void LayoutSubviews() override;

 private:
  MVKPDFView& m_owner;
};

class MVKPDFView final : public platform::ui::ScrollView {
 public:
  static constexpr double kAttachZoom = 0.8;
  static constexpr double kMarginPoints = 4;
  static constexpr unsigned long kThumbnailCount = 25;

  // content_scale_factor: pixels a point of the screen.
  static std::shared_ptr<MVKPDFView> Create(const platform::ui::Rect& frame,
                                            double content_scale_factor);
  // Through Create only: the view is owned by a shared pointer.
  struct private_tag {};
  MVKPDFView(private_tag, const platform::ui::Rect& frame, double content_scale_factor);
  ~MVKPDFView() override;
  std::string DebugName() const override { return "MVKPDFView"; }

  // Attaches a document (detaching the one before, its requests cancelled),
  // or detaches with null.
  void setPdfDoc(std::shared_ptr<pdf::document> doc);
  const std::shared_ptr<pdf::document>& pdfDoc() const { return m_pdf_doc; }
  // Extra insets, taken into account at the next updateContentSizeAndInsets.
  void setPdfViewInsets(const platform::ui::EdgeInsets& insets) { m_pdf_view_insets = insets; }
  const platform::ui::EdgeInsets& pdfViewInsets() const { return m_pdf_view_insets; }
  double content_scale_factor() const { return m_content_scale_factor; }

  // Geometry.
  point<double> apertureSizeInPixels() const;
  mvk::box apertureAtOrigin(platform::ui::Point origin) const;
  mvk::box aperture() const;
  mvk::box predictedAperture() const;
  view_params viewParams() const;
  page_focus makeFocus() const;

  // Layout and drawing.
  void LayoutSubviews() override;
  void updateGalleyLayout();
  void layoutGalleyView();
  void updateContentSizeAndInsets();
  void enqueueDrawRequests(bool urgent);
  void animateLayout();
  // Empties the image pool and the engine's caches.
  void didReceiveMemoryWarning();

  void TouchesEnded(const platform::ui::TouchEvent& event) override;

  // What the view holds, for tests.
  const std::optional<galley_layout>& layout() const { return m_galley_layout; }
  const std::map<std::int32_t, std::shared_ptr<PageView>>& page_views() const { return m_page_map; }
  const std::set<std::int32_t>& visible_pages() const { return m_visible_pages; }
  const std::shared_ptr<pdf::pdf_tile_cache>& tile_cache() const { return m_tile_cache; }
  const std::shared_ptr<pdf::pdf_tile_cache_page_view_requester>& page_view_requester() const {
    return m_page_view_requester;
  }
  const std::shared_ptr<pdf::pdf_tile_cache_thumbnail_requester>& thumbnail_requester() const {
    return m_thumbnail_requester;
  }
  const std::optional<platform::ui::Point>& layout_content_offset() const {
    return m_layout_content_offset;
  }
  // The scroll-view delegate's events, as the scroll view sends them.
  void scrollViewWillEndDragging(platform::ui::Point velocity, platform::ui::Point target);
  void scrollViewDidEndDragging(bool will_decelerate);
  void scrollViewDidEndDecelerating();
  void scrollViewDidEndEvent();

 private:
  class delegate;
  std::shared_ptr<PageView> makePageView();
  void detach();
  // The placement of page p moved into its cell of the layout.
  mvk::box page_rect_in_galley(std::int32_t p) const;

  std::map<std::int32_t, std::shared_ptr<PageView>> m_page_map;
  std::set<std::int32_t> m_visible_pages;
  std::shared_ptr<platform::ui::View> m_galley_container;
  std::shared_ptr<GalleyView> m_galley_view;
  galley_layout_params m_galley_layout_params;
  std::optional<galley_layout> m_galley_layout;
  std::shared_ptr<pdf::pdf_tile_cache_page_view_requester> m_page_view_requester;
  std::shared_ptr<pdf::pdf_tile_cache_thumbnail_requester> m_thumbnail_requester;
  std::shared_ptr<pdf::pdf_tile_cache> m_tile_cache;
  std::optional<platform::ui::Point> m_layout_content_offset;
  pdf::live_page_geometry_map::broadcaster::listener m_geometry_listener;
  std::shared_ptr<pdf::document> m_pdf_doc;
  platform::ui::EdgeInsets m_pdf_view_insets;
  double m_content_scale_factor;
  std::shared_ptr<delegate> m_delegate;
  bool m_in_galley_layout = false;
};

}  // namespace mvk::gui
