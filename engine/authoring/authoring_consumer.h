// The consumer a page's display list plays into to fill its authoring
// record: every visible, horizontal string drawn in fill mode with a font
// whose text can be read becomes a text run of the layer being played, and
// the end of each content layer groups that layer's runs into paragraphs.
// Damage is not lenient here: a page whose text cannot all be read (a
// string with no font, a bad TJ element, a missing image) gives no record
// rather than paragraphs an edit could garble.
#pragma once

#include <cstdint>

#include "engine/authoring/page_record.h"
#include "engine/content/gstate_consumer.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/rectangle.h"

namespace morvane::pdf::document {
class DocumentCaches;
}

namespace morvane::pdf::authoring {

class PDFAuthoringDLConsumer final : public render::GStateConsumer {
 public:
  // record: filled, not owned; contentRecord: the page's first content
  // record (the resources every layer plays with).
  PDFAuthoringDLConsumer(PDFAuthoringPageRecord& record, document::DocumentCaches& caches,
                         const content::ContentRecord* contentRecord);

  void SetFromExtGState(const content::SetFromExtGStateDLEntry&) override {}
  void DoImage(std::string_view name) override;
  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache& entry) override;
  void ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                     content::TextExtentCache& entry) override;
  void EndContentRecord() override { record_.FinishLayer(); }

  // The page's visible box {x, y, width, height}.
  const Rectangle& visible_box() const { return visibleBox_; }

 private:
  template <class AddGlyphs, class Capture>
  void ShowRun(AddGlyphs&& add, Capture&& capture);

  PDFAuthoringPageRecord& record_;
  document::DocumentCaches& caches_;
  Rectangle visibleBox_;
};

// Plays the page's display list into a new record. Engine exceptions of
// the play reach the caller; a consumer's request to stop keeps the layers
// finished before it.
mvk::engine_unique_ptr<PDFAuthoringPageRecord> BuildPageRecord(document::PageID page,
                                                               document::DocumentCaches& caches);

}  // namespace morvane::pdf::authoring
