#include "engine/foundation/data_io/buffered_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/buffered_data_store.h"

namespace morvane::data_io {
namespace {

// A join that must copy more than this is not reserved in one go: the buffer
// grows with the bytes that really arrive, so a large request near the end of
// the data does not allocate what will never be filled.
constexpr std::size_t kFirstJoinedReserve = std::size_t{64} << 10;

bool InClass(const CharClassTable& table, int mask, std::uint8_t byte) {
  return (table[byte] & mask) != 0;
}

}  // namespace

BufferedStream::BufferedStream(std::uint64_t start) : position_(start), buffered_end_(start) {}

BufferedStream::~BufferedStream() {
  lookahead_.reset();
  current_ = {};
  joined_.reset();
}

std::uint64_t BufferedStream::SkipAhead(std::uint64_t) { return 0; }

void BufferedStream::TakeNextBlock() {
  if (lookahead_) {
    current_ = std::move(*lookahead_);
    lookahead_.reset();
  } else {
    current_ = FetchBlock();
  }
}

bool BufferedStream::FetchLookahead() {
  if (!lookahead_) lookahead_ = FetchBlock();
  return !lookahead_->empty();
}

int BufferedStream::FollowingByte() {
  if (joined_mode_ && consumed_ < current_.length) return current_.data[consumed_];
  if (!FetchLookahead()) return -1;
  return lookahead_->data[0];
}

bool BufferedStream::EnsureAvailableSlow(bool required) {
  while (!end_of_data_ && position_ >= buffered_end_) {
    if (joined_mode_) {
      // The joined bytes are used up: carry on in the current block where
      // the join stopped copying (an empty one: the join met the end).
      LeaveJoined();
      if (current_.empty()) end_of_data_ = true;
      continue;
    }
    if (!lookahead_ && position_ > buffered_end_)
      buffered_end_ += SkipAhead(position_ - buffered_end_);
    TakeNextBlock();
    end_ = current_.data + current_.length;
    buffered_end_ += current_.length;
    if (current_.empty()) end_of_data_ = true;
  }
  if (!end_of_data_) return true;
  if (required) throw mvk::corrupt_data();
  return false;
}

void BufferedStream::LeaveJoined() {
  end_ = current_.data + current_.length;
  buffered_end_ += current_.length - consumed_;
  joined_mode_ = false;
  joined_.reset();
}

std::size_t BufferedStream::AvailableInPlace() {
  // Once the unread joined bytes all came from the current block, they are
  // read there: a run of small peeks across a border stops copying as soon
  // as it has passed the border.
  if (joined_mode_ && buffered_end_ - position_ <= consumed_) LeaveJoined();
  return static_cast<std::size_t>(buffered_end_ - position_);
}

void BufferedStream::ReserveJoined(std::size_t needed, std::size_t keep) {
  const std::size_t capacity = joined_ ? joined_->size() : 0;
  if (needed <= capacity) return;
  const std::size_t grown = std::max(needed, capacity * 2);
  auto fresh = mvk::make_heap_data_block(grown);
  if (keep != 0) std::memcpy(fresh->data(), joined_->data(), keep);
  joined_ = std::move(fresh);
  end_ = joined_->data() + keep;
}

void BufferedStream::StartJoined(std::size_t available, std::size_t reserve) {
  const std::uint8_t* cursor = Cursor();
  if (joined_mode_) {
    // Keep the unread tail of the joined buffer and refill behind it.
    std::memmove(joined_->data(), cursor, available);
    end_ = joined_->data() + available;
    ReserveJoined(std::max(reserve, available), available);
    return;
  }
  // The look-ahead block is held, so taking it below cannot fail after the
  // buffer is made.
  auto fresh = mvk::make_heap_data_block(std::max(reserve, available));
  std::memcpy(fresh->data(), cursor, available);
  joined_ = std::move(fresh);
  end_ = joined_->data() + available;
  TakeNextBlock();
  consumed_ = 0;
  joined_mode_ = true;
}

void BufferedStream::AppendJoined(std::size_t filled, std::size_t count) {
  ReserveJoined(filled + count, filled);
  std::memcpy(joined_->data() + filled, current_.data + consumed_, count);
  consumed_ += count;
  buffered_end_ += count;
  end_ = joined_->data() + filled + count;
}

std::size_t BufferedStream::PeekSlow(const std::uint8_t*& out, std::size_t n) {
  if (!EnsureAvailable(false)) return 0;
  const std::size_t available = AvailableInPlace();
  if (n <= available) {
    out = Cursor();
    return available;
  }
  if (!joined_mode_ && !FetchLookahead()) {
    out = Cursor();
    return available;
  }
  StartJoined(available, std::min(n, kFirstJoinedReserve));
  std::size_t filled = available;
  while (filled < n) {
    if (consumed_ == current_.length) {
      TakeNextBlock();
      consumed_ = 0;
      if (current_.empty()) break;
    }
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(n - filled, current_.length - consumed_));
    AppendJoined(filled, count);
    filled += count;
  }
  out = joined_->data();
  return filled;
}

std::size_t BufferedStream::PeekRequired(const std::uint8_t*& out, std::size_t n) {
  const std::size_t count = Peek(out, n);
  if (count < n) throw mvk::corrupt_data();
  return count;
}

std::size_t BufferedStream::PeekUntilClass(const std::uint8_t*& out, std::size_t from,
                                           const CharClassTable& table, int mask) {
  if (!EnsureAvailable(false)) return 0;
  const std::size_t available = AvailableInPlace();
  const std::uint8_t* cursor = Cursor();
  for (std::size_t k = std::min(from, available); k < available; ++k) {
    if (InClass(table, mask, cursor[k])) {
      out = cursor;
      return k;
    }
  }
  if (from <= available) {
    // The run reaches the end of the buffer; it ends there when the data
    // does, or when the next byte is in the class: no join needed.
    const int next = FollowingByte();
    if (next < 0 || InClass(table, mask, static_cast<std::uint8_t>(next))) {
      out = cursor;
      return available;
    }
  } else if (!joined_mode_ && !FetchLookahead()) {
    out = cursor;
    return available;
  }

  StartJoined(available, available);
  std::size_t length = available;
  for (;;) {
    if (consumed_ == current_.length) {
      TakeNextBlock();
      consumed_ = 0;
      if (current_.empty()) break;
    }
    const std::uint8_t* segment = current_.data + consumed_;
    const auto segment_length = static_cast<std::size_t>(current_.length - consumed_);
    std::size_t k = length < from ? std::min(from - length, segment_length) : 0;
    while (k < segment_length && !InClass(table, mask, segment[k])) ++k;
    const bool hit = k < segment_length;
    if (length + k > kMaxJoinedRun) throw mvk::corrupt_data();
    AppendJoined(length, k);
    length += k;
    if (hit) break;
  }
  out = joined_->data();
  return length;
}

void BufferedStream::SkipWhileClass(const CharClassTable& table, int mask) {
  while (EnsureAvailable(false)) {
    const std::uint8_t* p = Cursor();
    const std::uint8_t* start = p;
    while (p < end_ && InClass(table, mask, *p)) ++p;
    position_ += static_cast<std::uint64_t>(p - start);
    if (p < end_) return;
  }
}

void BufferedStream::SkipUntilClass(const CharClassTable& table, int mask) {
  while (EnsureAvailable(false)) {
    const std::uint8_t* p = Cursor();
    const std::uint8_t* start = p;
    while (p < end_ && !InClass(table, mask, *p)) ++p;
    position_ += static_cast<std::uint64_t>(p - start);
    if (p < end_) return;
  }
}

void BufferedStream::Read(void* destination, std::size_t n) {
  auto* out = static_cast<std::uint8_t*>(destination);
  while (n != 0) {
    EnsureAvailable(true);
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, buffered_end_ - position_));
    std::memcpy(out, Cursor(), count);
    out += count;
    n -= count;
    position_ += count;
  }
}

void BufferedStream::Reset() {
  joined_.reset();
  joined_mode_ = false;
  lookahead_.reset();
  end_of_data_ = false;
  end_ = nullptr;
  buffered_end_ = position_;
}

void ReadBytes(void* destination, BufferedStream& stream, std::size_t n) {
  stream.Read(destination, n);
}

bool FindStringForward(std::string_view literal, BufferedStream& stream, std::uint64_t limit) {
  const std::size_t length = literal.size();
  if (length == 0) return true;
  const auto first = static_cast<unsigned char>(literal[0]);
  while (limit >= length) {
    const std::uint8_t* p;
    const std::size_t available = stream.Peek(p, length);
    if (available < length) return false;
    // Every start offset whose match lies inside the bytes at hand is tried
    // here; the next Peek joins across the border for the rest.
    const std::uint64_t offsets = std::min<std::uint64_t>(available - length, limit - length) + 1;
    for (std::uint64_t i = 0; i < offsets; ++i) {
      const void* hit = std::memchr(p + i, first, static_cast<std::size_t>(offsets - i));
      if (!hit) break;
      i = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - p);
      if (std::memcmp(p + i, literal.data(), length) == 0) {
        stream.Advance(i + length);
        return true;
      }
    }
    stream.Advance(offsets);
    limit -= offsets;
  }
  return false;
}

bool FindStringBackward(BufferedDataStore& stream, std::string_view literal, std::uint64_t window) {
  const std::size_t length = literal.size();
  if (length == 0) return true;
  if (window <= length) return false;
  const std::uint64_t step = window - length;
  const std::uint64_t position = stream.Position();
  std::uint64_t base = position > window ? position - window : 0;
  for (;;) {
    stream.Seek(base);
    if (FindStringForward(literal, stream, window)) break;
    if (base == 0) return false;
    base -= std::min(base, step);
  }
  // The window holds a match; take the last one in it.
  std::uint64_t after_last = stream.Position();
  while (FindStringForward(literal, stream, base + window - stream.Position()))
    after_last = stream.Position();
  stream.Seek(after_last);
  return true;
}

}  // namespace morvane::data_io
