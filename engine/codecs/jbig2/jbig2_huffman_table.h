// JBIG2HuffmanTable: the Huffman tables of Huffman-coded symbol dictionaries
// and text regions: the fifteen standard tables (shared by every decode under
// a reference count), custom tables carried by tables segments, and the plain
// prefix codes of symbol identifiers. Codes are assigned canonically from
// their lengths, so a table keeps its lines ordered by code and decodes bit by
// bit against the first code of each length: no table ever needs room for
// 2^length entries, whatever lengths a file declares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/codecs/jbig2/jbig2_bit_reader.h"
#include "engine/codecs/jbig2/jbig2_memory.h"

namespace jbig2 {

// Codes longer than this are refused when a table is built.
inline constexpr int kMaxHuffmanCodeLength = 32;

struct JBIG2HuffmanEntry {
  std::int32_t range_low = 0;
  std::uint8_t range_length = 0;
  std::uint8_t prefix_length = 0;
  bool lower = false;  // the lower range line: RANGELOW - offset
  bool oob = false;
  std::uint32_t index = 0;  // line index, or symbol index of a plain code
};

class JBIG2HuffmanTable : public HeapObject {
 public:
  // Entries ordered by code: all codes of length 1, then of length 2, ...
  Vector<JBIG2HuffmanEntry> entries;
  std::uint64_t first_code[kMaxHuffmanCodeLength + 1] = {};
  std::uint32_t length_count[kMaxHuffmanCodeLength + 1] = {};
  std::uint32_t first_entry[kMaxHuffmanCodeLength + 1] = {};
  std::uint8_t max_length = 0;  // LENMAX
  std::int32_t low = 0;         // HTLOW
  bool plain = false;           // a prefix code of symbol indices
};

using JBIG2HuffmanTablePtr = std::unique_ptr<JBIG2HuffmanTable>;

// Assigns one code per length (length 0: no code), as the format's procedure
// does, and gives the longest length. Codes of lengths over 32 are not
// representable: kLimit.
int JBIG2AssignPrefixCodes(const std::uint8_t* lengths, std::size_t count, std::uint32_t* codes,
                           std::uint8_t* max_length);

// A value table from its lines; with htoob the last line is the out-of-band
// line. Null when memory is short or a code is longer than 32 bits.
JBIG2HuffmanTablePtr JBIG2BuildHuffmanTable(const std::uint8_t* prefix_lengths,
                                            const std::uint8_t* range_lengths,
                                            const std::int32_t* range_lows, std::int32_t htlow,
                                            bool htoob, std::size_t lines);
// A plain prefix code whose entry for symbol i gives i.
JBIG2HuffmanTablePtr JBIG2BuildPrefixCode(const std::uint8_t* lengths, std::size_t count);

// One value, or the out-of-band flag (value 0); a plain code gives the symbol
// index. A bit string that matches no code throws std::invalid_argument.
std::int32_t JBIG2HuffmanDecode(JBIG2BitReader& reader, const JBIG2HuffmanTable& table, bool& oob);
// One symbol index with a plain prefix code.
std::uint32_t JBIG2HuffmanDecodeSymbol(JBIG2BitReader& reader, const JBIG2HuffmanTable& table);

// The standard tables B.1 to B.15. Acquire before use, release after; the
// first reference builds them and the last frees them.
void JBIG2AcquireStandardTables();
void JBIG2ReleaseStandardTables();
// Table B.n, n of 1 to 15; null when it could not be built (memory).
const JBIG2HuffmanTable* JBIG2StandardTable(int n);
// The current reference count (for tests).
int JBIG2StandardTablesReferences();

// Reads a tables segment's data into a custom table: 0, or kNoMemory when the
// table cannot be built. Short data throws mvk::unknown.
int JBIG2ReadCustomTable(const std::uint8_t* data, std::size_t length, JBIG2HuffmanTablePtr& out);

// The table for one selector value of a symbol dictionary or text region
// header: 0, 1, 2 give the standard table numbered standard0..2 (0 where that
// value is not allowed: std::invalid_argument); 3 gives the next custom table
// from the list, advancing position (null when none is left). Selectors above
// 3, or 3 without a list, throw std::invalid_argument.
const JBIG2HuffmanTable* JBIG2SelectHuffmanTable(int selector, std::size_t& position, int standard0,
                                                 int standard1, int standard2,
                                                 const Vector<const JBIG2HuffmanTable*>* custom);

}  // namespace jbig2
