/*
 * Feeds source pieces to inflate or deflate and hands out whatever zlib writes into the caller's
 * buffer. The constructor picks the direction once, and filter, rewind and the destructor follow
 * encode_ from then on. Results of coding and resetting pass through ClassifyZlibResult, which
 * decides between going on, ending and throwing. The zlib state outlives single calls, so
 * input_cursor_ must follow zlib's own position.
 */
#include "engine/foundation/data_io/zlib_data_block_stream.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"

namespace morvane::data_io {
namespace {

// zlib's allocator on the engine heap. An item count whose byte size
// overflows is refused like any other failed allocation (zlib then reports a
// memory error): an exception must not cross zlib's C frames.
voidpf ZlibAllocate(voidpf, uInt items, uInt size) {
  std::size_t bytes;
  if (__builtin_mul_overflow(static_cast<std::size_t>(items), static_cast<std::size_t>(size),
                             &bytes))
    return Z_NULL;
  return mvk::try_allocate(bytes);
}

void ZlibFree(voidpf, voidpf address) { mvk::deallocate(address); }

}  // namespace

ZlibOutcome ClassifyZlibResult(int result, bool encode) {
  switch (result) {
    case Z_OK:
      return ZlibOutcome::kGoOn;
    case Z_STREAM_END:
      return ZlibOutcome::kEnd;
    case Z_MEM_ERROR:
      throw std::bad_alloc();
    default:
      if (encode) throw mvk::unknown();
      return ZlibOutcome::kEnd;
  }
}

ZlibDataBlockStream::ZlibDataBlockStream(mvk::owned_data_block_stream source, bool encode)
    : filtered_data_block_stream(std::move(source)), encode_(encode) {
  zlib_.zalloc = ZlibAllocate;
  zlib_.zfree = ZlibFree;
  zlib_.opaque = Z_NULL;
  const int result = encode_
                         ? deflateInit_(&zlib_, Z_DEFAULT_COMPRESSION, ZLIB_VERSION,
                                        static_cast<int>(sizeof(z_stream)))
                         : inflateInit_(&zlib_, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  // Other failures do not throw here: filter then substitutes Z_STREAM_ERROR, which ends a decoder
  // at once and makes an encoder throw.
  initialised_ = result == Z_OK;
}

ZlibDataBlockStream::~ZlibDataBlockStream() {
  if (!initialised_) return;
  if (encode_)
    deflateEnd(&zlib_);
  else
    inflateEnd(&zlib_);
}

void ZlibDataBlockStream::rewind() {
  filtered_data_block_stream::rewind();
  if (!initialised_) return;
  // Resetting keeps zlib's allocations and settings, so no second init is needed.
  ClassifyZlibResult(encode_ ? deflateReset(&zlib_) : inflateReset(&zlib_), encode_);
}

std::uint64_t ZlibDataBlockStream::filter(std::uint8_t* destination, std::uint64_t capacity) {
  const auto room =
      static_cast<uInt>(std::min<std::uint64_t>(capacity, std::numeric_limits<uInt>::max()));
  zlib_.next_out = destination;
  zlib_.avail_out = room;
  // A piece may yield no output, such as the header's bytes alone, so the loop goes on until there
  // is some or the data end.
  do {
    bool finish = false;
    if (input_cursor_ == input_end_) {
      refill_input();
      // The source's end only tells the encoder to finish. end_ is set anew from zlib's result
      // below, since deflate may still hold output that needs further calls.
      finish = end_;
    }
    zlib_.next_in = const_cast<Bytef*>(input_cursor_);
    zlib_.avail_in = static_cast<uInt>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(input_end_ - input_cursor_), std::numeric_limits<uInt>::max()));
    const int result = !initialised_ ? Z_STREAM_ERROR
                       : encode_     ? deflate(&zlib_, finish ? Z_FINISH : Z_SYNC_FLUSH)
                                     : inflate(&zlib_, Z_SYNC_FLUSH);
    end_ = ClassifyZlibResult(result, encode_) == ZlibOutcome::kEnd;
    // Z_MEM_ERROR has already thrown above, so it is never noted as damage.
    if (!encode_ && result != Z_OK && result != Z_STREAM_END) NoteInflateDamage(result);
    // Input that zlib left unread waits here for the next pass; a full output buffer can stop it
    // midway.
    input_cursor_ = zlib_.next_in;
  } while (zlib_.avail_out == room && !end_);
  return room - zlib_.avail_out;
}

void ZlibDataBlockStream::NoteInflateDamage(int result) {
  switch (result) {
    case Z_BUF_ERROR:
      note_damage("Flate data cut short");
      break;
    case Z_NEED_DICT:
      note_damage("Flate data that need a preset dictionary");
      break;
    default:
      note_damage(std::string("Flate data damaged (") + (zlib_.msg ? zlib_.msg : "no message") +
                  ")");
  }
}

mvk::owned_data_block_stream MakeZlibDataBlockStream(mvk::owned_data_block_stream source,
                                                     bool encode) {
  return mvk::make_engine_unique<ZlibDataBlockStream>(std::move(source), encode);
}

}  // namespace morvane::data_io
