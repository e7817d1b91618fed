// Test support only: a PDF of pages of flowing text for the reflow tests.
#pragma once

#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"

namespace folivo::testing {

// Pages of flowing text (long ones taller than several screens at 4.0),
// then a picture page.
inline std::string ReflowTextPdf(int pages, int lines) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream"};
  std::string kids;
  for (int i = 0; i <= pages; ++i) {
    std::string ops;
    int height = 800;
    if (i < pages) {
      height = 60 + 40 * lines;
      ops = "BT /F1 36 Tf 20 " + std::to_string(height - 50) + " Td 40 TL ";
      for (int l = 0; l < lines; ++l) ops += "(Page " + std::to_string(i) + " line " + std::to_string(l) + " flows on and on into the column of the reflowed page.) ' ";
      ops += "ET";
    } else {
      ops = "q 600 0 0 800 0 0 cm /Im1 Do Q";
    }
    const int page = static_cast<int>(objects.size()) + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 " + std::to_string(height) +
                      "] /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >> /Contents " +
                      std::to_string(page + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages + 1) + " >>";
  return WritePdf(objects);
}

// A book's page: 432 by 648 points, three paragraphs of 10-point Times
// on 12 points of leading in a 324-point measure, as a novel is set.
inline std::string BookPagePdf() {
  const std::string words[] = {"the", "reader", "turned", "a", "page", "and", "found", "that", "morning",
                               "light", "fell", "across", "old", "river", "stones", "while", "quiet",
                               "voices", "carried", "over", "water"};
  std::string ops = "BT /F1 10 Tf 12 TL 54 590 Td ";
  int n = 0;
  for (int paragraph = 0; paragraph < 3; ++paragraph) {
    for (int line = 0; line < 12; ++line) {
      std::string text;
      // About 64 characters a line.
      while (text.size() < 60) text += (text.empty() ? "" : " ") + words[n++ % 21];
      ops += "(" + text + ") ' ";
    }
    ops += "() ' ";
  }
  ops += "ET";
  return WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 432 648] /Resources << /Font << /F1 4 0 R >> >> "
                   "/Contents 5 0 R >>",
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
                   "<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream"});
}

}  // namespace folivo::testing
