// libFuzzer harness of opening a file through the PDF document, as the
// viewer opens it: the input is the file's bytes behind a memory stream;
// the client answers a password request with "user" once and then cancels.
// The page count is read when the document loads. Whatever the bytes, the
// document must end loaded, failed with reports, or waiting for a password,
// never in a crash, a hang or unbounded memory; every failure is caught by
// the document itself, so nothing may escape here.
#include <cstddef>
#include <cstdint>
#include <string>

#include "docapi/empdf/testing/recording_client.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  empdf::testing::RecordingClient client;
  client.bytes = std::string(reinterpret_cast<const char*>(data), size);
  client.passwords = {std::string("user"), std::nullopt};
  empdf::testing::DocumentPointer document =
      empdf::testing::OpenDocument(client, "file:///fuzz.pdf");
  auto& pdf = static_cast<empdf::PDFDocument&>(*document);
  if (pdf.loaded()) (void)pdf.getIntPageCount();
  return 0;
}
