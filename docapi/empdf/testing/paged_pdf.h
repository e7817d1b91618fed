// Test support only: a document of a number of pages whose catalog and
// trailer take extra entries, with extra objects, for the tests of pages,
// labels, locations and metadata.
#pragma once

#include <map>
#include <string>

#include "docapi/empdf/testing/recording_client.h"
#include "engine/store/test_pdf.h"

namespace empdf::testing {

// Catalog 1, page tree 2, pages 10 and up; the extra objects by number
// (keep them below 10 or above 10 + pages).
inline std::string PagedPdf(int pages, const std::string& catalog_entries = "",
                            const std::map<int, std::string>& objects = {},
                            const std::string& trailer_entries = "") {
  morvane::pdf::store::testing::TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_entries + " >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    pdf.Object(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    kids += std::to_string(10 + i) + " 0 R ";
  }
  pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  int size = 10 + pages;
  for (const auto& [number, body] : objects) {
    pdf.Object(number, body);
    if (number >= size) size = number + 1;
  }
  pdf.FullTable(size, "/Root 1 0 R " + trailer_entries);
  return pdf.bytes();
}

// The document of those bytes, opened for the client.
inline DocumentPointer OpenBytes(RecordingClient& client, const std::string& bytes) {
  client.bytes = bytes;
  return OpenDocument(client, "file:///paged.pdf");
}

}  // namespace empdf::testing
