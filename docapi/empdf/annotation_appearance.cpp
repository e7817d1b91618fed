/*
 * Draws one annotation's appearance form into a transparency group that the caller supplies. The
 * main overload settles the colour space to paint in, works out where the form goes from the
 * annotation's Rect and the form's Matrix, fetches the form's display list through the document's
 * caches and plays it. If an intermediate group was needed, it is composited into the destination
 * only after playback has finished. Malformed numbers are thrown as corrupt_data and, like most
 * other failures, end in the report callback, so the caller carries on. The PDFPaintClient
 * overload supplies a callback that reports to the client's document and renderer.
 */
#include "docapi/empdf/annotation_appearance.h"

#include <boost/thread/exceptions.hpp>
#include <cmath>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_paint_client.h"
#include "engine/content/content_nesting.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/gpu/gpu_element.h"
#include "engine/raster/matrix_operations.h"
#include "engine/render/nested_playback.h"
#include "engine/render/page_group.h"
#include "engine/store/array.h"

namespace empdf {

namespace {

bool Finite(const morvane::Rectangle& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

bool Finite(const morvane::Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

// An absent array gives a default Matrix. Fewer than six entries is corrupt data, and entries past
// the sixth are ignored.
morvane::Matrix MatrixOrIdentity(const std::optional<morvane::pdf::store::Array>& array) {
  if (!array) return {};
  if (array->size() < 6) throw mvk::corrupt_data();
  return {array->GetNumber(0), array->GetNumber(1), array->GetNumber(2),
          array->GetNumber(3), array->GetNumber(4), array->GetNumber(5)};
}

}  // namespace

morvane::Matrix ComputeAppearanceMatrix(const morvane::Rectangle& rect,
                                        const morvane::Matrix& matrix) {
  const morvane::Matrix linear{matrix.a, matrix.b, matrix.c, matrix.d, 0, 0};
  morvane::Matrix inverse;
  if (!morvane::imaging_model::InvertMatrix(inverse, linear)) throw mvk::corrupt_data();
  const double x = rect.x, top = rect.y + rect.height;
  inverse.e = x - x * inverse.a - top * inverse.c;
  inverse.f = top - x * inverse.b - top * inverse.d;
  return inverse;
}

void PlayFormIntoRaster(morvane::pdf::render::DrawClient& client,
                        morvane::pdf::document::DocumentCaches& caches, int renderMode, int& count,
                        const morvane::pdf::store::Dictionary& form,
                        morvane::pdf::document::FormDisplayList& list,
                        const morvane::Matrix& matrix,
                        morvane::imaging_model::TransparencyGroup& destination) {
  using namespace morvane::pdf::render;
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  // Declared first so that it is destroyed last: the region and the setup come from this heap, and
  // the consumer below uses them.
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  morvane::imaging_model::ScanlineRegion* region =
      morvane::imaging_model::MakeScanlineRegion(heap, context, heap, destination.bounds().bounds);
  RenderConsumerSetup* setup =
      RenderConsumerSetup::Create(heap, context, destination, region, matrix, &caches, renderMode);
  DrawClientEventListener listener(client);
  DrawPageDLConsumer consumer(*setup, &list.content_record(), &listener, std::nullopt, client,
                              count, destination);
  // A form that invokes itself, by however many forms, is cut there.
  consumer.JoinFormChain(&form.payload());
  const morvane::pdf::content::ContentNestingScope nesting;
  // Adds the consumer's entry index to count on the way out, even when playback throws. It must be
  // declared after the consumer, so that its destructor runs while the consumer still exists.
  struct Advance {
    int& count;
    DrawPageDLConsumer& consumer;
    ~Advance() { count += static_cast<int>(consumer.GetEntryIndex()); }
  } advance{count, consumer};
  RenderContentRecord(consumer, list.content(), form.GetOptionalDictionary("Group"),
                      morvane::pdf::store::RectangleFromArray(form.GetArray("BBox")));
}

void DrawAnnotationAppearance(morvane::pdf::render::DrawClient& client,
                              mvk::pdf::document& document, int renderMode,
                              morvane::pdf::document::PageID page, const morvane::Matrix& ctm,
                              morvane::imaging_model::TransparencyGroup& destination,
                              const morvane::pdf::store::Dictionary& annotation,
                              const std::optional<morvane::pdf::store::Dictionary>& appearance,
                              const AppearanceErrorReport& report) {
  try {
    mvk::transient_heap_scope scope;
    morvane::pdf::document::DocumentCaches& caches = document.caches();
    const morvane::pdf::store::Dictionary pageDictionary =
        morvane::pdf::document::GetPageDictionary(document.store(), page);
    const morvane::color::ColorSpaceRef space =
        morvane::pdf::render::GetPageGroupColorSpace(pageDictionary, destination.colorSpace());
    morvane::imaging_model::TransparencyGroup* target = &destination;
    // The spaces are compared by identity, not by content, so two equal spaces held as separate
    // objects still take the intermediate group.
    if (space.get() != destination.colorSpace().get())
      target = morvane::pdf::render::MakePageTransparencyGroup(
          scope.heap(), morvane::GetMorvaneContext(), &destination, destination.bounds(),
          pageDictionary, space);
    if (appearance) {
      const morvane::Rectangle bbox =
          morvane::pdf::store::RectangleFromArray(appearance->GetArray("BBox"));
      // Tested before the size check because a NaN width compares false with 0 and would pass for
      // an empty box, skipping the form without a report.
      if (!Finite(bbox)) throw mvk::corrupt_data();
      if (bbox.width > 0 && bbox.height > 0) {
        const morvane::Rectangle rect =
            morvane::pdf::store::RectangleFromArray(annotation.GetArray("Rect"));
        const morvane::Matrix form = MatrixOrIdentity(appearance->GetOptionalArray("Matrix"));
        if (!Finite(rect) || !Finite(form)) throw mvk::corrupt_data();
        // The form's content goes through its Matrix, which the placement
        // then undoes about the Rect's corner.
        const morvane::Matrix placed = morvane::ConcatMatrices(
            morvane::ConcatMatrices(form, ComputeAppearanceMatrix(rect, form)), ctm);
        // Finite factors can still overflow when multiplied, so the product is checked as well.
        if (!Finite(placed)) throw mvk::corrupt_data();
        // This reference keeps the display list alive until playback ends.
        const std::shared_ptr<morvane::pdf::document::FormDisplayList> list =
            morvane::pdf::document::GetFormDisplayList(
                morvane::pdf::document::GetFormDisplayListCache(caches), *appearance);
        int count = 0;
        PlayFormIntoRaster(client, caches, renderMode, count, *appearance, *list, placed, *target);
      }
    }
    // Skipped when anything above throws, so a form that fails halfway leaves nothing from the
    // intermediate group in the destination. When painting went straight to the destination,
    // nothing here undoes what was already drawn.
    if (target != &destination)
      destination.CompositeGroup(destination.bounds(), nullptr, nullptr, nullptr, *target,
                                 nullptr);
  } catch (const boost::thread_interrupted&) {
    // Thread interruption has to reach the caller, or a cancelled render would carry on as if only
    // this annotation had failed.
    throw;
  } catch (const gpu::GLES2UnimplementedException&) {
    throw;
  } catch (...) {
    // With an empty callback the failure is dropped silently.
    if (report) report(std::current_exception());
  }
}

void DrawAnnotationAppearance(PDFPaintClient& client, mvk::pdf::document& document,
                              int renderMode, morvane::pdf::document::PageID page,
                              const morvane::Matrix& ctm,
                              morvane::imaging_model::TransparencyGroup& destination,
                              const morvane::pdf::store::Dictionary& annotation,
                              const std::optional<morvane::pdf::store::Dictionary>& appearance) {
  PDFRenderer& renderer = client.renderer();
  PDFDocument& owner = client.document();
  DrawAnnotationAppearance(
      static_cast<morvane::pdf::render::DrawClient&>(client), document, renderMode, page, ctm,
      destination, annotation, appearance, [&](std::exception_ptr error) {
        try {
          // Rethrown so that the error is the exception being handled when reportCurrentException
          // runs.
          std::rethrow_exception(error);
        } catch (...) {
          reportCurrentException(&owner, &renderer, "DrawAnnotationAppearance", kSeverityError);
        }
      });
}

}  // namespace empdf
