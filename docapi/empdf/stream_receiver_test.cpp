#include "docapi/empdf/stream_receiver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "docapi/empdf/copy_and_append_stream.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/testing/pdf_files.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/foundation/base/exceptions.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

using testing::DocumentPointer;
using testing::RecordingClient;

// Records what a stream hands its client.
class RecordingStreamClient : public nqio::StreamClient {
 public:
  struct Block {
    std::uint64_t offset;
    std::size_t length;
    bool end;
  };
  void propertyReady(const nq::String& name, const nq::String& value) override {
    properties.emplace_back(std::string(name.view()) + "=" + std::string(value.view()));
  }
  void totalLengthReady(std::uint64_t length) override { totalLength = length; }
  void propertiesComplete() override { complete = true; }
  void bytesReady(std::uint64_t offset, const nq::Data& data, bool end) override {
    blocks.push_back({offset, data.length(), end});
    bytes.append(reinterpret_cast<const char*>(data.data()), data.length());
  }
  void reportError(const nq::String&) override {}

  std::uint64_t totalLength = 0;
  std::vector<std::string> properties;
  bool complete = false;
  std::vector<Block> blocks;
  std::string bytes;
};

PDFDocument& Pdf(const DocumentPointer& document) { return static_cast<PDFDocument&>(*document); }

TEST(StreamReceiver, AnEmptyStreamFailsTheLoadOnce) {
  RecordingClient client;
  client.bytes = "";
  DocumentPointer document = testing::OpenDocument(client, "file:///empty.pdf");
  EXPECT_EQ(client.documentErrors,
            std::vector<std::string>{"E_EMBED_EMPTY_STREAM file:///empty.pdf "
                                     "empdf::PDFStreamReceiver::totalLengthReady"});
  EXPECT_EQ(client.loadingStates, std::vector<std::int32_t>{nqdoc::kLoadingStateFailed});
  EXPECT_TRUE(Pdf(document).loadFailed());
  EXPECT_TRUE(RecordingClient::errorTexts(*document).empty());
}

TEST(StreamReceiver, BlocksComeFromTheStreamAtTheirOffsets) {
  const std::string file = testing::SmallPdf("", "%PDF-1.7\n", 10'000);
  ASSERT_EQ(file.size(), 10'000u);
  RecordingClient client;
  client.bytes = file;
  DocumentPointer document = testing::OpenDocument(client, "file:///b.pdf");
  mvk::data_store& data = *Pdf(document).store()->data();
  EXPECT_EQ(data.length(), 10'000u);
  for (const std::uint64_t offset : {0ull, 4'096ull, 5'000ull, 9'900ull, 10'000ull, 20'000ull}) {
    const mvk::data_block block = data.get_block(offset);
    // To the end of the file's 4,096-byte block.
    const std::uint64_t expected =
        offset < 10'000 ? std::min<std::uint64_t>(4'096 - offset % 4'096, 10'000 - offset) : 0;
    ASSERT_EQ(block.length, expected) << offset;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), block.length),
              file.substr(std::min<std::uint64_t>(offset, file.size()), expected));
  }
}

// A stream over bytes that delivers each request at a shifted offset.
class ShiftingStream final : public nqutils::GuardedStream {
 public:
  ShiftingStream(std::string bytes, std::int64_t shift) : shift_(shift), bytes_(std::move(bytes)) {}
  void setStreamClient(nqio::StreamClient* client) override { client_ = client; }
  std::uint32_t getCapabilities() override { return kCapabilities; }
  void requestInfo() override {
    if (client_) client_->totalLengthReady(bytes_.size());
  }
  void requestBytes(std::uint64_t offset, std::uint64_t length) override {
    if (!client_ || offset >= bytes_.size()) return;
    const std::string part = bytes_.substr(offset, length);
    client_->bytesReady(offset + shift_, nq::Data(part.data(), part.size()), false);
  }
  void reportWriteError(const nq::String&) override {}
  std::uint64_t getCurrentLength() override { return bytes_.size(); }
  std::int64_t shift_;

 private:
  ~ShiftingStream() override = default;
  void forgetClient() override { client_ = nullptr; }
  void destroy() override { delete this; }
  std::string bytes_;
  nqio::StreamClient* client_ = nullptr;
};

TEST(StreamReceiver, DeliveriesAtOtherOffsetsAreIgnored) {
  RecordingClient client;
  client.bytes = testing::SmallPdf();
  DocumentPointer document = testing::OpenDocument(client, "file:///s.pdf");
  PDFStreamReceiver& receiver = *Pdf(document).streamReceiver();
  auto* shifting = new ShiftingStream(std::string(5'000, 'z'), 1);
  receiver.swapStream(shifting);
  std::vector<std::uint8_t> buffer(64, 7);
  EXPECT_EQ(receiver.readInto(buffer.data(), buffer.size(), 100), 0u);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 7));
  shifting->shift_ = 0;
  EXPECT_EQ(receiver.readInto(buffer.data(), buffer.size(), 100), 64u);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 'z'));
}

// A save appends to the file and swaps to a stream over it: the longer
// length is the file's own, not a change under the document; a file
// shorter than the one opened is still reported.
TEST(StreamReceiver, AFileGrownByTheDocumentsOwnSaveIsNoChangedFile) {
  const std::string file = testing::SmallPdf();
  RecordingClient client;
  client.bytes = file;
  DocumentPointer document = testing::OpenDocument(client, "file:///s.pdf");
  PDFStreamReceiver& receiver = *Pdf(document).streamReceiver();
  receiver.swapStream(new ShiftingStream(file + "% an update\n", 0), true);
  EXPECT_TRUE(client.documentErrors.empty());
  EXPECT_EQ(receiver.totalLength(), file.size() + 12);
  receiver.swapStream(new ShiftingStream(file.substr(0, 100), 0), true);
  EXPECT_EQ(client.documentErrors.size(), 1u);
  EXPECT_EQ(receiver.totalLength(), file.size() + 12);
}

TEST(StreamReceiver, ASwappedStreamOfAnotherLengthIsReportedAndUsed) {
  const std::string file = testing::SmallPdf();
  RecordingClient client;
  client.bytes = file;
  DocumentPointer document = testing::OpenDocument(client, "file:///s.pdf");
  // The same length: nothing to say.
  document->swapURL(nq::String("file:///same.pdf"));
  EXPECT_TRUE(client.documentErrors.empty());
  client.bytes = file + "% appended\n";
  document->swapURL(nq::String("file:///moved.pdf"));
  EXPECT_EQ(client.documentErrors,
            std::vector<std::string>{"E_EMBED_SWAPPED_STREAM_DIFFERENT file:///moved.pdf "
                                     "empdf::PDFStreamReceiver::totalLengthReady"});
  // Reads go to the new stream; the length known stays the first one.
  EXPECT_EQ(Pdf(document).streamReceiver()->totalLength(), file.size());
  const mvk::data_block block = Pdf(document).store()->data()->get_block(file.size() - 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), block.length),
            "EOF\n% appended\n");
}

TEST(StreamReceiver, ReadsAfterTheReceiverIsGoneFail) {
  RecordingClient client;
  client.bytes = testing::SmallPdf();
  DocumentPointer document = testing::OpenDocument(client, "file:///g.pdf");
  const std::shared_ptr<mvk::data_store> data = Pdf(document).store()->data();
  EXPECT_GT(data->length(), 0u);
  document.reset();
  EXPECT_THROW(data->get_block(0), mvk::unknown);
  EXPECT_THROW(data->length(), mvk::unknown);
}

TEST(StreamReceiver, AFileThatGrewIsMeasuredAgain) {
  const std::string file = testing::SmallPdf();
  const folivo::testing::TemporaryFile temporary(".pdf", file);
  RecordingClient client;
  DocumentPointer document =
      testing::OpenDocument(client, testing::FileURL(temporary.path().string()));
  ASSERT_TRUE(Pdf(document).loaded());
  std::ofstream(temporary.path(), std::ios::app) << "% more\n";
  EXPECT_EQ(Pdf(document).store()->data()->length(), file.size());
  Pdf(document).streamReceiver()->totalLengthChanged();
  EXPECT_EQ(Pdf(document).store()->data()->length(), file.size() + 7);
}

// The copy of a loaded document's file, in the blocks its client saw.
RecordingStreamClient CopyOf(const std::string& file, const std::string& appended = "") {
  RecordingClient client;
  client.bytes = file;
  DocumentPointer document = testing::OpenDocument(client, "file:///c.pdf");
  nqio::Stream* stream = document->createCopyAndAppendStream();
  EXPECT_NE(stream, nullptr);
  RecordingStreamClient copy;
  if (!stream) return copy;
  if (!appended.empty()) {
    uft::Buffer& buffer = static_cast<CopyAndAppendStream*>(stream)->appended();
    buffer.resize(appended.size());
    std::copy(appended.begin(), appended.end(), buffer.data());
  }
  stream->setStreamClient(&copy);
  stream->requestInfo();
  stream->requestBytes(0, 1);
  stream->release();
  return copy;
}

TEST(CopyAndAppendStream, CopiesTheFileInBlocks) {
  struct Case {
    std::size_t length;
    std::string appended;
    std::vector<std::pair<std::uint64_t, std::size_t>> blocks;
  };
  const std::vector<Case> cases = {
      {10'000, "", {{0, 4'096}, {4'096, 4'096}, {8'192, 1'808}}},
      {8'192, "", {{0, 4'096}, {4'096, 4'096}, {8'192, 0}}},
      {8'190, "tail", {{0, 4'096}, {4'096, 4'096}, {8'192, 2}}},
  };
  for (const Case& c : cases) {
    const std::string file = testing::SmallPdf("", "%PDF-1.7\n", c.length);
    ASSERT_EQ(file.size(), c.length);
    const RecordingStreamClient copy = CopyOf(file, c.appended);
    EXPECT_EQ(copy.totalLength, c.length + c.appended.size());
    EXPECT_EQ(copy.properties, std::vector<std::string>{"Content-Type=application/pdf"});
    EXPECT_FALSE(copy.complete);
    ASSERT_EQ(copy.blocks.size(), c.blocks.size()) << c.length;
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(copy.blocks[i].offset, c.blocks[i].first);
      EXPECT_EQ(copy.blocks[i].length, c.blocks[i].second);
      EXPECT_EQ(copy.blocks[i].end, i + 1 == c.blocks.size());
    }
    EXPECT_TRUE(copy.bytes == file + c.appended) << c.length;
  }
}

TEST(CopyAndAppendStream, OnlyALoadedDocumentHasOne) {
  RecordingClient client;
  client.noStream = true;
  DocumentPointer document = testing::OpenDocument(client, "file:///n.pdf");
  EXPECT_EQ(document->createCopyAndAppendStream(), nullptr);
}

}  // namespace
}  // namespace empdf
