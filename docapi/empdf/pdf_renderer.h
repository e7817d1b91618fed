// empdf::PDFRenderer: the PDF implementation of nqdoc::Renderer. A renderer
// belongs to one document and serves one view: it keeps the view's matrix
// and viewport, and links itself into its document's renderer list, which
// keeps a released document alive until its last renderer goes.
//
// Painting (pdf_paint.cpp) draws page content and the overlay of comments
// into the view's surfaces: in memory straight into the surface's pixels,
// on a GPU surface through its render context, falling back to a memory
// pass page by page when the GPU cannot draw something. Page geometry
// (page_geometry.cpp) maps page space to device space; reflow mode
// (renderer_modes.cpp) shows a page laid out as text in one column, or
// fitted, as a picture, when its layout says it is too complex.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docapi/nq/geometry.h"
#include "docapi/nq/renderer.h"
#include "docapi/uft/dict.h"
#include "engine/authoring/font_family.h"
#include "engine/authoring/printed_page.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/matrix.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/store/dictionary.h"

namespace gpu {
class gpuRenderContext;
}

namespace morvane::imaging_model {
class TransparencyGroup;
}

namespace morvane::pdf::authoring {
class PDFAuthoringPageRecord;
}

namespace morvane::pdf::document {
class PageDisplayList;
}

namespace morvane::pdf::render {
class ReflowLinkLayout;
}

namespace nqdoc {
class Field;
}

namespace empdf {

class PDFDocument;
class PDFField;
struct FieldOverlayRecord;

// What drawing pages needs beyond the object store, plugged in once per
// process: the image decoders that live above the filter chain (JBIG2, JPEG
// 2000) and the document font cache the content layer reaches from below.
// Every renderer calls it; so does the command line for its engine-level
// commands.
void installRenderingServices();

// A page's box and rotation as getAllPagesData reports them.
struct PageRecord {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::int32_t rotation = 0;
  bool operator==(const PageRecord&) const = default;
};
struct PageSize {
  double width = 0, height = 0;
  bool operator==(const PageSize&) const = default;
};

// What reflow knows of a page at a width, from the document's reflow
// layout cache: its height, and whether it is too complex to flow (then it
// is shown fitted).
struct ReflowLayout {
  double height = 0;
  bool complexPage = true;
};

class PDFRenderer final : public nqdoc::Renderer {
 public:
  static constexpr std::uint32_t kHeldRangeColor = 0x808080;

  // The document's first page becomes the current page; the renderer is
  // pushed at the head of the document's list.
  PDFRenderer(PDFDocument& document, nqdoc::RendererClient* client);
  PDFRenderer(const PDFRenderer&) = delete;
  PDFRenderer& operator=(const PDFRenderer&) = delete;

  std::int32_t constantQueryA() override { return 0; }
  void release() override;
  std::int32_t constantQueryB() override { return 1; }
  std::int32_t constantQueryC() override { return 11; }
  // Gray, RGB and BGR.
  bool isPixelLayoutSupported(std::int32_t layout) override;
  void setViewportSize(std::int32_t, double width, double height) override;
  void setMatrix(const nqdoc::Matrix& matrix) override { matrix_ = matrix; }
  bool paint(nqdoc::Surface* surface, nqdoc::DevicePoint xy0, nqdoc::DevicePoint xy1,
             const morvane::pdf::document::PageID& page, const nqdoc::PageInfo& info,
             const nqdoc::ReflowLayoutParams& reflow) override;
  bool paintWithMatrix(nqdoc::Surface* surface, nqdoc::DevicePoint xy0, nqdoc::DevicePoint xy1,
                       const morvane::pdf::document::PageID& page, const nqdoc::PageInfo& info,
                       const nqdoc::Matrix& matrix, std::int32_t flags) override;
  bool paintComment(nqdoc::Surface* surface, nqdoc::DevicePoint xy0, nqdoc::DevicePoint xy1,
                    const morvane::pdf::document::PageID& page, const nqdoc::PageInfo& info,
                    const nqdoc::Matrix& matrix, nqdoc::Comment* comment) override;
  bool hasAnnotationsInRect(const nq::DocRect& rect) override;
  bool supportsReflowMode() override { return true; }
  std::int32_t getReflowMode() override { return reflowMode_; }
  std::int32_t setReflowMode(std::int32_t mode) override;
  void setPaintOptions(std::int32_t options) override { paintOptions_ = options; }
  std::int32_t getPaintOptions() override { return paintOptions_; }
  nqdoc::ReflowPageHeight getReflowPageHeight(const nqdoc::ReflowPageParams& params) override;
  nqdoc::Location* getLocationForPage(const morvane::pdf::document::PageID& page) override;

  // ---- Page geometry (page_geometry.cpp)

  // Page space (y up) to a top-left, y-down space honouring the rotation in
  // force, which is written to rotation (0 for a reflowed page that is not
  // complex). Box coordinates enter in single precision.
  nqdoc::Matrix rotationMatrix(const morvane::pdf::document::PageID& page,
                               const nqdoc::PageInfo& info, std::int32_t& rotation);
  // Page space to device space: the rotation matrix, the paint matrix, the
  // renderer's matrix. unscaled: the rotation and the renderer's uniform
  // scale only, for annotations that keep their size and orientation.
  nqdoc::Matrix pageMatrix(const morvane::pdf::document::PageID& page,
                           const nqdoc::PageInfo& info, const nqdoc::Matrix& paintMatrix,
                           nqdoc::Matrix* unscaled);
  // Fits a complex page's content, with a margin of one unit, into the
  // viewport along the tighter axis, centred along the other; into its
  // width when the viewport has no height.
  nqdoc::Matrix getComplexPageMatrix(const morvane::pdf::document::PageID& page,
                                     const nqdoc::PageInfo& info);
  // The scale of that fit for content w x h in a viewport width wide.
  double complexPageScale(double w, double h, double width) const;
  // The height of a complex page so fitted at the width.
  double complexPageHeight(const morvane::pdf::document::PageID& page, double width);
  // The page's reflow layout at the width (0: the viewport width), unrotated
  // in the page's own rotation, one column. A page whose layout cannot be
  // built is complex, as tall as its picture at the width.
  ReflowLayout reflowLayout(const morvane::pdf::document::PageID& page, double width);
  // The layout itself (for drawing), or null when it cannot be built.
  std::shared_ptr<const morvane::pdf::render::ReflowLinkLayout> reflowDrawingLayout(
      const morvane::pdf::document::PageID& page, double width);
  nqdoc::Matrix reflowPageMatrix(const nqdoc::Matrix& pageMatrix, double offsetX, double offsetY);
  // Appends one record and one displayed size per page of the first count
  // pages; a page whose box cannot be read counts as US Letter. When the
  // pages cannot be read at all, the outputs are one US Letter page.
  void getAllPagesData(std::int32_t count, std::vector<PageSize>& sizes,
                       std::vector<PageRecord>& records);

  // ---- Paragraph look-ups of the paragraph editor (paragraph_hooks.cpp)

  // The first paragraph of the page's inferred structure whose highlight
  // bounds hold the page point; its bounds go to the outputs.
  bool hitTestForParagraph(const morvane::pdf::document::PageID& page, double& xMin,
                           double& xMax, double& yMin, double& yMax, double x, double y);
  // Whether the two page points lie in one editable paragraph, upright in
  // a view turned by angle degrees.
  bool doPointsBelongToSameParagraph(const morvane::pdf::document::PageID& page, double x1,
                                     double y1, double x2, double y2, double angle);
  // The page boxes {x, y, width, height} of the page's editable paragraphs
  // upright in a view turned by angle degrees.
  std::vector<morvane::Rectangle> computeParagraphBboxCoords(
      const morvane::pdf::document::PageID& page, double angle);

  // ---- Paragraph edits (paragraph_edit_hooks.cpp)

  // The HTML of the editable paragraph under the page point (page
  // rotation degrees, scale pixels per unit); its page box and the box
  // grown by its font boxes as {xMin, yMin, xMax, yMax}. The paragraph's
  // runs are the ones a following edit begin hides. False when there is
  // none (or on a failure, reported).
  bool getParagraphHtml(const morvane::pdf::document::PageID& page,
                        const morvane::pdf::authoring::PlatformFontTable& fonts,
                        std::uint32_t option, nq::RealRect& box, nq::RealRect& area,
                        std::string& html, bool useSelection, double x, double y, double scale,
                        double rotation);
  void notifyParagraphEditBegin(const morvane::pdf::document::PageID& page);
  void notifyParagraphEditCancel(const morvane::pdf::document::PageID& page);
  // Replaces the paragraph under edit by the page of the printed PDF (no
  // bytes: removes it), placed by the placement when given; true when
  // committed. Whatever does not commit cancels the page's edit.
  bool notifyParagraphEditEnd(
      const void* bytes, std::size_t length, const morvane::pdf::document::PageID& page,
      const std::optional<morvane::pdf::authoring::PrintedPagePlacement>& placement = {});
  void setTransactibleDisplyListDirtyStatus(const morvane::pdf::document::PageID& page, bool dirty);
  std::shared_ptr<morvane::pdf::document::PageDisplayList> getTransactibleDisplayListPtr(
      const morvane::pdf::document::PageID& page);
  // One layer back (undo) or forward (redo); nothing while an edit is open.
  void executeParagraphEditTransaction(const morvane::pdf::document::PageID& page, bool undo);

  // ---- Paint support (renderer_modes.cpp)

  // The page's annotations to draw for the paint flags: all but the hidden
  // comment; printing keeps only printable, visible ones and no links. The
  // page's /Annots (none without), each element read by
  // pageAnnotationToDraw as it is drawn, so that a page of many comments
  // keeps one in memory at a time, not all.
  std::optional<morvane::pdf::store::Array> pageAnnotations(const morvane::pdf::document::PageID& page);
  std::optional<morvane::pdf::store::Dictionary> pageAnnotationToDraw(const morvane::pdf::store::Array& annotations,
                                                                     std::size_t index, std::int32_t flags);
  // The form's highlight records over the page (field_overlays.cpp): each
  // rectangle, mapped by the page matrix, filled in its colour, multiplied
  // into the group when the record says so.
  void paintFieldOverlays(const std::vector<FieldOverlayRecord>& records,
                          morvane::imaging_model::TransparencyGroup& group,
                          const morvane::Matrix& page);
  // The extent of the page's content in page space, drawn once to learn it
  // when no drawing has yet; the page box when that extent is empty.
  morvane::Rectangle getPageContentBounds(const morvane::pdf::document::PageID& page);

  // ---- Highlights and text ranges (text_ranges.cpp)

  nqdoc::RangeInfo* getRangeInfo(nqdoc::Location* start, nqdoc::Location* end) override;
  std::int64_t addHighlight(std::uint32_t type, nqdoc::Location* start, nqdoc::Location* end,
                            nq::DocRect* box, double* handles, bool notify) override;
  bool getSelectionRangeBounds(nqdoc::Location* start, nqdoc::Location* end,
                               nq::SelectionRangeBounds* bounds) override;
  void setHighlightColor(std::uint32_t type, std::int64_t index, std::uint32_t color) override;
  std::uint32_t getHighlightColor(std::uint32_t type, std::int64_t index) override;
  std::int64_t hasHighlights(std::uint32_t type) override;
  bool getHighlight(std::uint32_t type, std::int64_t index, nqdoc::Location** start,
                    nqdoc::Location** end) override;
  nqdoc::RangeInfo* getHighlightRangeInfo(std::uint32_t type, std::int64_t index) override;
  void removeHighlight(std::uint32_t type, std::int64_t index, bool notify) override;
  void removeAllHighlights(std::uint32_t type, bool notify) override;

  // ---- Hit tests, word boundaries and the selection (text_selection.cpp)

  bool hitTestForText(std::uint32_t flags, const morvane::pdf::document::PageID& page, double x,
                      double y, float tolerance) override;
  nq::WordBoundaryResult getWordBoundary(const nq::DocPoint& point, std::uint32_t flags,
                                         nqdoc::Location** start, nqdoc::Location** end,
                                         std::int32_t anchor, std::int32_t wordMode) override;
  std::int64_t updateTextSelection(nqdoc::Location* start, nqdoc::Location* end,
                                   std::int32_t which, std::uint32_t oneEnd, std::int32_t snap,
                                   std::int32_t granularity, nq::DocRect* box,
                                   double* handles) override;
  // The form field under the point (the form-field manager's hit test),
  // its widget's rectangle on its page, and the comment under the point;
  // empty answers without a field manager or a hit.
  std::shared_ptr<PDFField> hitTest(const nq::DocPoint& point, nq::String* fieldType,
                                    double tolerance);
  nq::DocRect getFieldBounds(const std::shared_ptr<nqdoc::Field>& field,
                             morvane::pdf::document::PageID* page);
  nqdoc::Comment* hitTestForComments(const nq::DocPoint& point, uft::Dict& properties,
                                     double tolerance);

  PDFDocument& document() const { return document_; }
  nqdoc::RendererClient* client() const { return client_; }
  PDFRenderer* next() const { return next_; }
  void setNext(PDFRenderer* next) { next_ = next; }
  const nqdoc::Matrix& matrix() const { return matrix_; }
  double viewportWidth() const { return viewportWidth_; }
  double viewportHeight() const { return viewportHeight_; }
  const morvane::pdf::document::PageID& currentPage() const { return currentPage_; }
  std::uint32_t heldRangeColor() const { return heldRangeColor_; }
  std::int32_t selectionHighlightIndex() const { return selectionHighlightIndex_; }
  std::int32_t paintOptions() const { return paintOptions_; }
  std::int32_t reflowMode() const { return reflowMode_; }

 protected:
  // Unlinks the renderer; the last renderer of a released document
  // destroys it.
  ~PDFRenderer() override;

 private:
  struct PassRequest;
  bool paintEntry(nqdoc::Surface* surface, nqdoc::DevicePoint xy0, nqdoc::DevicePoint xy1,
                  const morvane::pdf::document::PageID& page, const nqdoc::PageInfo& info,
                  const nqdoc::Matrix& paintMatrix, std::int32_t flags, double offsetX,
                  double offsetY, nqdoc::Comment* comment);
  bool paintPass(const PassRequest& request, nqdoc::Surface* surface,
                 gpu::gpuRenderContext* context, bool& fallback);
  void gpuFallback(const PassRequest& request, bool overlay, std::exception_ptr error);

  PDFDocument& document_;
  nqdoc::RendererClient* client_;
  PDFRenderer* next_ = nullptr;
  morvane::pdf::document::PageID currentPage_;
  nqdoc::Matrix matrix_;
  double viewportWidth_ = 500.0;
  double viewportHeight_ = 500.0;
  std::uint32_t heldRangeColor_ = kHeldRangeColor;
  std::int32_t selectionHighlightIndex_ = -1;
  std::int32_t paintOptions_ = 0;
  std::int32_t reflowMode_ = 0;
  // The highlight lists, made on first use (text_ranges.h).
  std::shared_ptr<struct RendererHighlights> highlights_;
  // The record whose paragraph was exported last: its runs under edit
  // wait there for the edit's begin.
  std::shared_ptr<morvane::pdf::authoring::PDFAuthoringPageRecord> exportedRecord_;
};

}  // namespace empdf
