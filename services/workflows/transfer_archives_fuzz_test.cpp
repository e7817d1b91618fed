// The transfer-list harness run on a few inputs, so that it stays built
// and sound: good lists, their truncations, foreign kinds, nesting, bytes
// that are no archive.
#include "services/workflows/transfer_archives_fuzz.cpp"  // NOLINT: the harness under test

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folivo {
namespace transfer_archives_fuzz_test {
namespace {

int RunTransferHarness(const std::string& bytes) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(TransferArchiveHarness, HostileListsEndShorter) {
  const std::string outbox =
      R"({"archive":"keyed","version":1,"root":[{"$kind":"PKNLanthorOutboxFileInfo","path":"/x/a.pdf",)"
      R"("metadata":{"$kind":"KNLanthorFileMetadata","id":"a","name":"a.pdf"},"fileTransferStatus":6,)"
      R"("convertedFilename":"a.docx"},{"$kind":"KNServicesRFEQueueFileInfo","path":"/x/b.pdf","fileTransferType":5}]})";
  const std::string tasks =
      R"({"archive":"keyed","version":1,"root":[{"$kind":"KNOutboxTaskStore","taskStatus":1,"retryCount":9,)"
      R"("fileInfo":{"$kind":"PKNLanthorFileInfo","path":"/x/a.pdf"},"nextRetryDate":"soon"},)"
      R"({"$kind":"KNOutboxUploadTask","fileInfo":{"$kind":"KNOutboxTaskStore","fileInfo":{"$kind":"PKNLanthorFileInfo","path":"/y"}},"destinationFileSystem":"d"}]})";
  std::vector<std::string> inputs = {outbox, tasks, "", "{}", std::string(4096, '['), std::string("\0\xff", 2),
                                     R"({"archive":"keyed","version":1,"root":[{"$kind":"Evil"},null,1]})"};
  for (const std::string& good : {outbox, tasks})
    for (std::size_t cut = 1; cut < good.size(); cut += 11) inputs.push_back(good.substr(0, cut));
  for (const std::string& input : inputs) EXPECT_EQ(RunTransferHarness(input), 0) << input;
}

}  // namespace
}  // namespace transfer_archives_fuzz_test
}  // namespace folivo
