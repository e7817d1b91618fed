// The decoder's single reader of the client stream: a sliding buffer that
// serves bytes, big-endian integers and packet-header bits, peeks ahead for
// markers, copies code-block data out, seeks, remembers positions for the box
// and header readers and, on a seekable stream, finds tile-parts through the
// tile-part index. Every byte of the codestream is read through here, and no
// read ever leaves the buffered data: past the end the reader answers 0xFF.
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_stream.h"

struct JP2KTilePartIndex;

// Reader over the bytes of one code-block (tier-1).
struct JP2KCodeBlockReader {
  const unsigned char* position = nullptr;
  const unsigned char* end = nullptr;
  std::int32_t bytesRead = 0;
  unsigned char lastByte = 0;
  std::int32_t rawBitPos = 0;
};

struct JP2KDecDataMgr {
  std::int32_t limit = 0;       // largest buffer the manager may hold
  std::int32_t bufferSize = 0;  // bytes a refill asks for
  bool detached = true;         // no buffer is held
  bool exhausted = true;        // the stream has delivered all it has
  unsigned char* start = nullptr;
  unsigned char* cursor = nullptr;
  unsigned char* end = nullptr;
  std::int32_t capacity = 0;  // bytes allocated at start
  unsigned char bitByte = 0;
  std::int32_t bitPos = 8;
  std::int32_t bytesRead = 0;
  JP2KStream* stream = nullptr;
  JP2KTilePartIndex* tilePartIndex = nullptr;
  std::int32_t tilesAcross = 0, tilesDown = 0;
  bool randomAccess = false;
  std::int64_t markA = 0, markB = 0;

  // Sets the limit and fills min(initialSize, limit) bytes; 3 when nothing
  // could be read, else 0.
  int Init(std::int32_t initialSize, std::int32_t maxSize, JP2KStream* s);
  // Frees the buffer and the tile-part index.
  void Destroy();

  // Makes n bytes available at the cursor: 0; 5 when n is above the limit;
  // -1 when the data ends first. A negative n throws code 8.
  int EnsureAvailable(std::int64_t n);
  std::int64_t Available() const { return end - cursor; }
  // The logical position of the cursor in the stream.
  std::int64_t Position() const;
  // whence 0 relative to the logical position, 1 absolute. The new offset in
  // the buffer, 0 after a refill, or a negative failure.
  std::int64_t Seek(int whence, std::int64_t offset);
  bool AtEnd() const { return exhausted && cursor >= end; }

  unsigned char ReadByte(bool* error);
  int ReadBit(bool* error);
  void AlignToByte();
  // count 1 to 4 bytes, most significant first; past the end 0xFF bytes.
  std::uint32_t ReadBigEndian(int count);
  // The byte at cursor + offset, 0xFF when it is not buffered.
  unsigned char PeekByte(std::int64_t offset) const;
  unsigned char PeekByteChecked(std::int64_t offset, bool* error) const;
  // Copies count bytes out; the number delivered.
  std::int64_t ReadBlock(void* destination, std::int64_t count);
  // Drops count bytes (seeking over them when the stream allows); false when
  // the data ended first.
  bool Skip(std::int64_t count);

  void MarkPositionA() { markA = Position(); }
  void MarkPositionB() { markB = Position(); }
  std::int64_t SeekToMarkA() { return Seek(1, markA); }

  void SetTileGrid(std::int32_t across, std::int32_t down) {
    tilesAcross = across;
    tilesDown = down;
  }
  void SetTilePartIndex(JP2KTilePartIndex* index) { tilePartIndex = index; }
  JP2KTilePartIndex* GetTilePartIndex() const { return tilePartIndex; }
  // True when the cursor now stands on that tile-part's SOT.
  bool SeekToTilePart(std::int32_t tile, std::int32_t tilePart);

  // Marker probes at the cursor; they consume nothing unless stated.
  bool AtEndSotOrEoc();
  bool AtEoc();
  bool AtSot();
  bool SkipSop();  // consumes a whole SOP segment when one stands here
  bool SkipEph();  // consumes an EPH marker when one stands here
  // Isot, TPsot and Psot of the SOT segment at the cursor; -1 when it is not all there.
  std::int32_t SotTileIndex();
  std::int32_t SotTilePart();
  std::int64_t SotLength();
  // Moves forward to the next FF 90 (true) or to EOC or the end (false).
  bool FindNextSot();

 private:
  void DropBuffer();
};
