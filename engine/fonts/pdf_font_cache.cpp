/*
 * Makes font objects from font dictionaries and caches them for a document. GetFont keys its map
 * by the dictionary's current version slot and builds through MakePDFFont, which picks the class
 * by Subtype. A thread-local list of builds under way catches a font whose construction leads back
 * to itself. The default font lives outside the map, behind its own mutex.
 */
#include "engine/fonts/pdf_font_cache.h"

#include <vector>

#include "engine/document/document_caches.h"
#include "engine/fonts/helvetica_pdf_font.h"
#include "engine/fonts/simple_pdf_font.h"
#include "engine/fonts/type0_pdf_font.h"
#include "engine/fonts/type3_pdf_font.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/object_impl.h"

namespace morvane::pdf::text {

std::uint64_t pdf_font_cache_traits::size_of(const value_type& font) {
  // The pointer's size is added even for a null font, so no entry is reported as size zero.
  return (font ? font->GetMemorySize() : 0) + sizeof(void*);
}

std::shared_ptr<PDFFont> MakePDFFont(MorvaneContext& context, const store::Dictionary& font,
                                     document::DocumentCaches* document) {
  const store::Object subtype = font.Get("Subtype");
  // A Subtype that is not a name is corrupt data, while an unknown name ends in unimplemented, so
  // callers can tell the two apart.
  if (subtype.GetKind() != store::ObjectKind::kName) throw mvk::corrupt_data();
  const std::string_view name = subtype.GetBytes();
  if (name == "Type1" || name == "MMType1" || name == "TrueType" || name == "core")
    return mvk::make_engine_shared<TrueTypeOrType1PDFFont>(context, font);
  if (name == "Type0") return mvk::make_engine_shared<Type0PDFFont>(context, font);
  if (name == "Type3") return mvk::make_engine_shared<Type3PDFFont>(context, font, document);
  throw mvk::unimplemented();
}

PDFFontCache::PDFFontCache(MorvaneContext& context, document::DocumentCaches* document)
    : context_(context), document_(document) {}

namespace {

// The fonts this thread is building, by cache key.
thread_local std::vector<std::pair<const void*, pdf_font_cache_traits::key_type>> fonts_in_progress;

// Marks a font as being built while the object lives. The constructor throws before adding its
// entry, and a constructor that throws runs no destructor, so a refused build never pops the outer
// build's entry. The cache address is compared too, because equal keys in different caches are
// different fonts.
class FontInProgress {
 public:
  FontInProgress(const void* cache, const pdf_font_cache_traits::key_type& key) {
    for (const auto& entry : fonts_in_progress)
      if (entry.first == cache && entry.second == key) throw font_in_progress();
    fonts_in_progress.emplace_back(cache, key);
  }
  ~FontInProgress() { fonts_in_progress.pop_back(); }
  FontInProgress(const FontInProgress&) = delete;
  FontInProgress& operator=(const FontInProgress&) = delete;
};

}  // namespace

PDFFontCache::~PDFFontCache() {
  // The renderer's data may refer to fonts: it goes first.
  renderer_slot_.reset();
}

std::shared_ptr<const PDFFont> PDFFontCache::GetFont(const store::Dictionary& font) {
  const store::IdentityRecord slot = store::ObjectImpl::CurrentVersionSlot(font.payload());
  // Stays null when the builder does not run. It is only compared, never dereferenced, since the
  // font made here may be gone if another thread's was kept.
  PDFFont* built = nullptr;
  auto entry = fonts_->get_entry({slot.position, slot.tag},
                                 [&](const pdf_font_cache_traits::key_type& key) {
                                   FontInProgress in_progress(this, key);
                                   std::shared_ptr<PDFFont> made =
                                       MakePDFFont(context_, font, document_);
                                   built = made.get();
                                   return made;
                                 });
  // The entry owns the font, so the link back to it is weak; a strong one would form a cycle that
  // keeps both alive.
  const std::shared_ptr<PDFFont>& value = entry->value();
  // Only the thread whose font went into the map links it to its entry.
  if (value && value.get() == built) value->set_cache_entry(entry);
  return value;
}

std::shared_ptr<const PDFFont> PDFFontCache::GetDefaultFont() {
  {
    std::lock_guard guard(default_mutex_);
    if (default_font_) return default_font_;
  }
  // Built without the lock, so other callers are not held up. Two threads may each build a font;
  // the second check keeps the first one stored, and both return it.
  auto made = mvk::make_engine_shared<HelveticaPDFFont>(context_);
  std::lock_guard guard(default_mutex_);
  if (!default_font_) default_font_ = std::move(made);
  return default_font_;
}

PDFFontCache& GetPDFFontCache(document::DocumentCaches& caches) {
  // The new cache keeps the address of caches, which must therefore stay valid as long as the
  // cache does.
  return caches.appendages().get_or_create<PDFFontCache>([&caches] {
    return std::make_unique<mvk::appendage_detail::node<PDFFontCache>>(GetMorvaneContext(),
                                                                      &caches);
  });
}

}  // namespace morvane::pdf::text
