// The renderer's player of Type 3 glyph procedures (the interface the font
// layer declares in engine/fonts/type3_pdf_font.h): a play-always glyph is
// played into the text painter's consumer as a form; a cached glyph, and a
// font's test render, are drawn by a render consumer of their own into an
// alpha-only group whose alpha becomes the glyph's coverage.
#pragma once

#include <optional>

#include "engine/content/dl_consumer.h"
#include "engine/fonts/type3_pdf_font.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::render {

// What the text painter hands to PDFFont::PlayGlyphProcedure: its consumer
// and the resources the glyph inherits (used when the font has none).
class Type3GlyphTarget final : public text::GlyphProcedureConsumer {
 public:
  Type3GlyphTarget(content::DLConsumer& consumer, std::optional<store::Dictionary> resources)
      : consumer_(consumer), resources_(std::move(resources)) {}
  content::DLConsumer& consumer() const { return consumer_; }
  const std::optional<store::Dictionary>& resources() const { return resources_; }

 private:
  content::DLConsumer& consumer_;
  std::optional<store::Dictionary> resources_;
};

// Installs the player into the font layer; once per process (the document
// fonts' installer does it too).
void InstallType3GlyphPlayer();

}  // namespace morvane::pdf::render
