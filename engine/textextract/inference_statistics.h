// The measures of a page's inferred structure, kept with the structure:
// the document reports them under the keys given beside each field.
#pragma once

#include <cstdint>
#include <vector>

namespace morvane::pdf::textextract {

struct InferenceStatistics {
  std::uint64_t paragraphCount = 0;          // num_paragraphs
  double pageArea = 0;                       // page_area
  std::vector<double> figureAreas;           // figures_area (the sum)
  double orthogonalFigureArea = 0;           // orthogonal_line_figures_area
  std::uint64_t glyphCount = 0;              // num_glyphs
  std::uint64_t visibleGlyphCount = 0;       // num_visible_glyphs
  std::vector<std::uint64_t> visibleCounts;  // mean_paragraph_size (the mean)
  std::uint64_t periodCount = 0;             // num_periods
  std::uint64_t numberColumnCount = 0;       // num_column_of_numbers
  double formFieldArea = 0;                  // widgets_area
  std::uint64_t textRunCount = 0;            // num_text_shows
  std::uint64_t dropShadowCount = 0;         // num_drop_shadows
  bool reflowable = false;                   // is_reflowable
};

}  // namespace morvane::pdf::textextract
