/*
 * Sets up and takes down a view's renderer and answers its plainest queries. Construction installs
 * the process-wide decoding, font and reflow services, looks up the first page, and only then
 * links the renderer into its document. The destructor undoes that link, and release() runs it for
 * callers who cannot reach it themselves.
 */
#include "docapi/empdf/pdf_renderer.h"

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_location.h"
#include <mutex>

#include "engine/codecs/jbig2/jbig2_data_block_stream.h"
#include "engine/codecs/jp2k/jpg2k_stream.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/textextract/reflow/reflow_layout_cache.h"

namespace empdf {

void installRenderingServices() {
  static std::once_flag once;
  std::call_once(once, [] {
    mvk::pdf::RegisterJbig2DecodeFilter();
    morvane::pdf::render::RegisterJpxDecodeFilter();
    morvane::pdf::render::InstallDocumentFonts();
    morvane::pdf::reflow::InstallReflowLayouts();
  });
}

PDFRenderer::PDFRenderer(PDFDocument& document, nqdoc::RendererClient* client)
    : document_(document), client_(client) {
  installRenderingServices();
  // With no engine document, currentPage_ keeps its default-constructed value.
  if (const std::shared_ptr<mvk::pdf::document>* engine = document.getEngineDocument())
    currentPage_ = morvane::pdf::document::GetPageMap((*engine)->caches(), (*engine)->store())
                       .GetPageIDForIndex(0);
  document.linkRenderer(this);
}

PDFRenderer::~PDFRenderer() { document_.unlinkRenderer(this); }

// Destroys in place, then frees through the engine heap, so the renderer's memory must come from
// that heap and not from plain new. No member may be touched afterwards.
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

nqdoc::Location* PDFRenderer::getLocationForPage(const morvane::pdf::document::PageID& page) {
  try {
    return PDFLocation::create(document_, PDFLocation::kPageLocation, page);
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::getLocationForPage", kSeverityWarning);
    return nullptr;
  }
}

}  // namespace empdf
