// What the renderer paints and answers for the form: the highlight fills
// of fillable widgets, and whether anything of a page's overlay lies in a
// rectangle.
#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/nq/utilities.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/blender.h"
#include "engine/render/annotation_drawing.h"
#include "engine/render/annotation_marks.h"
#include "engine/store/array.h"
#include "engine/store/store.h"

namespace empdf {

// Fills one rectangle per record into group, in the order of the records, so where two overlap the
// later one is painted over the earlier. A record whose rectangle is not finite under page is
// passed over and the rest still paint.
void PDFRenderer::paintFieldOverlays(const std::vector<FieldOverlayRecord>& records,
                                     morvane::imaging_model::TransparencyGroup& group,
                                     const morvane::Matrix& page) {
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  for (const FieldOverlayRecord& record : records) {
    if (!morvane::pdf::render::IsFiniteUnder(record.rect, page)) continue;
    // One scope per record: the blender is made on its heap, so the scope has to stay open until
    // the fill below has returned.
    mvk::transient_heap_scope scope;
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; higher bits are ignored. The
    // fill takes fractions of one, so 0xFF8000 becomes 1.0, 128/255 (about 0.502) and 0.0.
    const std::uint32_t c = record.rgb();
    const morvane::pdf::render::MarkColor colour{((c >> 16) & 0xFF) / 255.0,
                                                 ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0};
    const morvane::imaging_model::Blender* blender =
        record.multiply() ? morvane::imaging_model::MakeMultiplyBlender(scope.heap()) : nullptr;
    morvane::pdf::render::FillPathWithColor(context,
                                            morvane::pdf::render::MakeRectanglePath(record.rect),
                                            page, false, group, blender, colour);
  }
}

// Goes through the page's own annotations first and asks the field manager only when none of them
// hits. No exception leaves it: a failure is reported and answered as false, which a caller cannot
// tell from an empty area.
bool PDFRenderer::hasAnnotationsInRect(const nq::DocRect& rect) {
  try {
    morvane::pdf::store::Store* s = document_.store();
    if (!s || currentPage_.empty()) return false;
    const morvane::pdf::store::Dictionary page =
        morvane::pdf::document::GetPageDictionary(*s, currentPage_);
    // From two corners to an origin with a size: x from 10 to 110 becomes 10 with width 100.
    const morvane::Rectangle area{rect.xMin, rect.yMin, rect.xMax - rect.xMin,
                                  rect.yMax - rect.yMin};
    // Null when no comment is hidden or the hidden one is no PDFComment; the loop then leaves
    // nothing out on that account.
    const auto* hidden = dynamic_cast<const PDFComment*>(document_.hiddenComment());
    const morvane::pdf::store::Object annots = page.Get("Annots");
    if (annots.GetKind() == morvane::pdf::store::ObjectKind::kArray) {
      const morvane::pdf::store::Array array = annots.AsArray();
      for (std::size_t i = 0; i < array.size(); ++i) {
        const morvane::pdf::store::Object element = array.Get(i);
        if (element.GetKind() != morvane::pdf::store::ObjectKind::kDictionary) continue;
        const morvane::pdf::store::Dictionary annotation = element.AsDictionary();
        // The two dictionaries are separate handles, so they are matched by the node behind them.
        if (hidden && hidden->annotation().node() == annotation.node()) continue;
        const morvane::pdf::store::Object r = annotation.Get("Rect");
        if (r.GetKind() != morvane::pdf::store::ObjectKind::kArray || r.AsArray().size() < 4)
          continue;
        try {
          if (morvane::RectsIntersect(morvane::pdf::store::RectangleFromArray(r.AsArray()), area) &&
              morvane::pdf::render::IsAnnotationDrawable(annotation))
            return true;
        } catch (const mvk::corrupt_data&) {
          // A damaged annotation is no answer; the next may be.
        }
      }
    }
    // The cast keeps a null manager null, and the test below turns that into false.
    auto* fields = static_cast<PDFFieldManager*>(document_.getFieldManager());
    return fields &&
           fields->hasHighlightableField(currentPage_, page, rect.xMin, rect.yMin, rect.xMax,
                                         rect.yMax);
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::hasAnnotationsInRect", kSeverityError);
    return false;
  }
}

}  // namespace empdf
