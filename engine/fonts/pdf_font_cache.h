// The document font cache: every PDF font of a document, built once per
// font dictionary and version and shared by the content-stream
// interpreter, text extraction, hit testing, the renderer and the form
// layers. It is an appendage of the document's caches; its fonts are
// engine cache entries (cost = build time) that memory pressure may purge,
// to be rebuilt on the next look-up.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "engine/fonts/pdf_font.h"
#include "engine/fonts/to_unicode_map.h"
#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::document {
class DocumentCaches;
}

namespace morvane::pdf::text {

// A font asked for while the same thread is still building it: a Type 3
// glyph procedure that shows its own font, directly or through forms.
class font_in_progress : public mvk::corrupt_data {};

struct pdf_font_cache_traits {
  // The font dictionary's slot in the current object version.
  using key_type = std::pair<std::uint64_t, std::int32_t>;
  using value_type = std::shared_ptr<PDFFont>;
  static std::uint64_t size_of(const value_type& font);
};

// The PDF font of a font dictionary, its class chosen by Subtype: Type1,
// MMType1, TrueType and core are simple fonts, Type0 composite fonts, Type3
// fonts of glyph procedures (played and rendered with the document's
// caches, when given). A missing or non-name Subtype is mvk::corrupt_data,
// an unknown one mvk::unimplemented.
std::shared_ptr<PDFFont> MakePDFFont(MorvaneContext& context, const store::Dictionary& font,
                                     document::DocumentCaches* document = nullptr);

class PDFFontCache {
 public:
  // What the renderer keeps per document beside the fonts; the cache only
  // holds and destroys it.
  class RendererData {
   public:
    virtual ~RendererData() = default;
  };

  PDFFontCache(MorvaneContext& context, document::DocumentCaches* document);
  ~PDFFontCache();
  PDFFontCache(const PDFFontCache&) = delete;
  PDFFontCache& operator=(const PDFFontCache&) = delete;

  // The font of a dictionary, built (outside the map's lock) on a miss;
  // exceptions of the build pass to the caller and cache nothing. A font
  // asked for while this thread is building it is font_in_progress.
  std::shared_ptr<const PDFFont> GetFont(const store::Dictionary& font);
  // The built-in Helvetica, made on first use; one for every thread.
  std::shared_ptr<const PDFFont> GetDefaultFont();

  ToUnicodeMapCache& to_unicode_maps() { return to_unicode_maps_; }
  std::unique_ptr<RendererData>& renderer_slot() { return renderer_slot_; }
  MorvaneContext& context() const { return context_; }

 private:
  MorvaneContext& context_;
  document::DocumentCaches* document_;
  mvk::cache_detail::cache_map_owner<pdf_font_cache_traits> fonts_;
  ToUnicodeMapCache to_unicode_maps_;
  std::unique_ptr<RendererData> renderer_slot_;
  std::mutex default_mutex_;
  std::shared_ptr<const PDFFont> default_font_;  // under default_mutex_
};

// The document's font cache, made on first use.
PDFFontCache& GetPDFFontCache(document::DocumentCaches& caches);

}  // namespace morvane::pdf::text
