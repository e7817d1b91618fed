/*
 * Plays a page's display list through a graphics-state consumer and leaves the strings that can be
 * edited in an authoring record. BuildPageRecord makes the record, lends it to the consumer and
 * starts the play. Both text operators go through ShowRun, which lays the glyphs out first and
 * only then decides whether to capture them. Capture reads the same operands again together with
 * the laid-out glyphs and the font's character map.
 */
#include "engine/authoring/authoring_consumer.h"

#include <algorithm>
#include <memory>

#include "engine/content/content_record.h"
#include "engine/content/content_resources.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/fonts/char_code_map.h"
#include "engine/fonts/pdf_font.h"
#include "engine/fonts/pdf_font_cache.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/render/text_context.h"
#include "engine/store/inline_image_abbreviations.h"
#include "engine/store/store.h"

namespace morvane::pdf::authoring {

// The record is held by reference and must outlive the consumer. The crop box is read once here,
// since ShowRun tests each candidate string against it.
PDFAuthoringDLConsumer::PDFAuthoringDLConsumer(PDFAuthoringPageRecord& record,
                                               document::DocumentCaches& caches,
                                               const content::ContentRecord* contentRecord)
    : GStateConsumer(&caches, record.context, contentRecord),
      record_(record),
      caches_(caches),
      visibleBox_(document::GetPageCropBox(
          document::GetPageDictionary(caches.store(), record.page))) {}

void PDFAuthoringDLConsumer::DoImage(std::string_view name) {
  // An image must be there for the page to be edited; nothing of it is kept.
  const store::Dictionary image =
      content::GetResourceAsDictionary(CurrentResources(), "XObject", name);
  (void)image.GetBooleanOr(store::ImageEntry::kImageMask, false, false);
}

void PDFAuthoringDLConsumer::ShowText(const std::uint8_t* bytes, std::uint64_t length,
                                      content::TextExtentCache& entry) {
  ShowRun(
      [&](render::TextContext& text) {
        text.AddGlyphs(*this, bytes, length);
        // The text matrix is read after the glyphs have moved it, so the entry holds the string's
        // end. For arrays, AddTextArray is handed the entry instead.
        entry.end_x = text_matrix().e;
        entry.end_y = text_matrix().f;
      },
      [&](const render::TextContext& text, const text::CharCodeMap& map) {
        CaptureShowText(record_, bytes, length, text, map, *this);
      });
}

void PDFAuthoringDLConsumer::ShowTextArray(const content::ParserOperand* elements,
                                           std::uint64_t count, content::TextExtentCache& entry) {
  ShowRun([&](render::TextContext& text) { text.AddTextArray(*this, elements, count, entry); },
          [&](const render::TextContext& text, const text::CharCodeMap& map) {
            CaptureShowTextArray(record_, elements, count, text, map, *this);
          });
}

// Calls add exactly once for any string that has a font, and capture at most once after it.
// Returning before add would shift the later strings of the text object.
template <class AddGlyphs, class Capture>
void PDFAuthoringDLConsumer::ShowRun(AddGlyphs&& add, Capture&& capture) {
  const std::shared_ptr<const text::PDFFont>& font = state().GetFont();
  if (!font) throw mvk::corrupt_data();
  // Invisible text (recognised text over a scan), hidden optional content
  // and text whose characters are unknown cannot be edited. Their strings
  // still move the text position, so that the strings after them in the
  // same text object keep their places; a font without glyph information
  // has no widths to move it by.
  bool editable = state().text_render_mode == 0 && IsMarkedContentVisible() && font->glyph_info();
  std::shared_ptr<const text::CharCodeMap> map;
  if (editable) {
    text::PDFFontCache& fonts = text::GetPDFFontCache(caches_);
    map = font->GetToUnicodeMap(fonts.to_unicode_maps(), fonts);
    editable = map && map->GetMapFlag() != 0;
  }
  mvk::transient_heap& heap = render::CurrentStateHeap();
  // Declared before text, so that text is destroyed first.
  const mvk::transient_heap::mark mark(heap);
  render::TextContext text(heap, state(), GetCTM(), text_matrix());
  add(text);
  // Past this line map is not null, because editable stays true only with a map whose flag is
  // nonzero.
  if (!editable || text.glyphs.empty() || text.isVertical) return;
  // Some of it on the page.
  const Rectangle b = text.GetDeviceBounds();
  const Rectangle& v = visibleBox_;
  // Overlap of two intervals: a string from -20 to 30 on a page from 0 to 612 gives 30 - 0 = 30,
  // while one from 620 to 650 gives 612 - 620 = -8.
  const double width = std::min(b.x + b.width, v.x + v.width) - std::max(b.x, v.x);
  const double height = std::min(b.y + b.height, v.y + v.height) - std::max(b.y, v.y);
  // Merely touching the edge gives 0 and is dropped; the negated form also drops NaN bounds.
  if (!(width > 0 && height > 0)) return;
  capture(text, *map);
}

mvk::engine_unique_ptr<PDFAuthoringPageRecord> BuildPageRecord(document::PageID page,
                                                               document::DocumentCaches& caches) {
  store::Store& store = caches.store();
  const std::int32_t index = document::GetPageMap(caches, store).GetPageIndex(page);
  // A negative index only skips the prefetch; the record is still built.
  if (index >= 0) store.PrefetchPageData(index);
  const store::Dictionary dictionary = document::GetPageDictionary(store, page);
  // Held until the play ends, as the consumer is given a pointer to the list's content record.
  const std::shared_ptr<document::PageDisplayList> list =
      document::GetRepresentation(document::GetPageDisplayListCache(caches), dictionary);
  auto record = mvk::make_engine_unique<PDFAuthoringPageRecord>(page, &caches);
  {
    PDFAuthoringDLConsumer consumer(*record, caches, &list->content_record());
    textextract::EnumerateDisplayList(consumer, *list);
  }
  return record;
}

}  // namespace morvane::pdf::authoring
