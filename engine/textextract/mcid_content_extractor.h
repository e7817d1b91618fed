// mvk::pdf::mcid_content_extractor: collects what one marked-content
// sequence of a page shows, for the accessibility layer to speak or
// describe it. Played over the page's display list it waits for the
// sequence with the wanted MCID and, while inside it, turns what the
// content does into items: runs of text (Unicode code points), images
// (pixel size, the whole units they cover, and whether their encoded data
// can be handed out as JPEG), inline images and path drawings, each with
// the page-space box it covers (text by its runs' line boxes). It stops
// the play as soon as the sequence ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/document/structure_element.h"
#include "engine/store/dictionary.h"
#include "engine/textextract/text_dl_consumer.h"

namespace mvk::pdf {

// An item with the positions where it was opened and closed.
struct extracted_item {
  marked_content_item item;
  morvane::pdf::textextract::ContentPoint start;
  morvane::pdf::textextract::ContentPoint end;
};

class mcid_content_extractor final : public morvane::pdf::textextract::TextDLConsumer {
 public:
  mcid_content_extractor(morvane::pdf::textextract::TextConsumerSetup& setup,
                         const morvane::pdf::content::ContentRecord* record,
                         morvane::pdf::document::PageID page, std::int32_t mcid);

  // The finished items, in the order the content drew them.
  const std::vector<extracted_item>& items() const { return items_; }

  // Closes the current item (when there is one) and opens one of the kind.
  void start_item(std::int32_t kind);

  void BeginMarkedContent(const morvane::pdf::content::BeginMarkedContentDLEntry& entry) override;
  void EndMarkedContent() override;
  void DoPath(morvane::pdf::content::PlaybackCursor& cursor, bool wanted,
              morvane::PathIterator begin, morvane::PathIterator end, bool stroke, int fill_rule,
              int clip_rule) override;
  void DoImage(std::string_view name) override;
  void DoInlineImage(const morvane::pdf::content::InlineImageDLEntry& image) override;

 protected:
  bool BeginTextRun(bool, bool) override;
  void EndTextRun() override {}
  bool BeginString(const std::uint8_t*, const std::uint8_t*, morvane::pdf::render::TextContext&,
                   const morvane::pdf::text::CharCodeMap&, bool, bool) override {
    return depth_ > 0;
  }
  void EndString(bool) override {}
  bool BeginGlyph(bool) override { return depth_ > 0; }
  void EndGlyph() override {}
  void AddCharacter(std::uint32_t c, bool last) override;

 private:
  std::int32_t mcid_;
  std::int32_t depth_ = 0;
  // Whether the current text run's box was added to its item.
  bool run_measured_ = false;
  extracted_item current_;
  std::vector<extracted_item> items_;
};

// Whether an image XObject's encoded data can be handed out as JPEG: one
// filter, DCTDecode; no soft mask of the image's own size; no colour space,
// or DeviceGray, DeviceRGB or ICCBased.
bool is_jpeg_passthrough_image(const morvane::pdf::store::Dictionary& image);
// "image/jpeg" when it can, else "image/png".
std::string extracted_image_mime_type(const morvane::pdf::store::Dictionary& image);

// What the content of the sequence shows: plays the page's display list
// from the document's cache into an extractor.
std::vector<marked_content_item> extract_marked_content(const structure_content& content);

}  // namespace mvk::pdf

namespace morvane::pdf::textextract {
// Makes structure_content::extract_content work; idempotent.
void InstallContentExtractor();
}  // namespace morvane::pdf::textextract
