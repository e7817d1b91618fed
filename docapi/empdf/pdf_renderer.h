// empdf::PDFRenderer: the PDF implementation of nqdoc::Renderer. A renderer
// belongs to one document and serves one view: it keeps the view's matrix
// and viewport, and links itself into its document's renderer list, which
// keeps a released document alive until its last renderer goes.
#pragma once

#include <cstdint>

#include "docapi/nq/renderer.h"
#include "engine/document/page_id.h"

namespace empdf {

class PDFDocument;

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
  nqdoc::Location* getLocationForPage(const morvane::pdf::document::PageID& page) override;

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
};

}  // namespace empdf
