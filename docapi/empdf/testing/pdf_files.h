// Test support only: small PDF files for the document's tests, written with
// the store's test writer.
#pragma once

#include <string>

#include "engine/store/test_pdf.h"

namespace empdf::testing {

// A whole file of the usual small document (one page), with prefix before
// the header and extra bytes as a comment so that the file has exactly
// length bytes when length is given.
inline std::string SmallPdf(const std::string& prefix = "",
                            const std::string& header = "%PDF-1.7\n", std::size_t length = 0) {
  const auto write = [&](std::size_t padding) {
    morvane::pdf::store::testing::TestPdf pdf(prefix, header);
    if (padding >= 2) pdf.Raw("%" + std::string(padding - 2, 'x') + "\n");
    morvane::pdf::store::testing::WriteDocument(pdf);
    pdf.FullTable(5, "/Root 1 0 R /Info 4 0 R");
    return pdf.bytes();
  };
  const std::string plain = write(0);
  if (length <= plain.size() + 2) return plain;
  // The startxref value may gain a digit with the padding.
  std::size_t padding = length - plain.size();
  std::string padded = write(padding);
  while (padded.size() > length && padding > 2) padded = write(--padding);
  return padded;
}

// A file whose page tree has the given objects 2 (root of the tree) and up.
inline std::string PdfWithPages(const std::string& pages_root, const std::string& more = "") {
  morvane::pdf::store::testing::TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, pages_root);
  if (!more.empty()) pdf.Raw(more);
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  pdf.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  pdf.FullTable(5, "/Root 1 0 R");
  return pdf.bytes();
}

}  // namespace empdf::testing
