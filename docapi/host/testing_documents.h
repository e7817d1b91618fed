// Test support only: PDF files of a few pages for the renderer's tests,
// opened through the host.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/host/host.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace nqhost::testing {

// A page: its entries (MediaBox, Rotate, Annots...) and its content.
struct TestPage {
  std::string entries;
  std::string content;
};

// The pages, each with its own content stream; extra objects follow them
// and are numbered from 3 + 2 × pages.size().
inline std::string PdfOfPages(const std::vector<TestPage>& pages,
                              const std::vector<std::string>& extra = {}) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const int page = 3 + 2 * static_cast<int>(i);
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R " + pages[i].entries + " /Contents " +
                      std::to_string(page + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(pages[i].content.size()) +
                      " >>\nstream\n" + pages[i].content + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
               " >>";
  objects.insert(objects.end(), extra.begin(), extra.end());
  return folivo::testing::WritePdf(objects);
}

// A file opened through the host, with its renderer.
class OpenedPdf {
 public:
  explicit OpenedPdf(const std::string& bytes, HostClient& client,
                     nqdoc::RendererClient* rendererClient = nullptr)
      : file_(".pdf", bytes), document_(openDocument(client, file_.path().string())) {
    if (document_ && client.loadingState() == nqdoc::kLoadingStateLoaded)
      renderer_.reset(document_->createRenderer(rendererClient ? rendererClient : &client));
  }

  empdf::PDFDocument& document() const { return *dynamic_cast<empdf::PDFDocument*>(document_.get()); }
  empdf::PDFRenderer& renderer() const { return *dynamic_cast<empdf::PDFRenderer*>(renderer_.get()); }
  bool ok() const { return renderer_ != nullptr; }
  nqdoc::PageID page(int index) const { return document_->getPageIDForIndex(index); }

 private:
  folivo::testing::TemporaryFile file_;
  DocumentPointer document_;
  RendererPointer renderer_;
};

}  // namespace nqhost::testing
