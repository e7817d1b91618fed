// Test support only: a one-page PDF holding one paragraph of two lines,
// the smallest page the paragraph editor opens over.
#pragma once

#include <string>

#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/pdf_writer.h"

namespace folivo::testing {

// Letter-sized; "A paragraph of two" / "lines" in Helvetica 10 from (50, 700).
inline std::string TwoLineParagraphPdf() {
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      morvane::pdf::store::testing::StreamObject(
          "", "BT /F1 10 Tf 12 TL 50 700 Td (A paragraph of two) Tj T* (lines) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  });
}

}  // namespace folivo::testing
