#include "engine/content/document_fonts.h"

#include <atomic>

namespace morvane::pdf::content {

namespace {

class NoDocumentFonts final : public DocumentFonts {
 public:
  std::shared_ptr<const text::PDFFont> GetFont(const store::Dictionary&) override { return {}; }
  std::shared_ptr<const text::PDFFont> GetDefaultFont() override { return {}; }
};

std::atomic<DocumentFontsFactory> installed_fonts_factory{nullptr};

}  // namespace

void InstallDocumentFontsFactory(DocumentFontsFactory factory) {
  installed_fonts_factory.store(factory);
}

DocumentFonts& GetDocumentFonts(document::DocumentCaches* caches) {
  static NoDocumentFonts none;
  const DocumentFontsFactory factory = installed_fonts_factory.load();
  if (!caches || !factory) return none;
  return factory(*caches);
}

}  // namespace morvane::pdf::content
