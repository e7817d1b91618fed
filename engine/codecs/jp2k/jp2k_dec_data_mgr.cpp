/*
 * Feeds the parser from a stream through one buffer. The bytes from cursor to end are unread and
 * the stream stands at end, so the logical position is the stream's position less the unread
 * count. EnsureAvailable does the refilling; peeks see only buffered bytes, so the marker tests
 * call it first. A short read sets exhausted, which stops further reads until a repositioning Seek
 * clears it. A refill may move the unread bytes, so pointers into the buffer do not survive it.
 */
#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"

#include <algorithm>

#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_memory.h"
#include "engine/codecs/jp2k/jp2k_tile_part_index.h"

namespace {

constexpr int kNothingRead = 3;
constexpr int kAboveLimit = 5;

}  // namespace

int JP2KDecDataMgr::Init(std::int32_t initialSize, std::int32_t maxSize, JP2KStream* s) {
  limit = maxSize;
  stream = s;
  bufferSize = std::min(initialSize, maxSize);
  detached = true;
  exhausted = false;
  randomAccess = s && s->IsSeekable();
  // Asking for one byte fills the whole first buffer, because a refill reads up to bufferSize.
  EnsureAvailable(1);
  return Available() > 0 ? 0 : kNothingRead;
}

void JP2KDecDataMgr::DropBuffer() {
  JP2KFree(start);
  start = cursor = end = nullptr;
  capacity = 0;
  detached = true;
}

void JP2KDecDataMgr::Destroy() {
  DropBuffer();
  bufferSize = 0;
  if (tilePartIndex) {
    JP2KTilePartIndexFree(tilePartIndex);
    JP2KDelete(tilePartIndex);
    tilePartIndex = nullptr;
  }
}

// Returns 0 when n bytes are buffered, 5 when n exceeds the limit and -1 when the data end first;
// the bytes that were found then stay readable.
int JP2KDecDataMgr::EnsureAvailable(std::int64_t n) {
  if (n < 0) JP2K_THROW(kJP2KOutOfMemory);
  if (n > limit) return kAboveLimit;
  const std::int64_t held = Available();
  if (held >= n) return 0;
  if (exhausted || !stream) {
    exhausted = true;
    return -1;
  }
  // Keep the unread bytes, make room for at least n and read as much as fits.
  const std::int64_t want = std::min<std::int64_t>(std::max<std::int64_t>(n, bufferSize), limit);
  // With 3 bytes held, n = 10 and bufferSize = 4096, a new block of 4096 takes the 3 and the
  // stream is asked for 4093. The copy must precede the free, as the unread bytes live in the old
  // block.
  if (capacity < want) {
    auto* fresh = static_cast<unsigned char*>(JP2KMalloc(want));
    JP2KMemcpy(fresh, cursor, held);
    JP2KFree(start);
    start = fresh;
    capacity = static_cast<std::int32_t>(want);
  } else if (cursor != start) {
    JP2KMemcpy(start, cursor, held);
  }
  cursor = start;
  end = start + held;
  detached = false;
  const std::int64_t asked = capacity - held;
  std::int64_t got = stream->Read(end, asked);
  if (got < 0) got = 0;
  end += got;
  bytesRead = 0;
  // Any shortfall is taken as the end of the data, not as a reason to try again.
  if (got < asked) exhausted = true;
  return Available() >= n ? 0 : -1;
}

std::int64_t JP2KDecDataMgr::Position() const {
  return (stream ? stream->Position() : 0) - Available();
}

// A whence of 0 is relative to the logical position, any other value absolute. Only the sign of
// the result is meaningful to callers: success gives an offset within the buffer or 0, not a
// stream position.
std::int64_t JP2KDecDataMgr::Seek(int whence, std::int64_t offset) {
  const std::int64_t here = Position();
  std::int64_t target;
  if (whence == 0) {
    if (__builtin_add_overflow(here, offset, &target)) return kJP2KSeekInvalidPosition;
  } else {
    target = offset;
  }
  if (target < 0) return kJP2KSeekInvalidPosition;
  const std::int64_t bufferStart = here - (cursor - start);
  const std::int64_t bufferEnd = here + Available();
  if (start && target >= bufferStart && target <= bufferEnd) {
    cursor = start + (target - bufferStart);
    return cursor - start;
  }
  if (!stream) return kJP2KSeekInvalidPosition;
  if (stream->IsSeekable()) {
    DropBuffer();
    std::int64_t result = stream->Seek(kJP2KSeekStart, target);
    if (result < 0) return result;
  } else {
    // Forward only: read over what lies between the buffer's end and the target.
    if (target < here) return kJP2KSeekNotSeekable;
    // The stream is already past the unread bytes: at position 100 with 20 unread, a target of 150
    // leaves a gap of 30.
    const std::int64_t gap = target - bufferEnd;
    DropBuffer();
    const std::int64_t before = stream->Position();
    if (stream->Seek(kJP2KSeekCurrent, gap) - before < gap) {
      exhausted = true;
      return 0;
    }
  }
  exhausted = false;
  EnsureAvailable(bufferSize);
  return 0;
}

bool JP2KDecDataMgr::Skip(std::int64_t count) {
  if (count <= Available()) {
    cursor += count;
    return true;
  }
  const std::int64_t target = Position() + count;
  if (Seek(0, count) < 0) return false;
  // Seek returns 0 even when a forward-only stream ended before the target, so the position has to
  // be compared.
  return Position() == target;
}

unsigned char JP2KDecDataMgr::ReadByte(bool* error) {
  if (cursor >= end && EnsureAvailable(1) != 0) {
    if (error) *error = true;
    bitByte = 0xFF;
    return 0xFF;
  }
  bitByte = *cursor++;
  ++bytesRead;
  return bitByte;
}

int JP2KDecDataMgr::ReadBit(bool* error) {
  if (bitPos >= 8) {
    // Saved because ReadByte overwrites bitByte. A byte after 0xFF has a stuffed top bit, so
    // reading starts at its second bit and it yields 7 bits.
    const unsigned char previous = bitByte;
    ReadByte(error);
    bitPos = previous == 0xFF ? 1 : 0;
  }
  return (bitByte >> (7 - bitPos++)) & 1;
}

void JP2KDecDataMgr::AlignToByte() {
  // When the last byte used up was 0xFF, the stuffed byte after it is consumed as well. Clearing
  // bitByte keeps the next ReadBit from skipping a bit again.
  if (bitPos >= 8 && bitByte == 0xFF) {
    ReadByte(nullptr);
    bitByte = 0;
  }
  bitPos = 8;
}

// Missing bytes read as 0xFF with no error: asking for two with only 0x01 left gives 0x01FF. A
// count outside 1 to 4 consumes nothing.
std::uint32_t JP2KDecDataMgr::ReadBigEndian(int count) {
  if (count < 1 || count > 4) return 0;
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | ReadByte(nullptr);
  return value;
}

unsigned char JP2KDecDataMgr::PeekByte(std::int64_t offset) const {
  return PeekByteChecked(offset, nullptr);
}

// Never refills, so an offset past the buffered bytes is an error even if the stream has more.
unsigned char JP2KDecDataMgr::PeekByteChecked(std::int64_t offset, bool* error) const {
  if (offset < 0 || offset >= Available()) {
    if (error) *error = true;
    return 0xFF;
  }
  return cursor[offset];
}

std::int64_t JP2KDecDataMgr::ReadBlock(void* destination, std::int64_t count) {
  if (count < 0) JP2K_THROW(kJP2KOutOfMemory);
  auto* out = static_cast<unsigned char*>(destination);
  const std::int64_t held = std::min(count, Available());
  JP2KMemcpy(out, cursor, held);
  cursor += held;
  std::int64_t delivered = held;
  // Bypassing the buffer lets a block be larger than the limit.
  if (delivered < count && !exhausted && stream) {
    // The stream stands at the buffer's end: read the rest straight through.
    std::int64_t got = stream->Read(out + delivered, count - delivered);
    if (got < 0) got = 0;
    delivered += got;
    if (delivered < count) exhausted = true;
  }
  return delivered;
}

bool JP2KDecDataMgr::SeekToTilePart(std::int32_t tile, std::int32_t tilePart) {
  if (!tilePartIndex) {
    if (!randomAccess || !stream || !stream->IsSeekable()) return false;
    auto* index = JP2KNew<JP2KTilePartIndex>();
    // Stored before the build so that Destroy frees the index even when the build fails.
    tilePartIndex = index;
    if (JP2KTilePartIndexBuild(index, tilesAcross * tilesDown, this, nullptr) != 0) return false;
  }
  std::int32_t length;
  std::int64_t offset;
  if (JP2KTilePartIndexFind(tilePartIndex, tile, tilePart, &length, &offset) != 0) return false;
  if (Seek(1, offset) < 0) return false;
  // Capped because EnsureAvailable refuses a request above the limit without reading anything.
  EnsureAvailable(length > 0 ? std::min(length, limit) : std::min(bufferSize, limit));
  return true;
}

// A lone trailing byte counts as the end here, whereas AtSot answers false for it.
bool JP2KDecDataMgr::AtEndSotOrEoc() {
  if (AtEnd() || EnsureAvailable(2) != 0) return true;
  const unsigned char a = PeekByte(0), b = PeekByte(1);
  return a == 0xFF && (b == 0xD9 || b == 0x90);
}

bool JP2KDecDataMgr::AtEoc() {
  if (AtEnd() || EnsureAvailable(2) != 0) return true;
  return PeekByte(0) == 0xFF && PeekByte(1) == 0xD9;
}

bool JP2KDecDataMgr::AtSot() {
  return EnsureAvailable(2) == 0 && PeekByte(0) == 0xFF && PeekByte(1) == 0x90;
}

bool JP2KDecDataMgr::SkipSop() {
  // Six bytes are the marker, its length field and a packet number, which is passed over without
  // being compared.
  if (EnsureAvailable(6) != 0 || PeekByte(0) != 0xFF || PeekByte(1) != 0x91) return false;
  cursor += 6;
  return true;
}

bool JP2KDecDataMgr::SkipEph() {
  if (EnsureAvailable(2) != 0 || PeekByte(0) != 0xFF || PeekByte(1) != 0x92) return false;
  cursor += 2;
  return true;
}

// The cursor must stand on the SOT marker, from which the offsets of all three SOT readers count.
// They consume nothing and give -1 when the 12-byte segment is incomplete.
std::int32_t JP2KDecDataMgr::SotTileIndex() {
  if (EnsureAvailable(12) != 0) return -1;
  return (PeekByte(4) << 8) | PeekByte(5);
}

std::int32_t JP2KDecDataMgr::SotTilePart() {
  if (EnsureAvailable(12) != 0) return -1;
  return PeekByte(10);
}

std::int64_t JP2KDecDataMgr::SotLength() {
  if (EnsureAvailable(12) != 0) return -1;
  // Widened first because a top byte of 0x80 or more, shifted by 24, does not fit a signed 32-bit
  // int. Bytes 00 00 01 2C give 300.
  return (std::int64_t{PeekByte(6)} << 24) | (PeekByte(7) << 16) | (PeekByte(8) << 8) | PeekByte(9);
}

bool JP2KDecDataMgr::FindNextSot() {
  EnsureAvailable(bufferSize);
  for (;;) {
    // Needing two bytes at each step keeps a marker split between refills whole. On false the
    // cursor is left on the EOC marker or at the end of the data.
    if (EnsureAvailable(2) != 0) {
      cursor = end;
      return false;
    }
    if (cursor[0] == 0xFF) {
      if (cursor[1] == 0x90) return true;
      if (cursor[1] == 0xD9) return false;
    }
    ++cursor;
  }
}
