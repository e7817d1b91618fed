// libFuzzer harness of a paragraph edit's commit: the input is the printed
// PDF the editor hands back. A fixed page's paragraph is exported, the edit
// begun and ended with the input's bytes, the document saved, the saved
// file opened again and its page's record built (which plays the page).
// Damage must end in the engine's exceptions, never in a crash, a hang or
// unbounded memory; a refused print leaves the page as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/authoring/authoring_cache.h"
#include "engine/content/page_display_list.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/store/testing/pdf_syntax.h"

namespace paragraph_edit_fuzz {

// A page of one two-line paragraph.
inline std::string TargetPdf() {
  return morvane::pdf::store::testing::BuildPdfFile({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
       "/Resources << /Font << /F1 5 0 R >> >> >>"},
      {4, morvane::pdf::store::testing::StreamObject(
              "", "BT /F1 10 Tf 12 TL 20 250 Td (A first line) Tj T* (and a second) Tj ET")},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
  });
}

// Answers whether the edit committed.
inline bool RunParagraphEditInput(const std::uint8_t* data, std::size_t size) {
  char folder[] = "/tmp/folivo-paragraph-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return false;
  const std::string path = std::string(folder) + "/doc.pdf";
  const std::string saved = std::string(folder) + "/saved.pdf";
  bool committed = false;
  {
    empdf::testing::RecordingClient client;
    client.bytes = TargetPdf();
    morvane::pdf::transactions::TransactionManager manager;
    empdf::testing::DocumentPointer document =
        empdf::testing::OpenDocument(client, "file:///fuzz.pdf");
    document->setTransactionManager(&manager);
    std::shared_ptr<mvk::pdf::document>* engine = document->getEngineDocument();
    if (engine && *engine) {
      auto* renderer = static_cast<empdf::PDFRenderer*>(document->createRenderer(nullptr));
      const morvane::pdf::document::PageID page =
          morvane::pdf::document::GetPageMap((*engine)->caches(), (*engine)->store())
              .GetPageIDForIndex(0);
      nq::RealRect box, area;
      std::string html;
      if (renderer->getParagraphHtml(page, {{"Helvetica", 0}}, 0, box, area, html, false, 25, 252,
                                     1, 0)) {
        renderer->notifyParagraphEditBegin(page);
        committed = renderer->notifyParagraphEditEnd(data, size, page);
        if (!committed && renderer->getTransactibleDisplayListPtr(page)->current_layer() != 0)
          std::abort();  // a refused print must leave the page as it was
        document->fullSave(nq::String(saved.c_str()));
      }
      renderer->release();
    }
  }
  // The saved file, read again and played.
  try {
    FILE* file = std::fopen(saved.c_str(), "rb");
    std::string bytes;
    if (file) {
      char buffer[65536];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
      std::fclose(file);
    }
    if (!bytes.empty()) {
      mvk::pdf::document reopened(mvk::make_engine_unique<morvane::pdf::store::Store>(
          morvane::pdf::store::testing::MemoryData(bytes)));
      if (reopened.store().Open()) {
        const auto& map = morvane::pdf::document::GetPageMap(reopened.caches(), reopened.store());
        if (map.GetPageCount() > 0)
          morvane::pdf::authoring::GetPageRecord(reopened.caches(), map.GetPageIDForIndex(0));
      }
    }
  } catch (const std::exception&) {
  }
  std::remove(path.c_str());
  std::remove(saved.c_str());
  rmdir(folder);
  return committed;
}

}  // namespace paragraph_edit_fuzz

#ifndef FOLIVO_PARAGRAPH_EDIT_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  paragraph_edit_fuzz::RunParagraphEditInput(data, size);
  return 0;
}
#endif
