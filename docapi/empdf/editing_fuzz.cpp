// libFuzzer harness of editing and reading a document: the input is a
// file's bytes opened through the PDF document; its outline and
// destinations are walked, its attachments read, each permission and form
// query asked; then pages are deleted, moved and turned, a flattened copy
// made, the annotations flattened in place, and the document saved both
// ways and each file opened again.
// Damage ends in the engine's exceptions or the document's reports, never
// a crash, a hang or unbounded memory.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "docapi/empdf/outline.h"
#include "docapi/empdf/testing/recording_client.h"
#include "docapi/nq/location.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"

namespace {

// More than this says nothing new about the walks.
constexpr std::int64_t kOutlineItems = 256;
constexpr int kAttachments = 8;

void walkOutline(nqdoc::TOCItem& item, std::int64_t& budget, int depth) {
  const std::int64_t count = item.getChildCount();
  for (std::int64_t i = 0; i < count && budget > 0 && depth < 32; ++i, --budget) {
    nqdoc::TOCItem* child = item.getChild(static_cast<std::size_t>(i));
    if (!child) continue;
    (void)child->getTitle();
    if (nqdoc::Location* location = child->getLocation()) location->release();
    walkOutline(*child, budget, depth + 1);
    child->release();
  }
}

class FuzzClient : public empdf::testing::RecordingClient {
 public:
  std::size_t received = 0;
  void portfolioFileDataReceived(const std::uint8_t*, std::size_t length) override {
    received += length;
  }
  bool shouldContinueOperation(std::int32_t) override { return received < (1u << 20); }
};

void readDocument(empdf::PDFDocument& pdf) {
  if (nqdoc::TOCItem* root = pdf.getTOCRoot()) {
    std::int64_t budget = kOutlineItems;
    walkOutline(*root, budget, 0);
    root->release();
  }
  int files = 0;
  for (const nq::String& name : pdf.getPortfolioChildrenFileNames(nq::String("/"))) {
    if (++files > kAttachments) break;
    pdf.getPortfolioFileData(nq::String("/"), name);
  }
  for (const nq::String& folder : pdf.getPortfolioChildrenFolderNames(nq::String("/")))
    (void)pdf.getPortfolioFolderIndex(folder);
  for (std::int32_t object = 0; object <= 3; ++object)
    for (std::int32_t operation = 0; operation <= 7; ++operation)
      for (const bool without : {false, true})
        (void)pdf.getPermission(static_cast<nqdoc::PermReqObj>(object),
                                static_cast<nqdoc::PermReqOpr>(operation), without);
  bool dynamic = false;
  (void)pdf.isXFAForm(&dynamic);
  (void)pdf.hasAcroFormFields();
  (void)pdf.isHostedServiceForm();
  (void)pdf.needAppearances();
  try {
    (void)pdf.getDocumentJavaScript();
  } catch (const std::exception&) {
    // A Names entry of the wrong kind is the caller's to report.
  }
}

// One input, run whole.
int RunEditingFuzzInput(const std::uint8_t* data, std::size_t size) {
  FuzzClient client;
  client.bytes = std::string(reinterpret_cast<const char*>(data), size);
  empdf::testing::DocumentPointer document =
      empdf::testing::OpenDocument(client, "file:///fuzz.pdf");
  auto& pdf = static_cast<empdf::PDFDocument&>(*document);
  if (!pdf.loaded()) return 0;
  readDocument(pdf);

  const std::vector<nqdoc::PageID> pages = pdf.getPageList();
  if (pages.size() > 1) {
    pdf.deletePages({{0, pages[0]}});
    pdf.movePages({pages.back()}, 0);
  }
  if (!pages.empty())
    pdf.rotatePages({pages.front(), pages.back()}, 1 + static_cast<int>(size % 7));

  char folder[] = "/tmp/folivo-editing-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return 0;
  const std::string update = std::string(folder) + "/update.pdf";
  const std::string full = std::string(folder) + "/full.pdf";
  const std::string flat = std::string(folder) + "/flat.pdf";
  // The copy first, while a form may still ask for new appearances (the
  // copy is made in a working copy then).
  pdf.createFlattenedCopy(flat.c_str(), 0);
  pdf.flattenPDFInPlace(0);
  readDocument(pdf);
  pdf.saveAsPDF(update.c_str());
  pdf.fullSave(nq::String(full.c_str()));
  for (const std::string& saved : {update, full, flat}) {
    empdf::testing::RecordingClient again;
    empdf::testing::DocumentPointer reopened =
        empdf::testing::OpenDocument(again, empdf::testing::FileURL(saved));
    (void)reopened->getPageCount();
    std::remove(saved.c_str());
  }
  rmdir(folder);
  return 0;
}

}  // namespace

// The tests run the inputs through RunEditingFuzzInput themselves.
#ifndef FOLIVO_EDITING_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  return RunEditingFuzzInput(data, size);
}
#endif
