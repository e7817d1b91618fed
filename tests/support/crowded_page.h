// A one-page PDF crowded with comments, written in memory: count sticky
// notes, highlights and squares in a grid over a US Letter page, each with
// its own appearance stream (a filled box of its colour), author and
// contents. scripts/make-crowded-page.py writes the same kind of file for
// measuring by hand. Header-only.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"

namespace folivo::testing {

inline std::string CrowdedPagePdf(int count) {
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  const double cw = 612.0 / side, ch = 792.0 / side, w = cw * 0.8, h = ch * 0.8;
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "", "<< /Length 0 >>\nstream\n\nendstream"};
  std::string annots;
  annots.reserve(static_cast<std::size_t>(count) * 9);
  static const char* const kinds[] = {"Text", "Highlight", "Square"};
  char text[512];
  for (int i = 0; i < count; ++i) {
    const double x = (i % side) * cw, y = 792 - (i / side + 1) * ch;
    const double r = (i % 7) / 6.0, g = (i % 5) / 4.0, b = (i % 3) / 2.0;
    const int annot = static_cast<int>(objects.size()) + 1;
    annots += std::to_string(annot) + " 0 R ";
    std::snprintf(text, sizeof text,
                  "<< /Type /Annot /Subtype /%s /Rect [%.3f %.3f %.3f %.3f] /C [%.3f %.3f %.3f] /T (Reviewer %d) "
                  "/Contents (Comment %d) /M (D:20261231120000Z) /F 4 /AP << /N %d 0 R >>%s >>",
                  kinds[i % 3], x, y, x + w, y + h, r, g, b, i % 17, i, annot + 1,
                  i % 3 == 1 ? (" /QuadPoints [" + std::to_string(x) + " " + std::to_string(y + h) + " " +
                                std::to_string(x + w) + " " + std::to_string(y + h) + " " + std::to_string(x) + " " +
                                std::to_string(y) + " " + std::to_string(x + w) + " " + std::to_string(y) + "]")
                                   .c_str()
                             : "");
    objects.emplace_back(text);
    char ops[128];
    const int n = std::snprintf(ops, sizeof ops, "%.3f %.3f %.3f rg 0 0 %.3f %.3f re f", r, g, b, w, h);
    std::snprintf(text, sizeof text,
                  "<< /Type /XObject /Subtype /Form /BBox [0 0 %.3f %.3f] /Length %d >>\nstream\n%s\nendstream", w, h,
                  n, ops);
    objects.emplace_back(text);
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [" + annots + "] >>";
  return WritePdf(objects);
}

}  // namespace folivo::testing
