// Test support only: documents of many pages for the page view's tests,
// benchmarks and fuzz harness, built from page descriptions, and opened
// from bytes or corpus files.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/testing/pdf_syntax.h"
#include "engine/store/test_pdf.h"

namespace mvk::pdf::testing {

struct TestPage {
  std::string media_box = "[0 0 612 792]";
  std::string content;
  std::string extra;  // further page dictionary entries, such as /Rotate 90
};

// A file of the pages (page object 3 + 2k, its content 4 + 2k).
inline std::string BuildPages(const std::vector<TestPage>& pages) {
  std::map<std::int32_t, std::string> objects;
  std::string kids;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const std::int32_t page = 3 + 2 * static_cast<std::int32_t>(k), content = page + 1;
    kids += std::to_string(page) + " 0 R ";
    objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox " + pages[k].media_box +
                    " /Contents " + std::to_string(content) + " 0 R /Resources << >> " +
                    pages[k].extra + " >>";
    objects[content] = "<< /Length " + std::to_string(pages[k].content.size()) + " >>\nstream\n" +
                       pages[k].content + "\nendstream";
  }
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return morvane::pdf::store::testing::BuildPdfFile(objects);
}

// The document of the bytes, or null when the store does not open (bytes
// too short to be a file are refused by the store's constructor). The
// engine's document fonts are installed first, as the programs showing the
// view install them: without them a page draws without its text.
inline std::shared_ptr<document> OpenDocument(const std::string& bytes) {
  morvane::pdf::render::InstallDocumentFonts();
  try {
    auto doc = std::make_shared<document>(mvk::make_engine_unique<morvane::pdf::store::Store>(
        morvane::pdf::store::testing::MemoryData(bytes)));
    if (!doc->store().Open()) return nullptr;
    return doc;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A page with a few coloured shapes, different on every page.
inline std::string ShapesContent(int seed) {
  const int a = 20 + (seed * 37) % 300, b = 30 + (seed * 53) % 400;
  return "1 0 0 rg " + std::to_string(a) + " " + std::to_string(b) +
         " 150 90 re f 0 0 1 rg 40 40 m 500 " + std::to_string(100 + b) +
         " l 300 700 l h f 0 0.6 0 RG 6 w 50 700 m 560 60 l S";
}

}  // namespace mvk::pdf::testing
