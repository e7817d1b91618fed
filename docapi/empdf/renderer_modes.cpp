// Renderer modes and what painting needs besides the page: reflow mode,
// the reflowed page height, the annotations a paint draws, the page's
// content bounds.
#include <algorithm>
#include <cmath>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/render/page_drawing.h"
#include "engine/render/page_group.h"
#include "engine/store/array.h"

namespace empdf {

std::int32_t PDFRenderer::setReflowMode(std::int32_t mode) {
  if ((mode == 0 || mode == 1) && mode != reflowMode_) {
    reflowMode_ = mode;
    if (client_) {
      client_->reflowModeChanged(mode);
      client_->renderingChanged();
    }
  }
  return reflowMode_;
}

nqdoc::ReflowPageHeight PDFRenderer::getReflowPageHeight(const nqdoc::ReflowPageParams& params) {
  try {
    const double width = params.scale != 0 ? params.width / params.scale : 0;
    const ReflowLayout layout = reflowLayout(params.page, width);
    // A page too complex to flow is shown unflowed, fitted: as tall as
    // that fit, not as its layout's leftovers.
    const double height = layout.complexPage ? complexPageHeight(params.page, width) : layout.height;
    return {height * params.scale, layout.complexPage};
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::getReflowPageHeight", kSeverityError);
    return {};
  }
}

std::optional<morvane::pdf::store::Array> PDFRenderer::pageAnnotations(const morvane::pdf::document::PageID& page) {
  std::shared_ptr<mvk::pdf::document>* engine = document_.getEngineDocument();
  if (!engine || !*engine) return std::nullopt;
  return morvane::pdf::document::GetPageDictionary((*engine)->store(), page).GetOptionalArray("Annots");
}

std::optional<morvane::pdf::store::Dictionary> PDFRenderer::pageAnnotationToDraw(
    const morvane::pdf::store::Array& annotations, std::size_t index, std::int32_t flags) {
  const morvane::pdf::store::Object element = annotations.Get(index);
  if (element.GetKind() != morvane::pdf::store::ObjectKind::kDictionary) return std::nullopt;
  const morvane::pdf::store::Dictionary annotation = element.AsDictionary();
  const auto* hidden = dynamic_cast<const PDFComment*>(document_.hiddenComment());
  if (hidden && hidden->annotation().node() == annotation.node()) return std::nullopt;
  if (flags & nqdoc::kPaintPrinting) {
    // Print set and Hidden clear; links are never printed.
    if ((annotation.GetInteger("F", 0) & 6) != 4) return std::nullopt;
    const std::optional<morvane::pdf::store::Object> subtype = annotation.GetOptionalName("Subtype");
    if (subtype && subtype->GetBytes() == "Link") return std::nullopt;
  }
  return annotation;
}

morvane::Rectangle PDFRenderer::getPageContentBounds(const morvane::pdf::document::PageID& page) {
  std::shared_ptr<mvk::pdf::document>* engine = document_.getEngineDocument();
  if (!engine || !*engine) throw mvk::unknown();
  mvk::pdf::document& doc = **engine;
  morvane::ContextLock lock;
  const morvane::pdf::store::Dictionary dictionary =
      morvane::pdf::document::GetPageDictionary(doc.store(), page);
  std::shared_ptr<morvane::pdf::document::PageDisplayList> list =
      morvane::pdf::document::GetRepresentation(
          morvane::pdf::document::GetPageDisplayListCache(doc.caches()), dictionary);
  // Content of no extent (nothing painted, or paths that each cover the
  // whole box and so count as its background) is fitted as the whole box:
  // an empty fit drew nothing of a page with ink.
  const auto wholeBoxIfEmpty = [&](const morvane::Rectangle& bounds) {
    if (bounds.width > 0 && bounds.height > 0) return bounds;
    morvane::Rectangle box;
    std::int32_t rotation = 0;
    morvane::pdf::document::GetPageBoxAndRotation(dictionary, box, rotation);
    return box;
  };
  if (!list->content_bounded()) {
    // The first drawing of a page learns its bounds in page space, at any
    // scale: a small one keeps the raster small.
    morvane::Rectangle box;
    std::int32_t rotation = 0;
    morvane::pdf::document::GetPageBoxAndRotation(dictionary, box, rotation);
    const double extent = std::max(box.width, box.height);
    const double s = extent > 512 ? 512 / extent : 1;
    const morvane::Matrix matrix{s, 0, 0, -s, -box.x * s, (box.y + box.height) * s};
    const mvk::int_rectangle device{0, 0,
                                    std::max(1, static_cast<int>(std::ceil(box.width * s))),
                                    std::max(1, static_cast<int>(std::ceil(box.height * s)))};
    mvk::transient_heap_scope scope;
    morvane::MorvaneContext& context = lock.context();
    const morvane::color::ColorSpaceRef space =
        morvane::pdf::render::GetPageGroupColorSpace(
            dictionary, morvane::color::GetUnmanagedColorSpace(
                            morvane::color::GetDeviceColorSpaceCache(context),
                            morvane::color::kDeviceRGB));
    morvane::imaging_model::PageBackdrop paper(context, scope.heap(), space);
    morvane::imaging_model::SimpleTransparencyGroup* group =
        morvane::imaging_model::MakeGroupWithRaster(
            scope.heap(), context, {device, device.x0, device.x1}, space, paper, true, false,
            false);
    morvane::pdf::render::NullClient client;
    morvane::pdf::render::DrawPage(client, doc.caches(), 2, page, morvane::Matrix{}, matrix,
                                   false, *group, list);
    if (!list->content_bounded()) return box;
  }
  return wholeBoxIfEmpty(list->content_bounds);
}

}  // namespace empdf
