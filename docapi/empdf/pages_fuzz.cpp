// libFuzzer harness of a document's pages and what is read of them: the
// input is a file's bytes opened through the PDF document; for each of its
// first pages the label, the page the label leads back to, the page index
// of the page's reference and the byte ranges the page needs, then the
// catalog's role map. Damage ends in the engine's exceptions or the
// document's reports, never a crash, a hang or unbounded memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "docapi/empdf/testing/recording_client.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/textextract/role_map.h"

namespace {

// More pages say nothing new about the walks.
constexpr std::int32_t kPagesRead = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  empdf::testing::RecordingClient client;
  client.bytes = std::string(reinterpret_cast<const char*>(data), size);
  empdf::testing::DocumentPointer document =
      empdf::testing::OpenDocument(client, "file:///fuzz.pdf");
  auto& pdf = static_cast<empdf::PDFDocument&>(*document);
  if (!pdf.loaded()) return 0;
  const std::int32_t pages = std::min(pdf.getPageCount(), kPagesRead);
  morvane::pdf::store::Store& store = *pdf.store();
  for (std::int32_t i = 0; i < pages; ++i) {
    // The document's own operations report what they catch.
    const nq::String label = pdf.getPageLabel(i);
    (void)pdf.getPagePosition(label);
    try {
      const morvane::pdf::store::Dictionary page =
          morvane::pdf::document::GetPageDictionary(store, pdf.getPageIDForIndex(i));
      if (const auto reference = morvane::pdf::store::GetObjectReference(page))
        (void)store.GetPageIndexOfReference(*reference);
      (void)store.GetPageByteRanges(i);
    } catch (const std::exception&) {
      // Damage, and the engine's memory limit, end here.
    }
  }
  try {
    (void)morvane::pdf::textextract::GetStandardRoleMap(**pdf.getEngineDocument());
  } catch (const std::exception&) {
  }
  return 0;
}
