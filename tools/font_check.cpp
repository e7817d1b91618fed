/*
 * Has the walker list one page's fonts, gets each built through the cache, and passes what goes
 * wrong to the caller's callback. The walker carries state between calls, so one walker has to
 * serve all pages for a shared font to be checked once. Failures in building or outlining are
 * caught per font, so one broken font does not stop the rest.
 */
#include "tools/font_check.h"

#include <vector>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "tools/file_arguments.h"

namespace folivo::cli {

namespace {

// Glyphs are outlined at 16 pixels an em.
constexpr double kCheckPixelsPerEm = 16;

// Outlines every glyph of the program; the first failure, in words, or
// empty.
std::string OutlineEveryGlyph(const morvane::fonts::Font& program) {
  // The negative scale turns y downwards: with a font matrix of 1/1000, the point (500, 700) lands
  // at (8, -11.2).
  const morvane::Matrix matrix = morvane::ConcatMatrices(
      program.GetFontMatrix(), {kCheckPixelsPerEm, 0, 0, -kCheckPixelsPerEm, 0, 0});
  mvk::transient_heap_scope scope;
  const std::uint64_t count = program.GetGlyphCount();
  for (std::uint64_t glyph = 0; glyph < count; ++glyph) {
    // Declared before the outline, so the outline that allocates from this heap is destroyed
    // first.
    mvk::transient_heap::mark mark(scope.heap());
    morvane::fonts::GlyphOutline points(morvane::TransientAllocator{&scope.heap()});
    try {
      program.GetGlyphOutline(points, glyph, matrix, nullptr, nullptr);
    } catch (...) {
      return "glyph " + std::to_string(glyph) + ": " + DescribeProblem();
    }
  }
  return {};
}

}  // namespace

void CheckPageFonts(const morvane::pdf::store::Dictionary& page, std::int32_t page_number,
                    PageFontWalker& walker, morvane::pdf::text::PDFFontCache& cache,
                    const FontProblem& problem) {
  std::vector<PageFont> fonts;
  walker.Walk(page, fonts);
  for (const PageFont& use : fonts) {
    std::string where;
    if (use.object) {
      where = "font " + std::to_string(use.object->number) + " " +
              std::to_string(use.object->generation);
    } else {
      // A font without an object number can only be told by its page and BaseFont.
      const morvane::pdf::store::Object name = use.font.Get("BaseFont");
      where = "page " + std::to_string(page_number) + ": font " +
              (name.GetKind() == morvane::pdf::store::ObjectKind::kName
                   ? std::string(name.GetBytes())
                   : std::string("without a name"));
    }
    try {
      const auto font = cache.GetFont(use.font);
      if (!font->usable()) {
        problem(where, "no glyphs can be drawn (no usable program, and nothing stands in)");
        continue;
      }
      if (font->embedded_program_rejected())
        problem(where, "its embedded program cannot be used; another font stands in");
      if (font->program_source() != morvane::pdf::text::ProgramSource::kEmbedded) continue;
      const morvane::fonts::Font& program = *font->GetFontProgram();
      if (!program.HasOutlines()) continue;
      if (const std::string failure = OutlineEveryGlyph(program); !failure.empty())
        problem(where, failure);
    } catch (...) {
      problem(where, DescribeProblem());
    }
  }
}

}  // namespace folivo::cli
