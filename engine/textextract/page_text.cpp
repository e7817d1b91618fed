#include "engine/textextract/page_text.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "engine/content/page_display_list.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/geometry.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/text_context.h"
#include "engine/store/store.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract {

namespace page_text_detail {

// Collects the characters of visible runs and breaks them into lines and
// words by where their glyphs stand on the page.
class PageTextCollector final : public TextDLConsumer {
 public:
  PageTextCollector(TextConsumerSetup& setup, const content::ContentRecord* record,
                    document::PageID page)
      : TextDLConsumer(setup, record, page) {}

  std::string text;

 protected:
  bool BeginTextRun(bool, bool visible) override {
    if (!visible) return false;
    const render::TextContext& run = *current_run();
    // The writing direction in device space: text space's x axis, or its
    // negative y axis for vertical writing, through the glyph matrix and
    // the CTM.
    const Matrix& g = run.glyphMatrix;
    const Point along = run.isVertical ? Point{-g.c, -g.d} : Point{g.a, g.b};
    const Matrix& m = run.ctm;
    Point d{m.a * along.x + m.c * along.y, m.b * along.x + m.d * along.y};
    const double length = std::hypot(d.x, d.y);
    direction_ = length > 0 && std::isfinite(length) ? Point{d.x / length, d.y / length}
                                                     : Point{1, 0};
    size_ = std::isfinite(run.deviceScale) ? run.deviceScale : 0;
    return true;
  }
  void EndTextRun() override {}
  bool BeginString(const std::uint8_t*, const std::uint8_t*, render::TextContext& run,
                   const text::CharCodeMap&, bool, bool) override {
    string_start_ = run.stringStarts[current_position().string];
    return true;
  }
  void EndString(bool) override {}
  bool BeginGlyph(bool) override {
    const render::TextContext& run = *current_run();
    const std::uint64_t i = string_start_ + current_position().glyph;
    const Point before = run.GetGlyphPointDevice(i, 0, 1);
    const Point after = run.GetGlyphPointDevice(i, 1, 1);
    if (have_glyph_) {
      const Point from_line{before.x - line_origin_.x, before.y - line_origin_.y};
      const double off_line = line_direction_.x * from_line.y - line_direction_.y * from_line.x;
      const double size = std::fmax(size_, line_size_);
      const Point gap_vector{before.x - last_end_.x, before.y - last_end_.y};
      const double gap = direction_.x * gap_vector.x + direction_.y * gap_vector.y;
      if (!(std::fabs(off_line) <= size / 2)) {
        pending_ = '\n';
      } else if (gap > size_ / 5 && pending_ != '\n') {
        pending_ = ' ';
      }
    }
    if (!have_glyph_ || pending_ == '\n') {
      line_origin_ = before;
      line_direction_ = direction_;
      line_size_ = size_;
    }
    have_glyph_ = true;
    last_end_ = after;
    return true;
  }
  void EndGlyph() override {}
  void AddCharacter(std::uint32_t c, bool) override {
    // Control characters and unmapped codes carry no text.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return;
    if (pending_ == '\n') {
      if (!text.empty() && text.back() != '\n') text += '\n';
    } else if (pending_ == ' ' && !text.empty() && text.back() != ' ' && text.back() != '\n' &&
               c != ' ') {
      text += ' ';
    }
    pending_ = 0;
    AppendUtf8(text, c);
  }

 private:
  Point direction_{1, 0};
  double size_ = 0;
  std::uint64_t string_start_ = 0;
  bool have_glyph_ = false;
  Point line_origin_;
  Point line_direction_{1, 0};
  double line_size_ = 0;
  Point last_end_;
  char pending_ = 0;
};

}  // namespace page_text_detail

void AppendUtf8(std::string& out, std::uint32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string ExtractPageText(document::DocumentCaches& caches, document::PageID page,
                            std::exception_ptr* first_failure) {
  render::InstallDocumentFonts();
  const store::Dictionary dictionary = document::GetPageDictionary(caches.store(), page);
  const std::shared_ptr<document::PageDisplayList> list =
      document::GetRepresentation(document::GetPageDisplayListCache(caches), dictionary);
  TextConsumerSetup setup(&caches);
  page_text_detail::PageTextCollector collector(setup, &list->content_record(), page);
  std::exception_ptr failure;
  try {
    EnumerateDisplayList(collector, *list);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // What played before the damage is the page's text all the same.
    failure = std::current_exception();
  }
  if (first_failure) *first_failure = collector.first_failure() ? collector.first_failure() : failure;
  std::string text = std::move(collector.text);
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

}  // namespace morvane::pdf::textextract
