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

// Type 3 fonts can show text in their own glyph procedures. This thread's
// fonts whose procedures are being drawn (played into the text painter's
// consumer, or rendered into a glyph bitmap) are open: text that shows an
// open font again is skipped (it would draw itself for ever), and more than
// kMaxType3Nesting open at once is mvk::corrupt_data.
inline constexpr int kMaxType3Nesting = 8;

class Type3NestingScope {
 public:
  explicit Type3NestingScope(const text::PDFFont& font);
  ~Type3NestingScope();
  Type3NestingScope(const Type3NestingScope&) = delete;
  Type3NestingScope& operator=(const Type3NestingScope&) = delete;

  // The same object, or the same font dictionary, is open on this thread.
  static bool IsOpen(const text::PDFFont& font);
};

// Installs the player into the font layer; once per process (the document
// fonts' installer does it too).
void InstallType3GlyphPlayer();

}  // namespace morvane::pdf::render
