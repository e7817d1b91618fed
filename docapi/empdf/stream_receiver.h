// How a PDF document receives its file: PDFStreamReceiver is the client of
// the stream the document asked its client for; it learns the file's
// length (which starts the load) and copies the bytes of the one request
// in progress. StreamDataStore is the engine's view of the same bytes: the
// object store reads it in blocks of 4,096 bytes, each fetched by a
// synchronous request to the stream and kept in the engine's block cache
// (the object store reads the same blocks again and again, and a request
// through the stream costs twice what the cached file store does). A data
// store that outlives its receiver fails every read with mvk::unknown.
//
// Streams must answer a request before it returns (the streams of the
// document API do); a later answer leaves the block empty.
#pragma once

#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <memory>

#include "docapi/nq/stream.h"
#include "engine/foundation/data_io/data_block_cache_traits.h"
#include "engine/foundation/data_io/data_store.h"

namespace empdf {

class PDFDocument;
class StreamDataStore;

class PDFStreamReceiver final : public nqio::StreamClient {
 public:
  static constexpr std::uint64_t kBlockSize = 4096;
  static constexpr char kDetail[] = "empdf::PDFStreamReceiver::totalLengthReady";

  // Becomes the stream's client; holds it until destroyed.
  PDFStreamReceiver(nqio::Stream* stream, PDFDocument& document);
  ~PDFStreamReceiver() override;
  PDFStreamReceiver(const PDFStreamReceiver&) = delete;
  PDFStreamReceiver& operator=(const PDFStreamReceiver&) = delete;

  // ---- nqio::StreamClient
  void propertyReady(const nq::String&, const nq::String&) override {}
  // Length 0 fails the load; the first length starts it; during a swap a
  // different length is reported.
  void totalLengthReady(std::uint64_t length) override;
  void propertiesComplete() override {}
  void bytesReady(std::uint64_t offset, const nq::Data& data, bool end) override;
  void reportError(const nq::String&) override {}

  // The file behind the stream changed length: asks the stream again.
  void totalLengthChanged();
  // Reads from another stream over the same file from now on. A length
  // other than the one opened is reported as a changed file, unless the
  // document grew the file itself (a save appends): then a longer length
  // is the file's new one.
  void swapStream(nqio::Stream* stream, bool grownBySave = false);

  nqio::Stream* stream() const { return stream_; }
  std::uint64_t totalLength() const { return totalLength_; }

  // Copies up to length bytes of the file at offset into buffer through the
  // stream; answers how many came (0 when the stream did not answer at
  // once). Requests from several threads take turns: there is one request
  // slot.
  std::uint64_t readInto(std::uint8_t* buffer, std::uint64_t length, std::uint64_t offset);

 private:
  friend class StreamDataStore;

  std::uint64_t totalLength_ = 0;
  bool swapping_ = false;
  bool grownBySave_ = false;
  nqio::Stream* stream_;
  PDFDocument& document_;
  StreamDataStore* dataStore_ = nullptr;
  boost::mutex requestMutex_;
  // The request in progress.
  std::uint8_t* requestBuffer_ = nullptr;
  std::uint64_t requestedLength_ = 0;
  std::uint64_t requestedOffset_ = 0;
  std::uint64_t receivedLength_ = 0;
};

class StreamDataStore final : public mvk::data_store {
 public:
  explicit StreamDataStore(PDFStreamReceiver& receiver);
  ~StreamDataStore() override;

  // The file from offset to the end of its 4,096-byte block.
  mvk::data_block get_block(const std::uint64_t& offset) override;
  // The receiver's total length.
  std::uint64_t compute_length() override;

  // Forgets the blocks read so far.
  void dropBlocks();
  // The file's length changed: the next length() asks again.
  void lengthChanged();

 private:
  friend class PDFStreamReceiver;
  void unlinkReceiver();
  // The block at start (a multiple of the block size) through the stream:
  // the create step of the cache.
  mvk::data_block readBlock(std::uint64_t start);

  // Guards the link to the receiver.
  boost::mutex receiverMutex_;
  PDFStreamReceiver* receiver_;
  std::shared_ptr<mvk::data_store_detail::data_block_cache> cache_;
};

}  // namespace empdf
