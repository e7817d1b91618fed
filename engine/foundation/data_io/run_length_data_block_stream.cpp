/*
 * Expands length-prefixed runs and literals straight into the caller's buffer, pulling source
 * bytes through refill_input when the current piece runs dry. Between calls the state is the input
 * cursor and end_; no half-finished run is carried over. A short return without end_ set means
 * that the next item did not fit.
 */
#include "engine/foundation/data_io/run_length_data_block_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace morvane::data_io {

RunLengthDataBlockStream::RunLengthDataBlockStream(mvk::owned_data_block_stream source)
    : filtered_data_block_stream(std::move(source)) {}

std::uint64_t RunLengthDataBlockStream::filter(std::uint8_t* destination, std::uint64_t capacity) {
  std::uint64_t written = 0;
  while (written < capacity) {
    if (input_cursor_ == input_end_) {
      refill_input();
      if (end_) break;
    }
    const std::uint8_t length = *input_cursor_;
    if (length == 128) {
      end_ = true;
      break;
    }
    // Runs and literals are whole or wait for the next call.
    const std::uint64_t count = length > 128 ? 257u - length : length + 1u;
    // The length byte is still unread, so the next call meets it again. A buffer of at least 128
    // bytes, the longest item, always lets one through.
    if (count > capacity - written) break;
    ++input_cursor_;
    if (length > 128) {
      if (input_cursor_ == input_end_) {
        refill_input();
        if (end_) break;
      }
      std::memset(destination + written, *input_cursor_++, count);
      written += count;
      continue;
    }
    std::uint64_t left = count;
    while (left != 0) {
      if (input_cursor_ == input_end_) {
        refill_input();
        if (end_) return written;
      }
      const std::uint64_t n =
          std::min<std::uint64_t>(left, static_cast<std::uint64_t>(input_end_ - input_cursor_));
      std::memcpy(destination + written, input_cursor_, n);
      input_cursor_ += n;
      written += n;
      left -= n;
    }
  }
  return written;
}

mvk::owned_data_block_stream MakeRunLengthDataBlockStream(mvk::owned_data_block_stream source) {
  return mvk::make_engine_unique<RunLengthDataBlockStream>(std::move(source));
}

}  // namespace morvane::data_io
