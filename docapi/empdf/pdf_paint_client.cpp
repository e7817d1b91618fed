/*
 * Answers the engine's calls during a paint pass by turning to the document, its field manager and
 * the view's client. Progress and rendering events go on to the two free functions at the end. A
 * stop travels as an exception: reportPaintProgress throws code 2, and DrawingFinished recognises
 * that code and tells the view.
 */
#include "docapi/empdf/pdf_paint_client.h"

#include <chrono>
#include <string>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/empdf/pdf_renderer.h"
#include "engine/raster/gpu_render_context.h"

namespace empdf {

// Only differences between two readings mean anything; a steady clock keeps them right when the
// system time is changed.
double PDFPaintClient::monotonicMilliseconds() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Everything passed in is borrowed and must outlive the client. The render context is null for a
// CPU pass.
PDFPaintClient::PDFPaintClient(PDFDocument& document, PDFRenderer& renderer,
                               nqdoc::Surface* surface, gpu::gpuRenderContext* renderContext)
    : document_(document),
      renderer_(renderer),
      surface_(surface),
      renderContext_(renderContext),
      clock_(&monotonicMilliseconds) {}

// Gives -1 when the document has no field manager.
int PDFPaintClient::GetRequiredFieldHighlightColor() {
  const auto* fields = static_cast<PDFFieldManager*>(document_.getFieldManager());
  return fields ? fields->getRequiredFieldBorderColor() : -1;
}

int PDFPaintClient::GetFieldHighlightColor() {
  const auto* fields = static_cast<PDFFieldManager*>(document_.getFieldManager());
  return fields ? fields->getFieldBorderColor() : -1;
}

std::optional<morvane::pdf::store::Dictionary> PDFPaintClient::GetAppearanceOverride(
    const morvane::pdf::store::Dictionary& annotation) {
  const auto* fields = static_cast<PDFFieldManager*>(document_.getFieldManager());
  return fields ? fields->getTemporaryAppearance(annotation) : std::nullopt;
}

void PDFPaintClient::HandleDisplayEvent(int kind, int value1, int value2) {
  reportRenderingEvent(*this, kind, value1, value2);
}

void PDFPaintClient::ReportProgress(int count, const mvk::int_rectangle*,
                                    morvane::imaging_model::TransparencyGroup& group) {
  reportPaintProgress(*this, count, group);
}

void PDFPaintClient::Finished(int, morvane::imaging_model::TransparencyGroup&,
                              std::exception_ptr error) {
  DrawingFinished(renderer_, error);
}

// Static, since the renderer also reports a cancelled paint where no client exists, such as after
// paintPass has left the scope of its own.
void PDFPaintClient::DrawingFinished(PDFRenderer& renderer, std::exception_ptr error) {
  if (!error) return;
  try {
    // Rethrown only to learn its type. A cancelled paint is reported below like other errors,
    // after the view has heard of it.
    std::rethrow_exception(error);
  } catch (const EmbedPDFException& e) {
    if (e.code() == 2 && renderer.client()) renderer.client()->paintCancelled();
  } catch (...) {
  }
  reportException(&renderer.document(), &renderer, "PDFPaintClient::DrawingFinished", error,
                  kSeverityError);
}

void reportPaintProgress(PDFPaintClient& client, std::int32_t count,
                         morvane::imaging_model::TransparencyGroup& group) {
  const double now = client.clock_();
  // Zero means no progress yet, so the first call only starts the interval. After a first call at
  // 1000, one at 1500 offers nothing (500 is not above 500), but one at 1501 does. If the view
  // declines, the time stays and the next call asks again.
  if (client.lastProgressTime_ == 0) {
    client.lastProgressTime_ = now;
  } else if (now - client.lastProgressTime_ > 500) {
    nqdoc::RendererClient* view = client.renderer().client();
    if (view && view->shouldShowPartialPaint(client.surface())) {
      // Queued GPU drawing is composited before the view is told that the surface is ready.
      if (group.IsAccelerated() && client.renderContext_) client.renderContext_->CompositeQueue(true);
      view->partialPaintReady(client.surface(), count);
      client.lastProgressTime_ = now;
    }
  }
  nqdoc::DocumentClient* documentClient = client.document().client();
  // Asked at every call, outside the 500 ms pacing; false is the answer that stops the paint.
  if (documentClient && !documentClient->shouldPreemptRendering(client.surface()))
    throw EmbedPDFException(2);
}

void reportRenderingEvent(PDFPaintClient& client, std::int32_t kind, std::int32_t value1,
                          std::int32_t value2) {
  PDFDocument& document = client.document();
  // Noted before the kind is looked at, so kind 1 enters the document's records too.
  if (!document.renderingRecords().noteRenderingEvent(kind, value1, value2)) return;
  if (kind == 1) return;
  // (0, 3, 0) takes the M_ code with detail "0, 3, 0"; (0, 3, 1) takes the E_ code.
  const char* code = kind == 0 && value1 == 3 && value2 == 0 ? "M_PDF_MK_RENDERING_EVENT"
                                                             : "E_PDF_MK_RENDERING_EVENT";
  const std::string detail =
      std::to_string(kind) + ", " + std::to_string(value1) + ", " + std::to_string(value2);
  std::string text;
  document.addError(buildErrorText(text, document.errorURL(), code, detail.c_str()));
}

}  // namespace empdf
