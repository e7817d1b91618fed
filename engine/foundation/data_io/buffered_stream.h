// morvane::data_io::BufferedStream: the byte reader of every parser. It
// presents blocks of any size (from a data store or a block stream) as one
// byte sequence addressed by an absolute 64-bit position. A request that fits
// in the block at hand is served in place; only a request that crosses a
// block border joins the bytes of consecutive blocks into a heap buffer
// ("joined mode"). It knows nothing of PDF syntax: the lexer's class table and
// a mask tell the class-driven operations which bytes end a run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/foundation/data_io/data_block.h"

namespace morvane::data_io {

// One signed entry per byte value; a byte is in a class when its entry AND
// the mask is not zero.
using CharClassTable = std::array<std::int8_t, 256>;

// The longest run PeekUntilClass joins across block borders. A token that is
// never closed (a string, name or hexadecimal run with no end) would
// otherwise be copied up to the end of the file; beyond this length the run
// is refused as corrupt. Legitimate tokens (signature contents, long
// JavaScript strings) stay far below it.
inline constexpr std::size_t kMaxJoinedRun = std::size_t{16} << 20;

class BufferedStream {
 public:
  explicit BufferedStream(std::uint64_t start);
  BufferedStream(const BufferedStream&) = delete;
  BufferedStream& operator=(const BufferedStream&) = delete;
  virtual ~BufferedStream();

  // True when a byte is available at the cursor. At the end of the data:
  // false, or mvk::corrupt_data when required.
  bool EnsureAvailable(bool required) {
    if (position_ < buffered_end_) return true;
    return EnsureAvailableSlow(required);
  }

  // Makes n bytes at the cursor contiguous when the data holds them. Writes
  // the cursor to out and answers how many contiguous bytes follow it: at
  // least n, fewer only at the end of the data, 0 when nothing is left. The
  // pointer stays valid until the next operation on the stream.
  std::size_t Peek(const std::uint8_t*& out, std::size_t n) {
    if (position_ < buffered_end_ && n <= buffered_end_ - position_) {
      out = Cursor();
      return static_cast<std::size_t>(buffered_end_ - position_);
    }
    return PeekSlow(out, n);
  }
  // Peek, with mvk::corrupt_data when fewer than n bytes remain.
  std::size_t PeekRequired(const std::uint8_t*& out, std::size_t n);

  // The contiguous run at the cursor up to the first byte at index `from` or
  // later whose class matches mask (or up to the end of the data). The first
  // `from` bytes are never tested. Does not move. A run that would need
  // joining beyond kMaxJoinedRun bytes throws mvk::corrupt_data.
  std::size_t PeekUntilClass(const std::uint8_t*& out, std::size_t from,
                             const CharClassTable& table, int mask);

  // Moves the cursor without checks; the next read catches up.
  void Advance(std::uint64_t n) { position_ += n; }
  void AdvanceOne() { ++position_; }

  // Advance while (or until) the byte at the cursor is in the class; both
  // stop silently at the end of the data.
  void SkipWhileClass(const CharClassTable& table, int mask);
  void SkipUntilClass(const CharClassTable& table, int mask);

  // Copies n bytes and moves past them; mvk::corrupt_data when the data ends
  // first. Never joins blocks.
  void Read(void* destination, std::size_t n);

  // Drops the joined buffer, the look-ahead block and the end-of-data flag:
  // the next read fetches a new block and counts it from the present
  // position. A data store is re-read at a position through Seek instead.
  void Reset();

  std::uint64_t Position() const { return position_; }

 protected:
  // Skips n bytes of the source without fetching them; answers how many it
  // skipped. Here none: the stream reads through the blocks instead.
  virtual std::uint64_t SkipAhead(std::uint64_t n);
  // The next block of the source; empty at the end of the data.
  virtual mvk::data_block FetchBlock() = 0;

  void SetPosition(std::uint64_t position) { position_ = position; }

 private:
  const std::uint8_t* Cursor() const { return end_ - (buffered_end_ - position_); }

  bool EnsureAvailableSlow(bool required);
  std::size_t PeekSlow(const std::uint8_t*& out, std::size_t n);

  // The look-ahead block when one is held, else a freshly fetched block,
  // becomes the current block.
  void TakeNextBlock();
  // Fetches the look-ahead block when none is held; answers whether it holds
  // data.
  bool FetchLookahead();
  // The byte just after the active buffer, or -1 at the end of the data.
  int FollowingByte();

  // Back to the current block from the consumed offset on.
  void LeaveJoined();
  // The bytes at the cursor, leaving joined mode first when they all lie in
  // the current block.
  std::size_t AvailableInPlace();
  // Enters joined mode, or restarts the joined buffer, with the `available`
  // bytes at the cursor at its start and room for at least `reserve` bytes.
  void StartJoined(std::size_t available, std::size_t reserve);
  // Grows the joined buffer (geometrically) to hold `needed` bytes, keeping
  // the first `keep`.
  void ReserveJoined(std::size_t needed, std::size_t keep);
  // Appends count bytes of the current block, from the consumed offset on,
  // to the `filled` bytes of the joined buffer.
  void AppendJoined(std::size_t filled, std::size_t count);

  std::shared_ptr<mvk::heap_data_block_owner> joined_;
  std::size_t consumed_ = 0;
  bool joined_mode_ = false;
  mvk::data_block current_;
  std::optional<mvk::data_block> lookahead_;
  std::uint64_t position_;
  std::uint64_t buffered_end_;
  // End of the active buffer (joined buffer or current block); the cursor is
  // derived from it, the position and the buffered end.
  const std::uint8_t* end_ = nullptr;
  bool end_of_data_ = false;
};

// Read with the destination first: the shape of a read callback.
void ReadBytes(void* destination, BufferedStream& stream, std::size_t n);

// Searches forward for the literal at no more than limit − L + 1 start
// offsets. On a match the cursor is left just after it. An empty literal
// matches at once.
bool FindStringForward(std::string_view literal, BufferedStream& stream, std::uint64_t limit);

class BufferedDataStore;

// Finds the last occurrence of the literal that ends at or before the
// cursor, searching back window by window (window must exceed the literal's
// length); on success the cursor is left just after it.
bool FindStringBackward(BufferedDataStore& stream, std::string_view literal, std::uint64_t window);

}  // namespace morvane::data_io
