/*
 * Looks up a CMap's compact data by collection and name, and expands such data into CMap text one
 * block at a time. next_block() fills a buffer through DecodeUnit until too little room is left;
 * DecodeUnit handles one opcode, or hands over to DecodeMappingLine while a mapping block still
 * has lines. The bit reader and the line state are members, so a text block may end between two
 * mapping lines and the next call carries on from there.
 */
#include "engine/fonts/predefined_cmaps.h"

#include <cstring>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/unowned_memory_data_store.h"

namespace morvane::pdf::cmap {

namespace {

// kPredefinedCMapTable: the compact data the build generates from
// poppler-data, one row per CMap name.
#include "engine/fonts/generated/predefined_cmap_data.inc"

// Room a unit may need: a literal of 255 bytes, a mapping line with a
// 31-byte destination.
constexpr std::size_t kLongestUnitText = 271;
constexpr std::size_t kCMapTextBlockSize = 8192;

constexpr char kCMapHexDigits[] = "0123456789abcdef";

// Writes exactly two digits per byte, high digit first, so leading zeros stay and bits above the
// byte count are dropped: 0x20 in 2 bytes gives <0020>. A count of 0 gives <>.
void AppendCMapHex(std::uint8_t*& out, std::uint32_t value, std::uint32_t bytes) {
  *out++ = '<';
  for (int shift = static_cast<int>(bytes) * 8 - 4; shift >= 0; shift -= 4)
    *out++ = static_cast<std::uint8_t>(kCMapHexDigits[(value >> shift) & 0xF]);
  *out++ = '>';
}

void AppendCMapDecimal(std::uint8_t*& out, std::int32_t value) {
  char digits[12];
  // Widened to 64 bits so that negating the lowest 32-bit value does not overflow.
  std::int64_t v = value;
  if (v < 0) {
    *out++ = '-';
    v = -v;
  }
  int n = 0;
  // Runs at least once, so 0 still gets a digit. Digits come out lowest first and are written back
  // in reverse.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) *out++ = static_cast<std::uint8_t>(digits[--n]);
}

}  // namespace

std::span<const PredefinedCMap> PredefinedCMaps() { return kPredefinedCMapTable; }

PredefinedCMapData FindPredefinedCMapData(std::int32_t collection, std::string_view name) {
  if (collection < 0 || collection > 4) return {};
  // The table lists Japan1, GB1, CNS1 and Korea1 in order, so a search of
  // every collection finds them in that order.
  for (const PredefinedCMap& cmap : kPredefinedCMapTable)
    if ((collection == 0 || cmap.collection == collection) && cmap.name == name) return cmap.data;
  return {};
}

PredefinedCMapData FindJapan1CMapData(std::string_view name) {
  return FindPredefinedCMapData(1, name);
}
PredefinedCMapData FindGB1CMapData(std::string_view name) { return FindPredefinedCMapData(2, name); }
PredefinedCMapData FindCNS1CMapData(std::string_view name) {
  return FindPredefinedCMapData(3, name);
}
PredefinedCMapData FindKorea1CMapData(std::string_view name) {
  return FindPredefinedCMapData(4, name);
}

// buffered_ is built on store_, and bits_ on *buffered_, so the members must stay declared in that
// order. Null data counts as length 0, whatever length says.
CMapDecompressedDataBlockStream::CMapDecompressedDataBlockStream(const std::uint8_t* data,
                                                                 std::uint64_t length)
    : store_(std::make_shared<mvk::unowned_memory_data_store>(data, data ? length : 0)),
      buffered_(mvk::make_engine_unique<data_io::BufferedDataStore>(store_, 0)),
      bits_(*buffered_) {}

CMapDecompressedDataBlockStream::~CMapDecompressedDataBlockStream() = default;

void CMapDecompressedDataBlockStream::rewind() { throw mvk::unimplemented(); }

mvk::data_block CMapDecompressedDataBlockStream::next_block() {
  // An earlier call met the end opcode and may still have returned text, so at_end_ turns true
  // only here, together with the empty block.
  if (finished_) {
    at_end_ = true;
    return {};
  }
  auto block = mvk::make_heap_data_block(kCMapTextBlockSize);
  std::uint8_t* const start = block->data();
  std::uint8_t* out = start;
  // A unit is started only at offset 7921 or below (8192 - 271), because DecodeUnit and its
  // helpers write without checking the room left.
  while (static_cast<std::size_t>(out - start) + kLongestUnitText <= kCMapTextBlockSize) {
    if (!DecodeUnit(out)) {
      finished_ = true;
      break;
    }
  }
  // Reached when the end opcode comes before any text of this block, so no empty block is returned
  // with at_end_ still false.
  if (out == start) {
    at_end_ = true;
    return {};
  }
  return {start, static_cast<std::uint64_t>(out - start), std::move(block)};
}

bool CMapDecompressedDataBlockStream::DecodeUnit(std::uint8_t*& out) {
  // Mapping lines carry no opcode of their own, so pending ones must be consumed before the next
  // two bits are taken as an opcode.
  if (lines_left_ > 0) {
    DecodeMappingLine(out);
    return true;
  }
  switch (bits_.ReadBits(2)) {
    case kCMapEndOpcode:
      return false;
    case kCMapLiteralOpcode: {
      const std::uint32_t count = bits_.ReadBits(8);
      for (std::uint32_t i = 0; i < count; ++i) *out++ = static_cast<std::uint8_t>(bits_.ReadBits(8));
      return true;
    }
    case kCMapKeywordOpcode: {
      const std::uint32_t index = bits_.ReadBits(6);
      const std::string_view keyword = kCMapKeywords[index];
      *out++ = ' ';
      std::memcpy(out, keyword.data(), keyword.size());
      out += keyword.size();
      // Indexes 0 to 3 are the begin keywords and get one line feed, 4 to 7 the end keywords and
      // get two; the order of kCMapKeywords matters here.
      if (index < 8) *out++ = '\n';
      if (index >= 4 && index < 8) *out++ = '\n';
      return true;
    }
    default:  // kCMapMappingOpcode
      hex_destination_ = bits_.ReadBits(1) != 0;
      range_ = bits_.ReadBits(1) != 0;
      lines_left_ = bits_.ReadBits(8);
      // Line state does not carry over between blocks: the first line has to set the byte counts
      // and widths it needs. A line count of 0 writes nothing, and the next unit follows.
      code_ = 0;
      code_bytes_ = 0;
      code_delta_width_ = 0;
      range_width_ = 0;
      destination_ = 0;
      destination_bytes_ = 0;
      destination_delta_width_ = 0;
      return true;
  }
}

void CMapDecompressedDataBlockStream::DecodeMappingLine(std::uint8_t*& out) {
  --lines_left_;
  if (bits_.ReadBits(1)) {
    for (;;) {
      const std::uint32_t target = bits_.ReadBits(2);
      if (target == kEndOfChanges) break;
      const std::uint32_t op = bits_.ReadBits(3);
      // Chosen for every operation but used only by 2 and up. Operation 0 clears the code whatever
      // the target is.
      std::uint32_t& width = target == kCodeTarget   ? code_delta_width_
                             : target == kDestTarget ? destination_delta_width_
                                                     : range_width_;
      if (op == 0) {
        code_ = 0;
      } else if (op == 1) {
        const std::uint32_t v = bits_.ReadBits(2);
        if (target == kCodeTarget)
          code_bytes_ = v + 1;
        else
          destination_bytes_ = v == 3 ? bits_.ReadBits(5) : (1u << v);
      } else if (op == 2) {
        width = 0;
      } else {
        // Steps add up: from width 0, operations 5 and 3 give 4 + 1 = 5 bits.
        width = std::min<std::uint32_t>(32, width + (1u << (op - 3)));
      }
    }
  }
  // code_ already stands one past the previous line's last code, so adjacent lines need a delta of
  // 0, which a width of 0 encodes in no bits.
  code_ += bits_.ReadBits(code_delta_width_);
  std::uint8_t literal[31];
  // Destinations of 5 to 31 bytes do not fit the 32-bit destination_, so they are stored whole
  // instead of as a delta.
  if (destination_bytes_ >= 5) {
    for (std::uint32_t i = 0; i < destination_bytes_; ++i)
      literal[i] = static_cast<std::uint8_t>(bits_.ReadBits(8));
  } else {
    const std::uint32_t delta = bits_.ReadBits(destination_delta_width_);
    destination_ = bits_.ReadBits(1) ? destination_ - delta : destination_ + delta;
  }
  const std::uint32_t range = range_ ? bits_.ReadBits(range_width_) : 0;

  // The hexadecimal forms keep the low bytes the byte counts give.
  AppendCMapHex(out, code_, code_bytes_);
  if (range_) {
    // A range is stored as its length less one. With code 0x20 and range 0x5E the line ends at
    // 0x7E, and the next delta counts from 0x7F.
    code_ += range;
    AppendCMapHex(out, code_, code_bytes_);
    *out++ = '\n';
  }
  if (destination_bytes_ >= 5) {
    *out++ = '<';
    for (std::uint32_t i = 0; i < destination_bytes_; ++i) {
      *out++ = static_cast<std::uint8_t>(kCMapHexDigits[literal[i] >> 4]);
      *out++ = static_cast<std::uint8_t>(kCMapHexDigits[literal[i] & 0xF]);
    }
    *out++ = '>';
  } else if (hex_destination_) {
    AppendCMapHex(out, destination_, destination_bytes_);
  } else {
    AppendCMapDecimal(out, static_cast<std::int32_t>(destination_));
  }
  *out++ = '\n';
  code_ += 1;
  // Moves to the destination of the range's last code, so a continuing line has delta 1:
  // destination 1 with range 94 leaves 95, and the next starts at 96.
  destination_ += range;
}

}  // namespace morvane::pdf::cmap
