/*
 * Adapts a client's table of stream functions to a reader that tracks its own position. Open
 * stores the table and obtains the handle that Read, Seek and Close pass back to the client, so it
 * has to succeed first; without a handle Read returns 0 and Seek an error. Read and Seek both
 * update the cached position, and relative seeks are computed from it.
 */
#include "engine/codecs/jp2k/jp2k_stream.h"

#include <algorithm>
#include <limits>

#include "engine/codecs/jp2k/jp2k_exception.h"

namespace {

// Positions handed to the client fit a signed 32-bit value.
constexpr std::int64_t kMaxClientPosition = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kSkipPiece = 4096;

}  // namespace

int JP2KStream::Open(void* client, const JP2KStreamCallbacks* table, int openMode) {
  if (!client || !table) return kJP2KInvalidArgument;
  clientStream = client;
  callbacks = table;
  const bool canRead = table->canRead && table->canRead(client);
  const bool canWrite = table->canWrite && table->canWrite(client);
  seekable = table->isSeekable && table->isSeekable(client);
  // Both flags stay false for a stream that can read and write.
  readOnly = canRead && !canWrite;
  writeOnly = canWrite && !canRead;
  mode = openMode;
  if ((openMode == 0 && !canRead) || (openMode == 1 && !canWrite)) return kJP2KInvalidArgument;
  if (!table->open) return kJP2KInvalidArgument;
  handle = table->open(client, openMode);
  if (!handle) return kJP2KInvalidArgument;
  position = 0;
  return kJP2KSuccess;
}

void JP2KStream::Close() {
  // Clearing the handle afterwards makes a second Close do nothing.
  if (handle && callbacks && callbacks->close) callbacks->close(handle);
  handle = nullptr;
}

std::int64_t JP2KStream::Read(void* buffer, std::int64_t count) {
  if (!handle || count <= 0) return 0;
  // A client may deliver less than asked before its end; keep asking.
  std::int64_t total = 0;
  while (total < count) {
    std::int64_t n =
        callbacks->read(handle, static_cast<unsigned char*>(buffer) + total, count - total);
    // Bytes already delivered win over the failure: the caller sees a short count, and the
    // negative code only when nothing was read.
    if (n < 0) return total > 0 ? total : n;
    if (n == 0) break;
    // Keeps total within count even if the client reports more than was asked.
    n = std::min(n, count - total);
    total += n;
    position += n;
  }
  return total;
}

std::int64_t JP2KStream::Seek(int origin, std::int64_t offset) {
  if (!handle) return kJP2KSeekInvalidPosition;
  std::int64_t result;
  switch (origin) {
    case kJP2KSeekStart:
      if (offset < 0 || offset > kMaxClientPosition) return kJP2KSeekInvalidPosition;
      if (!seekable) return kJP2KSeekNotSeekable;
      result = callbacks->seek(handle, kJP2KSeekStart, offset);
      break;
    case kJP2KSeekCurrent: {
      std::int64_t target;
      // The target is absolute: from position 100, offset -30 seeks to 70 and -101 is refused.
      if (__builtin_add_overflow(position, offset, &target) || target < 0 ||
          target > kMaxClientPosition)
        return kJP2KSeekInvalidPosition;
      if (seekable) {
        result = callbacks->seek(handle, kJP2KSeekStart, target);
        break;
      }
      // A stream that cannot seek moves forward by reading; backwards it stays.
      unsigned char scratch[kSkipPiece];
      // An offset of 10000 is read as 4096, 4096 and 1808 bytes; if the data ends early, the
      // position reached is returned, not an error.
      for (std::int64_t left = offset; left > 0;) {
        std::int64_t n = callbacks->read(handle, scratch, std::min(left, kSkipPiece));
        if (n < 1) break;
        n = std::min(n, left);
        left -= n;
        position += n;
      }
      return position;
    }
    case kJP2KSeekEnd:
      result = callbacks->seek(handle, kJP2KSeekEnd, offset);
      break;
    default:
      return position;
  }
  if (result < 0) return kJP2KSeekInvalidPosition;
  // The client's answer is kept rather than the requested target, since the two may differ.
  position = result;
  return result;
}
