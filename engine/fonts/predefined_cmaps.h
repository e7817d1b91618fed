// The predefined CMaps of the four standard CJK character collections
// (Japan1, GB1, CNS1, Korea1), carried in a compact bit-coded form that the
// build makes from Debian's poppler-data (tools/cmap_encoder_main.cpp), found
// by name and expanded back into CMap text on demand for the CMap parser.
//
// The compact form is a bit stream, most significant bit first, of units
// that each start with a 2-bit opcode: 0 the end; 1 a literal (8-bit count,
// then the bytes); 2 a keyword (6-bit index into kCMapKeywords, written with
// a space before it and line feeds after the begin and end keywords of
// mapping blocks); 3 a block of mapping lines (hexadecimal-destination flag,
// range flag, 8-bit line count), each line delta-coded against the one
// before it. The encoder and the decoder share the format through this
// header.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/data_io/bit_reader.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/data_block_stream.h"

namespace morvane::pdf::cmap {

// The keyword table of opcode 2.
inline constexpr std::array<std::string_view, 64> kCMapKeywords = {
    "beginbfchar", "beginbfrange", "begincidchar", "begincidrange", "endbfchar", "endbfrange",
    "endcidchar", "endcidrange", "begin", "begincmap", "begincodespacerange", "beginnotdefrange",
    "currentdict", "def", "defineresource", "dict", "dup", "end", "endcmap",
    "endcodespacerange", "endnotdefrange", "findresource", "pop", "usecmap", "1.000", "1.001",
    "9.001", "10.001", "11.001", "12.000", "12.001", "CMapName", "(Adobe)", "(CNS1)", "(GB1)",
    "(Japan1)", "(Japan2)", "(Korea1)", "/CIDCount", "/CIDInit", "/CIDSystemInfo", "/CMap",
    "/CMapName", "/CMapVersion", "/CMapType", "/Ordering", "/ProcSet", "/Registry",
    "/Supplement", "/UIDOffset", "/WMode", "/XUID", "TBDd", "TBDc", "TBDb", "TBDa", "TBD9",
    "TBD8", "TBD7", "TBD6", "TBD5", "TBD4", "TBD3", "TBD2"};

// Opcodes of the compact form.
enum CMapOpcode : std::uint32_t {
  kCMapEndOpcode = 0,
  kCMapLiteralOpcode = 1,
  kCMapKeywordOpcode = 2,
  kCMapMappingOpcode = 3,
};

// Parameter targets and operations of a mapping line's changes: target 1
// the code (byte count, delta width), 2 the destination (byte count, delta
// width), 3 the range width; operation 0 code = 0, 1 set a byte count, 2
// width = 0, 3 to 7 width += 2^(op - 3), capped at 32.
enum CMapLineTarget : std::uint32_t { kEndOfChanges = 0, kCodeTarget = 1, kDestTarget = 2,
                                      kRangeTarget = 3 };

struct PredefinedCMapData {
  const std::uint8_t* data = nullptr;
  std::uint64_t length = 0;

  explicit operator bool() const { return data != nullptr; }
};

struct PredefinedCMap {
  std::string_view name;
  std::int32_t collection;
  PredefinedCMapData data;
};

// Every predefined CMap, Japan1, GB1, CNS1 and Korea1 in that order.
std::span<const PredefinedCMap> PredefinedCMaps();

// The compact data of name (exact, case-sensitive) in a collection (1 to
// 4), or in any of the four for collection 0 (searched in that order);
// none for another collection or a name not predefined there.
PredefinedCMapData FindPredefinedCMapData(std::int32_t collection, std::string_view name);
PredefinedCMapData FindJapan1CMapData(std::string_view name);
PredefinedCMapData FindGB1CMapData(std::string_view name);
PredefinedCMapData FindCNS1CMapData(std::string_view name);
PredefinedCMapData FindKorea1CMapData(std::string_view name);

// The CMap text of compact data, produced lazily a few units at a time. It
// is read once: rewinding throws mvk::unimplemented. Data ending before the
// end opcode (or no data at all) throws mvk::corrupt_data when read.
class CMapDecompressedDataBlockStream final : public mvk::data_block_stream {
 public:
  CMapDecompressedDataBlockStream(const std::uint8_t* data, std::uint64_t length);
  ~CMapDecompressedDataBlockStream() override;

  mvk::data_block next_block() override;
  void rewind() override;
  bool at_end() override { return at_end_; }

 private:
  // Appends the text of one unit (or one mapping line) to out; false at
  // the end opcode.
  bool DecodeUnit(std::uint8_t*& out);
  void DecodeMappingLine(std::uint8_t*& out);

  std::shared_ptr<mvk::data_store> store_;
  mvk::engine_unique_ptr<data_io::BufferedDataStore> buffered_;
  data_io::BitReader bits_;
  bool at_end_ = false;
  bool finished_ = false;
  // The line state of the current mapping block.
  bool hex_destination_ = false;
  bool range_ = false;
  std::uint32_t lines_left_ = 0;
  std::uint32_t code_ = 0;
  std::uint32_t code_bytes_ = 0;
  std::uint32_t code_delta_width_ = 0;
  std::uint32_t range_width_ = 0;
  std::uint32_t destination_ = 0;
  std::uint32_t destination_bytes_ = 0;
  std::uint32_t destination_delta_width_ = 0;
};

}  // namespace morvane::pdf::cmap
