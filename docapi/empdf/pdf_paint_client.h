// The paint client: what one paint pass of the renderer hears from the
// engine's page drawing. Progress is paced by a monotonic clock: every
// 500 ms the view may take what is painted so far, and at every step the
// document client is asked whether to go on (a "no" stops the paint with
// EmbedPDFException code 2). Rendering events become coded texts in the
// document's error list, each distinct event once per document; a drawing
// that ends with an exception is reported by DrawingFinished.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include "docapi/nq/renderer.h"
#include "engine/render/page_drawing.h"

namespace gpu {
class gpuRenderContext;
}

namespace empdf {

class PDFDocument;
class PDFRenderer;

class PDFPaintClient final : public morvane::pdf::render::DrawClient {
 public:
  // Milliseconds of a monotonic clock.
  using Clock = std::function<double()>;
  static double monotonicMilliseconds();

  PDFPaintClient(PDFDocument& document, PDFRenderer& renderer, nqdoc::Surface* surface,
                 gpu::gpuRenderContext* renderContext = nullptr);

  void HandleDisplayEvent(int kind, int value1, int value2) override;
  void ReportProgress(int count, const mvk::int_rectangle* dirty,
                      morvane::imaging_model::TransparencyGroup& group) override;
  void Finished(int count, morvane::imaging_model::TransparencyGroup& destination,
                std::exception_ptr error) override;
  // The form's border colours of required and of other interactive
  // widgets, and the temporary appearance of the field being edited.
  int GetRequiredFieldHighlightColor() override;
  int GetFieldHighlightColor() override;
  std::optional<morvane::pdf::store::Dictionary> GetAppearanceOverride(
      const morvane::pdf::store::Dictionary& annotation) override;

  // A page or annotation drawing ended with the exception (none: nothing):
  // a stop tells the renderer's client paintCancelled; the exception is
  // reported as "PDFPaintClient::DrawingFinished" with severity 1.
  static void DrawingFinished(PDFRenderer& renderer, std::exception_ptr error);

  PDFDocument& document() const { return document_; }
  PDFRenderer& renderer() const { return renderer_; }
  nqdoc::Surface* surface() const { return surface_; }
  double lastProgressTime() const { return lastProgressTime_; }
  // Tests pace progress with a clock of their own.
  void setClock(Clock clock) { clock_ = std::move(clock); }

 private:
  friend void reportPaintProgress(PDFPaintClient&, std::int32_t,
                                  morvane::imaging_model::TransparencyGroup&);
  double lastProgressTime_ = 0;
  PDFDocument& document_;
  PDFRenderer& renderer_;
  nqdoc::Surface* surface_;
  gpu::gpuRenderContext* renderContext_;
  Clock clock_;
};

// Reports progress of a paint: the partial paint every 500 ms when the
// view wants it, then the document client's go-on question.
void reportPaintProgress(PDFPaintClient& client, std::int32_t count,
                         morvane::imaging_model::TransparencyGroup& group);
// The event (kind, value 1, value 2) as a coded text, once per document;
// kind 1 is never reported. (0, 3, 0) is a message, the rest errors.
void reportRenderingEvent(PDFPaintClient& client, std::int32_t kind, std::int32_t value1,
                          std::int32_t value2);

}  // namespace empdf
