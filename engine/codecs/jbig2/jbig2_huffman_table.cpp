/*
 * Turns lists of code lengths into canonical Huffman tables and reads values from a bit stream
 * with them. Standard tables, custom tables and plain symbol codes all pass through Build, which
 * orders the entries by code; ReadEntry then finds an entry by comparing the bits read so far with
 * the first code of each length. The standard tables sit in one global array under a mutex and a
 * reference count, so a lookup belongs between an acquire and its matching release. Bits that
 * match no code and selectors that are not allowed throw, while a failed build gives null or
 * kNoMemory.
 */
#include "engine/codecs/jbig2/jbig2_huffman_table.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <span>

#include "engine/codecs/jbig2/jbig2_status.h"

namespace jbig2 {

namespace {

// The code itself is not stored: Build derives it from prefix_length and the line's position.
// Swapping two lines of equal length would therefore swap their codes.
struct Line {
  std::uint8_t prefix_length;
  std::uint8_t range_length;
  std::int32_t range_low;
};

// Tables B.1 to B.15, line by line in the format's order: PREFLEN, RANGELEN,
// RANGELOW. A line whose RANGELOW is below the table's HTLOW is its lower
// range line; in a table with HTOOB the last line is the out-of-band line.
constexpr Line kB1[] = {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {3, 32, 65808}};
constexpr Line kB2[] = {{1, 0, 0},  {2, 0, 1},   {3, 0, 2}, {4, 3, 3},
                        {5, 6, 11}, {6, 32, 75}, {6, 0, 0}};
// Line order is not code order here: the first line has the code 11111110, and the lower range
// line, the only later one of length 8, gets 11111111.
constexpr Line kB3[] = {{8, 8, -256}, {1, 0, 0},     {2, 0, 1},   {3, 0, 2}, {4, 3, 3},
                        {5, 6, 11},   {8, 32, -257}, {7, 32, 75}, {6, 0, 0}};
constexpr Line kB4[] = {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {5, 32, 76}};
constexpr Line kB5[] = {{7, 8, -255}, {1, 0, 1},  {2, 0, 2},     {3, 0, 3},
                        {4, 3, 4},    {5, 6, 12}, {7, 32, -256}, {6, 32, 76}};
constexpr Line kB6[] = {{5, 10, -2048}, {4, 9, -1024}, {4, 8, -512},   {4, 7, -256}, {5, 6, -128},
                        {5, 5, -64},    {4, 5, -32},   {2, 7, 0},      {3, 7, 128},  {3, 8, 256},
                        {4, 9, 512},    {4, 10, 1024}, {6, 32, -2049}, {6, 32, 2048}};
constexpr Line kB7[] = {{4, 9, -1024}, {3, 8, -512}, {4, 7, -256},  {5, 6, -128},   {5, 5, -64},
                        {4, 5, -32},   {4, 5, 0},    {5, 5, 32},    {5, 6, 64},     {4, 7, 128},
                        {3, 8, 256},   {3, 9, 512},  {3, 10, 1024}, {5, 32, -1025}, {5, 32, 2048}};
// The line for 0 and 1 and the out-of-band line share length 2, which makes them 00 and 01.
constexpr Line kB8[] = {
    {8, 3, -15}, {9, 1, -7},  {8, 1, -5},  {9, 0, -3},   {7, 0, -2},   {4, 0, -1},    {2, 1, 0},
    {5, 0, 2},   {6, 0, 3},   {3, 4, 4},   {6, 1, 20},   {4, 4, 22},   {4, 5, 38},    {5, 6, 70},
    {5, 7, 134}, {6, 7, 262}, {7, 8, 390}, {6, 10, 646}, {9, 32, -16}, {9, 32, 1670}, {2, 0, 0}};
constexpr Line kB9[] = {{8, 4, -31},   {9, 2, -15}, {8, 2, -11}, {9, 1, -7},    {7, 1, -5},
                        {4, 1, -3},    {3, 1, -1},  {3, 1, 1},   {5, 1, 3},     {6, 1, 5},
                        {3, 5, 7},     {6, 2, 39},  {4, 5, 43},  {4, 6, 75},    {5, 7, 139},
                        {5, 8, 267},   {6, 8, 523}, {7, 9, 779}, {6, 11, 1291}, {9, 32, -32},
                        {9, 32, 3339}, {2, 0, 0}};
constexpr Line kB10[] = {{7, 4, -21}, {8, 0, -5},    {7, 0, -4},    {5, 0, -3},   {2, 2, -2},
                         {5, 0, 2},   {6, 0, 3},     {7, 0, 4},     {8, 0, 5},    {2, 6, 6},
                         {5, 5, 70},  {6, 5, 102},   {6, 6, 134},   {6, 7, 198},  {6, 8, 326},
                         {6, 9, 582}, {6, 10, 1094}, {7, 11, 2118}, {8, 32, -22}, {8, 32, 4166},
                         {2, 0, 0}};
constexpr Line kB11[] = {{1, 0, 1},  {2, 1, 2},  {4, 0, 4},   {4, 1, 5},  {5, 1, 7},
                         {5, 2, 9},  {6, 2, 13}, {7, 2, 17},  {7, 3, 21}, {7, 4, 29},
                         {7, 5, 45}, {7, 6, 77}, {7, 32, 141}};
constexpr Line kB12[] = {{1, 0, 1},  {2, 0, 2},  {3, 1, 3},  {5, 0, 5},  {5, 1, 6},
                         {6, 1, 8},  {7, 0, 10}, {7, 1, 11}, {7, 2, 13}, {7, 3, 17},
                         {7, 4, 25}, {8, 5, 41}, {8, 32, 73}};
constexpr Line kB13[] = {{1, 0, 1},  {3, 0, 2},  {4, 0, 3},   {5, 0, 4},  {4, 1, 5},
                         {3, 3, 7},  {6, 1, 15}, {6, 2, 17},  {6, 3, 21}, {6, 4, 29},
                         {6, 5, 45}, {7, 6, 77}, {7, 32, 141}};
// No line has offset bits and there are no open-ended ranges, so this table can code only -2 to 2.
constexpr Line kB14[] = {{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2}};
constexpr Line kB15[] = {{7, 4, -24}, {6, 2, -8},   {5, 1, -4}, {4, 0, -2}, {3, 0, -1},
                         {1, 0, 0},   {3, 0, 1},    {4, 0, 2},  {5, 1, 3},  {6, 2, 5},
                         {7, 4, 9},   {7, 32, -25}, {7, 32, 25}};

// htlow is kept beside the lines because it is what tells a lower range line from the others when
// the table is built.
struct StandardTable {
  std::span<const Line> lines;
  std::int32_t htlow;
  bool htoob;
};

// Slot n - 1 holds table B.n; g_standard uses the same order.
constexpr StandardTable kStandardTables[15] = {
    {kB1, 0, false},    {kB2, 0, true},      {kB3, -256, true},   {kB4, 1, false},
    {kB5, -255, false}, {kB6, -2048, false}, {kB7, -1024, false}, {kB8, -15, true},
    {kB9, -31, true},   {kB10, -21, true},   {kB11, 1, false},    {kB12, 1, false},
    {kB13, 1, false},   {kB14, -2, false},   {kB15, -24, false},
};

// Lays out a table: counts per length, first codes, entries ordered by code.
// fill(i, entry) gives line i's fields.
template <class Fill>
JBIG2HuffmanTablePtr Build(const std::uint8_t* lengths, std::size_t count, Fill fill) {
  try {
    auto table = JBIG2HuffmanTablePtr(new JBIG2HuffmanTable);
    for (std::size_t i = 0; i < count; ++i) {
      // This check must precede the counting below, since the length indexes arrays that end at
      // kMaxHuffmanCodeLength.
      if (lengths[i] > kMaxHuffmanCodeLength) return nullptr;
      table->max_length = std::max(table->max_length, lengths[i]);
      // Length 0 means no code. Leaving length_count[0] at zero is what makes the first code of
      // length 1 come out as 0.
      if (lengths[i]) ++table->length_count[lengths[i]];
    }
    std::uint32_t entries = 0;
    for (int length = 1; length <= table->max_length; ++length) {
      // Skip the codes used by the shorter length, then append a zero bit. For lengths 1, 2, 3, 3
      // the first codes are 0, (0 + 1) * 2 = 2 and (2 + 1) * 2 = 6, that is 0, 10 and 110.
      table->first_code[length] =
          (table->first_code[length - 1] + table->length_count[length - 1]) * 2;
      table->first_entry[length] = entries;
      entries += table->length_count[length];
    }
    table->entries.resize(entries);
    std::uint32_t next[kMaxHuffmanCodeLength + 1];
    // next holds the free slot of each length. It is a copy because first_entry must keep the
    // starts for decoding.
    std::copy(std::begin(table->first_entry), std::end(table->first_entry), next);
    // Going through the lines in their given order keeps equal lengths in line order, which is the
    // order in which canonical codes are handed out.
    for (std::size_t i = 0; i < count; ++i) {
      if (!lengths[i]) continue;
      JBIG2HuffmanEntry& entry = table->entries[next[lengths[i]]++];
      entry.prefix_length = lengths[i];
      // The entry has moved away from its line's position, so the line or symbol number is
      // recorded here.
      entry.index = static_cast<std::uint32_t>(i);
      fill(i, entry);
    }
    return table;
  } catch (const std::bad_alloc&) {
    // The unique_ptr has already freed the half-built table. Callers get the same null as for a
    // code that is too long.
    return nullptr;
  }
}

// The entry whose code comes next in the data.
const JBIG2HuffmanEntry& ReadEntry(JBIG2BitReader& reader, const JBIG2HuffmanTable& table) {
  // Traced with B.1 and the bits 110: the values 1 and 3 lie past the single codes 0 and 10, then
  // 6 equals first_code[3], so the entry is first_entry[3] + 0 = 2, the third line.
  std::uint64_t value = 0;
  for (int length = 1; length <= table.max_length; ++length) {
    value = (value << 1) | reader.readBit();
    const std::uint64_t first = table.first_code[length];
    // The lower bound is tested first because the unsigned subtraction would wrap for a smaller
    // value.
    if (value >= first && value - first < table.length_count[length])
      return table.entries[table.first_entry[length] + (value - first)];
  }
  // Reached when max_length bits match nothing, or at once for a table without codes, whose
  // max_length is 0.
  mvk::throw_for_status(1);
}

// Guards the count and the building and freeing of the array.
std::mutex g_standard_mutex;
int g_standard_references = 0;
JBIG2HuffmanTable* g_standard[15] = {};

}  // namespace

// Follows the same rule as Build but writes the codes out in symbol order. Entries of codes whose
// length is 0 are left untouched, and on kLimit neither output is written.
int JBIG2AssignPrefixCodes(const std::uint8_t* lengths, std::size_t count, std::uint32_t* codes,
                           std::uint8_t* max_length) {
  std::uint8_t lenmax = 0;
  std::uint64_t length_count[kMaxHuffmanCodeLength + 1] = {};
  for (std::size_t i = 0; i < count; ++i) {
    if (lengths[i] > kMaxHuffmanCodeLength) return kLimit;
    lenmax = std::max(lenmax, lengths[i]);
    if (lengths[i]) ++length_count[lengths[i]];
  }
  std::uint64_t first_code = 0;
  for (int length = 1; length <= lenmax; ++length) {
    first_code = (first_code + length_count[length - 1]) * 2;
    std::uint64_t code = first_code;
    // Lengths 2, 0, 1, 3, 3 give the third symbol 0, the first 2 (binary 10) and the last two 6
    // and 7.
    for (std::size_t i = 0; i < count; ++i)
      if (lengths[i] == length) codes[i] = static_cast<std::uint32_t>(code++);
  }
  *max_length = lenmax;
  return kOk;
}

JBIG2HuffmanTablePtr JBIG2BuildHuffmanTable(const std::uint8_t* prefix_lengths,
                                            const std::uint8_t* range_lengths,
                                            const std::int32_t* range_lows, std::int32_t htlow,
                                            bool htoob, std::size_t lines) {
  auto table = Build(prefix_lengths, lines, [&](std::size_t i, JBIG2HuffmanEntry& entry) {
    entry.range_length = range_lengths[i];
    entry.range_low = range_lows[i];
    // Only a line that starts below HTLOW counts down from its RANGELOW; in B.3 that is -257
    // against an HTLOW of -256.
    entry.lower = range_lows[i] < htlow;
    entry.oob = htoob && i + 1 == lines;
  });
  if (table) table->low = htlow;
  return table;
}

// The fill does nothing: a plain code needs only the index that Build sets, so the range fields
// keep their defaults.
JBIG2HuffmanTablePtr JBIG2BuildPrefixCode(const std::uint8_t* lengths, std::size_t count) {
  auto table = Build(lengths, count, [](std::size_t, JBIG2HuffmanEntry&) {});
  if (table) table->plain = true;
  return table;
}

std::int32_t JBIG2HuffmanDecode(JBIG2BitReader& reader, const JBIG2HuffmanTable& table, bool& oob) {
  const JBIG2HuffmanEntry& entry = ReadEntry(reader, table);
  oob = false;
  // Must come before the range handling, as plain entries carry no range.
  if (table.plain) return static_cast<std::int32_t>(entry.index);
  // The out-of-band line has no offset, so nothing is read after its code.
  if (entry.oob) {
    oob = true;
    return 0;
  }
  const std::uint32_t offset = reader.readBits(entry.range_length);
  // Unsigned arithmetic, because a 32-bit offset can carry the result past the signed range, where
  // signed overflow would be undefined. B.3's lower line with offset 3 gives -257 - 3 = -260.
  const auto low = static_cast<std::uint32_t>(entry.range_low);
  return static_cast<std::int32_t>(entry.lower ? low - offset : low + offset);
}

std::uint32_t JBIG2HuffmanDecodeSymbol(JBIG2BitReader& reader, const JBIG2HuffmanTable& table) {
  return ReadEntry(reader, table).index;
}

void JBIG2AcquireStandardTables() {
  std::lock_guard lock(g_standard_mutex);
  // Later callers only add a reference. The first one builds while holding the lock, so a
  // concurrent caller returns only once the array is filled.
  if (g_standard_references++ > 0) return;
  for (int n = 0; n < 15; ++n) {
    const StandardTable& source = kStandardTables[n];
    // 32 slots hold the longest standard table, B.9 with 22 lines.
    std::uint8_t prefix[32], range[32];
    std::int32_t low[32];
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
      prefix[i] = source.lines[i].prefix_length;
      range[i] = source.lines[i].range_length;
      low[i] = source.lines[i].range_low;
    }
    // The array takes over ownership until the last release. A failed build leaves null in its
    // slot, and the reference still counts.
    g_standard[n] =
        JBIG2BuildHuffmanTable(prefix, range, low, source.htlow, source.htoob, source.lines.size())
            .release();
  }
}

void JBIG2ReleaseStandardTables() {
  std::lock_guard lock(g_standard_mutex);
  // A release without an acquire is ignored, so the count never goes below zero.
  if (g_standard_references <= 0 || --g_standard_references > 0) return;
  for (auto*& table : g_standard) {
    delete table;
    table = nullptr;
  }
}

// Takes no lock: the slots change only at the first acquire and the last release, so they stay put
// while the caller holds a reference.
const JBIG2HuffmanTable* JBIG2StandardTable(int n) {
  if (n < 1 || n > 15) return nullptr;
  return g_standard[n - 1];
}

int JBIG2StandardTablesReferences() {
  std::lock_guard lock(g_standard_mutex);
  return g_standard_references;
}

int JBIG2ReadCustomTable(const std::uint8_t* data, std::size_t length, JBIG2HuffmanTablePtr& out) {
  JBIG2BitReader reader(data, length);
  const std::uint8_t flags = reader.readByte();
  const bool htoob = flags & 1;
  // The flags byte holds HTOOB in bit 0, HTPS - 1 in bits 1 to 3 and HTRS - 1 in bits 4 to 6: 0x12
  // gives no out-of-band line and two bits for each field.
  const int htps = ((flags >> 1) & 7) + 1;
  const int htrs = ((flags >> 4) & 7) + 1;
  const auto htlow = static_cast<std::int32_t>(reader.readBytes(4));
  const auto hthigh = static_cast<std::int32_t>(reader.readBytes(4));
  Vector<std::uint8_t> prefix, range;
  Vector<std::int32_t> low;
  try {
    // The lines run until their ranges reach HTHIGH; each takes at least two
    // bits, so the data bounds their number.
    std::int64_t current = htlow;
    // Runs at least once, even if HTHIGH is not above HTLOW. With HTLOW 0, HTHIGH 4 and a first
    // RANGELEN of 2, current becomes 4 and the loop ends after one line.
    do {
      prefix.push_back(static_cast<std::uint8_t>(reader.readBits(htps)));
      const auto range_length = static_cast<std::uint8_t>(reader.readBits(htrs));
      range.push_back(range_length);
      // The value fits 32 bits: it is HTLOW itself or was just found to be below HTHIGH.
      low.push_back(static_cast<std::int32_t>(current));
      current += std::int64_t{1} << (range_length % 32);
    } while (current < hthigh);
    // Lower range line, upper range line, out-of-band line.
    prefix.push_back(static_cast<std::uint8_t>(reader.readBits(htps)));
    // The range lines carry only a prefix length in the data; their 32 offset bits are implied.
    range.push_back(32);
    // Subtracted as unsigned so that the smallest HTLOW causes no signed overflow.
    low.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(htlow) - 1));
    prefix.push_back(static_cast<std::uint8_t>(reader.readBits(htps)));
    range.push_back(32);
    low.push_back(hthigh);
    if (htoob) {
      // Has to be pushed last, since the builder takes the final line as the out-of-band one.
      prefix.push_back(static_cast<std::uint8_t>(reader.readBits(htps)));
      range.push_back(0);
      low.push_back(0);
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  out =
      JBIG2BuildHuffmanTable(prefix.data(), range.data(), low.data(), htlow, htoob, prefix.size());
  // Null also stands for a prefix length above 32, so that case is reported as kNoMemory too.
  return out ? kOk : kNoMemory;
}

// The result is borrowed, not owned. Callers pass the same position for each selector of a header,
// so that custom tables are used up in order.
const JBIG2HuffmanTable* JBIG2SelectHuffmanTable(int selector, std::size_t& position, int standard0,
                                                 int standard1, int standard2,
                                                 const Vector<const JBIG2HuffmanTable*>* custom) {
  const int standard[3] = {standard0, standard1, standard2};
  if (selector >= 0 && selector <= 2) {
    if (standard[selector] == 0) mvk::throw_for_status(1);
    return JBIG2StandardTable(standard[selector]);
  }
  if (selector != 3 || !custom) mvk::throw_for_status(1);
  // position stays where it is when the list has run out.
  if (position >= custom->size()) return nullptr;
  return (*custom)[position++];
}

}  // namespace jbig2
