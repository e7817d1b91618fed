// PVPDFEditBBoxDisplayManager: while the paragraph-edit tool is on, a thin
// grey frame (PVPDFEditBoundingBoxView) around every editable paragraph of
// the visible pages, in the continuous and single-page modes. Frames are
// kept per page by the page's PageID, so pages moved or deleted meanwhile
// never give one page another's frames; the frame of the paragraph being
// edited is hidden by a match within half a point, as the box reached by
// the tap went through the same conversions with rounding of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/document/page_id.h"
#include "engine/foundation/base/rectangle.h"
#include "platform/ui/view.h"
#include "viewer/core/kn_app.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler.h"

namespace folivo {

class PVPDFEditBoundingBoxView : public platform::ui::View {
 public:
  // Grey 151/255, one point wide.
  static platform::ui::Color borderColor();
  static constexpr double kBorderWidth = 1.0;
  // Outside the paragraph by the selection frame's offset.
  static constexpr double kFrameOffset = 6.0;
  // The frame for a box in canvas points: made integral, grown by the
  // offset on every side.
  static platform::ui::Rect frameForBoundingBox(const platform::ui::Rect& box);

  PVPDFEditBoundingBoxView(const platform::ui::Rect& box, const nqdoc::PageID& page);
  std::string DebugName() const override { return "PVPDFEditBoundingBoxView"; }
  const nqdoc::PageID& pageID() const { return pageID_; }
  // The box it outlines, in canvas points.
  const platform::ui::Rect& box() const { return box_; }

 private:
  nqdoc::PageID pageID_;
  platform::ui::Rect box_;
};

// What the manager reads of the viewer and the tool handler.
struct PDFEditBBoxServices {
  std::function<PDFViewMode()> viewMode;
  std::function<bool()> toolActive;
  // The visible pages in document order.
  std::function<std::vector<nqdoc::PageID>()> visiblePages;
  // Canvas pixels: top of the first visible page, bottom of the last.
  std::function<std::pair<std::int32_t, std::int32_t>()> visibleBand;
  std::function<bool(const nqdoc::PageID&)> hasParagraphBoxes;
  std::function<std::vector<morvane::Rectangle>(const nqdoc::PageID&)> paragraphBoxes;
  std::function<void(const nqdoc::PageID&)> fetchParagraphBoxes;
  // A page-space rectangle (min <= max) in canvas points.
  std::function<platform::ui::Rect(const nqdoc::PageID&, const nq::RealRect&)> pageToCanvasPoints;
  std::function<void(const std::shared_ptr<platform::ui::View>&)> attach;
  std::function<void(const std::shared_ptr<platform::ui::View>&)> detach;
};

class PVPDFEditBBoxDisplayManager {
 public:
  explicit PVPDFEditBBoxDisplayManager(PDFEditBBoxServices services);
  ~PVPDFEditBBoxDisplayManager();

  void updateBBoxesDisplayIfNeeded();
  // Updates only when the band leaves the one the frames cover.
  void notifyPageScrollChanged(std::int32_t top, std::int32_t bottom);
  void displayBBoxesForPage(const nqdoc::PageID& page, PDFViewMode mode);
  void removeBoundingBoxesForPage(const nqdoc::PageID& page);
  void hideAllBoundingBoxes();
  // Removes the one frame outlining box (canvas points, each edge within
  // half a point); nothing when none does.
  void hideBoundingBox(const platform::ui::Rect& box, const nqdoc::PageID& page);
  std::vector<platform::ui::Rect> bboxesForPage(const nqdoc::PageID& page) const;
  bool boundingBoxesDisplayedForPage(const nqdoc::PageID& page) const;
  void invalidateCachedInfo();

 private:
  PDFEditBBoxServices services_;
  PDFViewMode viewMode_ = PDFViewMode::Invalid;
  std::int32_t windowTop_ = 0, windowBottom_ = 0;
  std::unordered_map<nqdoc::PageID, std::vector<std::shared_ptr<PVPDFEditBoundingBoxView>>, PageIDHash>
      boxes_;
  std::unordered_map<nqdoc::PageID, bool, PageIDHash> displayed_;
};

}  // namespace folivo
