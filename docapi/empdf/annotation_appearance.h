// The document's own drawing of one annotation appearance into a page
// raster, after the page content: the appearance's Matrix is undone about
// the top-left corner of the annotation's Rect (the caller's matrix places
// the appearance), its cached form display list plays into a page-drawing
// consumer over the destination, and a failure is reported instead of
// stopping the page. Page drawing's own annotation step (engine/render)
// places appearances onto their Rect; this one serves the renderer's
// callers that place them themselves.
//
// Also the small routine the renderer's text look-ups create a structure
// enumerator with, in a transient heap.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "engine/content/form_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/transparency_group.h"
#include "engine/render/page_drawing.h"
#include "engine/store/dictionary.h"
#include "engine/textextract/structure_enumerator.h"

namespace empdf {

class PDFPaintClient;

// What the drawing hands a failure to.
using AppearanceErrorReport = std::function<void(std::exception_ptr)>;

// The linear part of matrix inverted, translated so that the Rect's
// top-left corner (x, y + h) stays where it is. mvk::corrupt_data for a
// matrix that cannot be inverted.
morvane::Matrix ComputeAppearanceMatrix(const morvane::Rectangle& rect,
                                        const morvane::Matrix& matrix);

// Plays the form's list with the transformation into a fresh page-drawing
// consumer over the destination (clipped to the form's BBox, the form
// joined to the chain of forms being played); count grows by the entries
// played.
void PlayFormIntoRaster(morvane::pdf::render::DrawClient& client,
                        morvane::pdf::document::DocumentCaches& caches, int renderMode, int& count,
                        const morvane::pdf::store::Dictionary& form,
                        morvane::pdf::document::FormDisplayList& list,
                        const morvane::Matrix& matrix,
                        morvane::imaging_model::TransparencyGroup& destination);

// One appearance of the annotation with the current transformation ctm
// into the destination. An empty appearance, or a BBox without width or
// height, draws nothing; a Rect, BBox or Matrix that is not finite, and
// every failure of the drawing, is reported and drawing nothing more of it;
// thread interruption and the GPU back end's "unimplemented" pass.
void DrawAnnotationAppearance(morvane::pdf::render::DrawClient& client,
                              mvk::pdf::document& document, int renderMode,
                              morvane::pdf::document::PageID page, const morvane::Matrix& ctm,
                              morvane::imaging_model::TransparencyGroup& destination,
                              const morvane::pdf::store::Dictionary& annotation,
                              const std::optional<morvane::pdf::store::Dictionary>& appearance,
                              const AppearanceErrorReport& report);
// The same reporting to the paint client's renderer.
void DrawAnnotationAppearance(PDFPaintClient& client, mvk::pdf::document& document,
                              int renderMode, morvane::pdf::document::PageID page,
                              const morvane::Matrix& ctm,
                              morvane::imaging_model::TransparencyGroup& destination,
                              const morvane::pdf::store::Dictionary& annotation,
                              const std::optional<morvane::pdf::store::Dictionary>& appearance);

// A structure enumerator made in the heap and destroyed when the heap's
// mark is released.
template <class... Args>
morvane::pdf::textextract::StructureEnumerator* NewStructureEnumeratorInHeap(
    mvk::transient_heap& heap, Args&&... args) {
  return heap.create<morvane::pdf::textextract::StructureEnumerator>(std::forward<Args>(args)...);
}

}  // namespace empdf
