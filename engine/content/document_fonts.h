// DocumentFonts: the document font cache as the content layer reaches it.
// The graphics state holds shared fonts (Tf, the Font of an ExtGState) but
// this library does not build them: the font layer implements this
// interface over its cache and installs a factory at engine start, as the
// image codecs plug their filters into the decode chain. Until one is
// installed every document answers no font, which text painting and text
// extraction treat as a font they cannot use.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/store/dictionary.h"
#include "engine/store/parser_operand.h"

namespace morvane::pdf::text {
class PDFFont;
}

namespace morvane::pdf::document {
class DocumentCaches;
}

namespace morvane::pdf::render {
class GStateConsumer;
}

namespace morvane::pdf::content {

class DocumentFonts {
 public:
  virtual ~DocumentFonts() = default;
  // The shared font of a font dictionary, made on first use.
  virtual std::shared_ptr<const text::PDFFont> GetFont(const store::Dictionary& font) = 0;
  // The built-in font Tf falls back to when the name is not a resource.
  virtual std::shared_ptr<const text::PDFFont> GetDefaultFont() = 0;
  // Moves the consumer's text matrix past a string (or a TJ array's
  // strings and adjustments) in the current font, as showing it would;
  // nothing without fonts.
  virtual void AdvancePastText(render::GStateConsumer& /*consumer*/, const std::uint8_t* /*bytes*/,
                               std::uint64_t /*length*/) {}
  virtual void AdvancePastTextArray(render::GStateConsumer& /*consumer*/,
                                    const ParserOperand* /*elements*/, std::uint64_t /*count*/) {}
};

// What the font layer installs: the fonts of a document (an appendage of
// its caches, living as long as they do).
using DocumentFontsFactory = DocumentFonts& (*)(document::DocumentCaches& caches);
void InstallDocumentFontsFactory(DocumentFontsFactory factory);

// The installed factory's answer, or the stand-in that answers no font
// (also for a consumer without a document).
DocumentFonts& GetDocumentFonts(document::DocumentCaches* caches);

}  // namespace morvane::pdf::content
