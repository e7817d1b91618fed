#include "docapi/empdf/pdf_renderer.h"

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/engine_heap.h"

namespace empdf {

PDFRenderer::PDFRenderer(PDFDocument& document, nqdoc::RendererClient* client)
    : document_(document), client_(client) {
  if (const std::shared_ptr<mvk::pdf::document>* engine = document.getEngineDocument())
    currentPage_ = morvane::pdf::document::GetPageMap((*engine)->caches(), (*engine)->store())
                       .GetPageIDForIndex(0);
  document.linkRenderer(this);
}

PDFRenderer::~PDFRenderer() { document_.unlinkRenderer(this); }

void PDFRenderer::release() {
  this->~PDFRenderer();
  mvk::deallocate(this);
}

bool PDFRenderer::isPixelLayoutSupported(std::int32_t layout) {
  return layout == nqdoc::kPixelLayoutGray || layout == nqdoc::kPixelLayoutRGB ||
         layout == nqdoc::kPixelLayoutBGR;
}

void PDFRenderer::setViewportSize(std::int32_t, double width, double height) {
  viewportWidth_ = width;
  viewportHeight_ = height;
}

nqdoc::Location* PDFRenderer::getLocationForPage(const morvane::pdf::document::PageID&) {
  // Locations come with the document's pages and positions; until then
  // there is none to give.
  return nullptr;
}

}  // namespace empdf
