#include "engine/render/document_fonts_installer.h"

#include <memory>
#include <mutex>
#include <stdexcept>

#include "engine/content/document_fonts.h"
#include "engine/document/document_caches.h"
#include "engine/fonts/pdf_font_cache.h"
#include "engine/content/gstate_consumer.h"
#include "engine/render/text_context.h"
#include "engine/render/type3_glyph_player.h"
#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::render {

namespace {

// The content layer's view of one document's font cache; an appendage of
// the document's caches made after the cache, so destroyed before it.
//
// A font that cannot be built loses only its own text: the content goes
// on without a font, as it does for a missing resource, and `folivo
// check`'s font pass reports the fault once, on the font. A font asked for
// while it is being built (a Type 3 glyph procedure showing its own font)
// still fails the play that asked, so the font's test render fails.
class CachedDocumentFonts final : public content::DocumentFonts {
 public:
  explicit CachedDocumentFonts(text::PDFFontCache& cache) : cache_(cache) {}
  std::shared_ptr<const text::PDFFont> GetFont(const store::Dictionary& font) override {
    try {
      return cache_.GetFont(font);
    } catch (const text::font_in_progress&) {
      throw;
    } catch (const mvk::corrupt_data&) {
    } catch (const mvk::unimplemented&) {
    } catch (const std::overflow_error&) {
    }
    return nullptr;
  }
  std::shared_ptr<const text::PDFFont> GetDefaultFont() override {
    return cache_.GetDefaultFont();
  }
  // The text is laid out as painting and extraction lay it out, which
  // moves the text matrix past it.
  void AdvancePastText(GStateConsumer& consumer, const std::uint8_t* bytes,
                       std::uint64_t length) override {
    mvk::transient_heap& heap = CurrentStateHeap();
    const mvk::transient_heap::mark mark(heap);
    TextContext text(heap, consumer.state(), consumer.state().ctm(), consumer.text_matrix());
    text.AddGlyphs(consumer, bytes, length);
  }
  void AdvancePastTextArray(GStateConsumer& consumer, const content::ParserOperand* elements,
                            std::uint64_t count) override {
    mvk::transient_heap& heap = CurrentStateHeap();
    const mvk::transient_heap::mark mark(heap);
    TextContext text(heap, consumer.state(), consumer.state().ctm(), consumer.text_matrix());
    content::TextExtentCache extent;
    text.AddTextArray(consumer, elements, count, extent);
  }

 private:
  text::PDFFontCache& cache_;
};

content::DocumentFonts& DocumentFontsOf(document::DocumentCaches& caches) {
  text::PDFFontCache& cache = text::GetPDFFontCache(caches);
  return caches.appendages().get_or_create<CachedDocumentFonts>([&cache] {
    return std::make_unique<mvk::appendage_detail::node<CachedDocumentFonts>>(cache);
  });
}

}  // namespace

void InstallDocumentFonts() {
  static std::once_flag once;
  std::call_once(once, [] { content::InstallDocumentFontsFactory(&DocumentFontsOf); });
  InstallType3GlyphPlayer();
}

}  // namespace morvane::pdf::render
