/*
 * Joins two sources, the receiver's file and the appended buffer, into one run of blocks that a
 * single request pushes to the client in a loop. The end shows itself as a block that could not be
 * filled. Both request methods hold a Guard and test client_ before each callback, since a
 * callback may clear it.
 */
#include "docapi/empdf/copy_and_append_stream.h"

#include <algorithm>
#include <cstring>

#include "docapi/empdf/stream_receiver.h"
#include "docapi/uft/buffer.h"
#include "engine/foundation/base/engine_heap.h"

namespace empdf {

CopyAndAppendStream::CopyAndAppendStream(PDFStreamReceiver* receiver)
    : receiver_(receiver),
      appended_(kAppendCapacity, uft::kBufferWritable | uft::kBufferResizable) {}

void CopyAndAppendStream::destroy() {
  this->~CopyAndAppendStream();
  mvk::deallocate(this);
}

void CopyAndAppendStream::requestInfo() {
  Guard guard(*this);
  const std::uint64_t fileLength = receiver_ ? receiver_->totalLength() : 0;
  if (client_) client_->totalLengthReady(fileLength + appended_.length());
  if (client_) client_->propertyReady(nq::String("Content-Type"), nq::String("application/pdf"));
}

void CopyAndAppendStream::requestBytes(std::uint64_t offset, std::uint64_t) {
  Guard guard(*this);
  if (!receiver_) return;
  const uft::Buffer appended = appended_;
  appended.pin();
  const std::uint64_t fileLength = receiver_->totalLength();
  std::uint8_t block[kBlockSize];
  for (;;) {
    std::uint64_t n = 0;
    if (offset < fileLength) n = receiver_->readInto(block, kBlockSize, offset);
    // The file part is done: the appended bytes follow in the same block.
    if ((offset >= fileLength || n < kBlockSize) && offset + n >= fileLength) {
      // from is the place in the appended bytes that belongs at block + n. With a 5000-byte file
      // and 100 bytes appended, the second block reads 904 bytes at 4096, from is 0, and the block
      // ends at 1004 bytes.
      const std::uint64_t from = offset + n - fileLength;
      if (from < appended.length()) {
        const std::uint64_t more =
            std::min<std::uint64_t>(kBlockSize - n, appended.length() - from);
        std::memcpy(block + n, appended.data() + from, static_cast<std::size_t>(more));
        n += more;
      }
    }
    if (!client_) break;
    // When the total is a multiple of 4096 the last full block is not the end: another round sends
    // an empty one.
    const bool end = n < kBlockSize;
    client_->bytesReady(offset, nq::Data(block, static_cast<std::size_t>(n)), end);
    if (end) break;
    offset += kBlockSize;
  }
  appended.unpin();
}

}  // namespace empdf
