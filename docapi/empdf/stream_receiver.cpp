#include "docapi/empdf/stream_receiver.h"

#include <algorithm>
#include <boost/thread/lock_guard.hpp>
#include <cstring>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_document.h"
#include "engine/foundation/base/exceptions.h"

namespace empdf {

PDFStreamReceiver::PDFStreamReceiver(nqio::Stream* stream, PDFDocument& document)
    : stream_(stream), document_(document) {
  if (stream_) stream_->setStreamClient(this);
}

PDFStreamReceiver::~PDFStreamReceiver() {
  if (dataStore_) dataStore_->unlinkReceiver();
  if (stream_) stream_->release();
}

void PDFStreamReceiver::totalLengthReady(std::uint64_t length) {
  if (length == 0) {
    reportEmbedError(&document_, PDFDocument::kEmptyStreamCode, kDetail);
    document_.setLoadFailed();
    if (document_.client()) document_.client()->reportLoadingState(nqdoc::kLoadingStateFailed);
    return;
  }
  if (swapping_) {
    if (grownBySave_ && length >= totalLength_)
      totalLength_ = length;
    else if (length != totalLength_)
      reportEmbedError(&document_, PDFDocument::kSwappedStreamCode, kDetail);
    return;
  }
  totalLength_ = length;
  try {
    document_.openReceivedData();
  } catch (...) {
    reportCurrentException(&document_, nullptr, "PDFStreamReceiver::totalLengthReady",
                           kSeverityFatal);
    document_.setLoadFailed();
    if (document_.client()) document_.client()->reportLoadingState(nqdoc::kLoadingStateFailed);
  }
}

void PDFStreamReceiver::bytesReady(std::uint64_t offset, const nq::Data& data, bool) {
  if (!requestBuffer_ || offset != requestedOffset_) return;
  const std::uint64_t n = std::min<std::uint64_t>(requestedLength_, data.length());
  if (n) std::memcpy(requestBuffer_, data.data(), static_cast<std::size_t>(n));
  receivedLength_ = n;
}

void PDFStreamReceiver::totalLengthChanged() {
  if (!stream_) return;
  totalLength_ = stream_->getCurrentLength();
  if (dataStore_) dataStore_->lengthChanged();
}

void PDFStreamReceiver::swapStream(nqio::Stream* stream, bool grownBySave) {
  swapping_ = true;
  grownBySave_ = grownBySave;
  if (stream_) {
    stream_->setStreamClient(nullptr);
    stream_->release();
  }
  stream_ = stream;
  // Blocks are read from the new stream from now on.
  if (dataStore_) dataStore_->dropBlocks();
  if (stream_) {
    stream_->setStreamClient(this);
    stream_->requestInfo();
  }
  swapping_ = false;
  grownBySave_ = false;
}

std::uint64_t PDFStreamReceiver::readInto(std::uint8_t* buffer, std::uint64_t length,
                                          std::uint64_t offset) {
  boost::lock_guard<boost::mutex> lock(requestMutex_);
  requestBuffer_ = buffer;
  requestedLength_ = length;
  requestedOffset_ = offset;
  receivedLength_ = 0;
  if (stream_) stream_->requestBytes(offset, length);
  requestBuffer_ = nullptr;
  return receivedLength_;
}

StreamDataStore::StreamDataStore(PDFStreamReceiver& receiver)
    : receiver_(&receiver),
      // The cache's create function holds a plain pointer to this store:
      // the store empties the cache before it goes.
      cache_(mvk::data_store_detail::data_block_cache::create(
          [this](const std::uint64_t& start) { return readBlock(start); })) {
  receiver.dataStore_ = this;
}

StreamDataStore::~StreamDataStore() {
  cache_->clear();
  boost::lock_guard<boost::mutex> lock(receiverMutex_);
  if (receiver_ && receiver_->dataStore_ == this) receiver_->dataStore_ = nullptr;
}

void StreamDataStore::unlinkReceiver() {
  {
    boost::lock_guard<boost::mutex> lock(receiverMutex_);
    receiver_ = nullptr;
  }
  // The length known so far goes too: asking for it fails from now on.
  forget_length();
}

void StreamDataStore::lengthChanged() {
  forget_length();
  // The last block may have grown.
  cache_->clear();
}

mvk::data_block StreamDataStore::get_block(const std::uint64_t& offset) {
  {
    boost::lock_guard<boost::mutex> lock(receiverMutex_);
    if (!receiver_) throw mvk::unknown();
  }
  if (offset >= length()) return {};
  const std::uint64_t start = offset - offset % PDFStreamReceiver::kBlockSize;
  const auto entry = cache_->get_entry(start, true);
  return mvk::data_store_detail::block_from(entry->value(), start, offset);
}

void StreamDataStore::dropBlocks() { cache_->clear(); }

mvk::data_block StreamDataStore::readBlock(std::uint64_t start) {
  boost::lock_guard<boost::mutex> lock(receiverMutex_);
  if (!receiver_) throw mvk::unknown();
  const auto block = mvk::make_heap_data_block(PDFStreamReceiver::kBlockSize);
  const std::uint64_t received =
      receiver_->readInto(block->data(), PDFStreamReceiver::kBlockSize, start);
  return {block->data(), received, block};
}

std::uint64_t StreamDataStore::compute_length() {
  boost::lock_guard<boost::mutex> lock(receiverMutex_);
  if (!receiver_) throw mvk::unknown();
  return receiver_->totalLength();
}

}  // namespace empdf
