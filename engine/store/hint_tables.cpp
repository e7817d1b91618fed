/*
 * Decodes the hint tables of a linearized PDF in one forward pass over a stream, then answers page
 * and group queries from memory. The constructor reads the page offset table at the stream's
 * starting position and visits the other tables in ascending order of offset, because the cursor
 * only moves forward. Object counts, page lengths and group lengths are each a least value from a
 * header plus a packed difference, unpacked on access. Where a list has width 0, the sums and the
 * page search use arithmetic instead of a walk, so a huge claimed count costs nothing.
 */
#include "engine/store/hint_tables.h"

#include <algorithm>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/record_sort.h"
#include "engine/foundation/data_io/bit_reader.h"

namespace morvane::pdf::store {

namespace {

// The most bytes taken from the stream at a time while packed fields are
// read: memory follows the data that actually arrive.
constexpr std::size_t kReadChunk = 64 * 1024;

// Pairs an offset with a HintTables::Table value. The value is held as a plain byte because that
// enum is private to the class and cannot be named here; the constructor casts it back.
struct TablePlace {
  std::int64_t offset;
  std::uint8_t table;
};

// Compares instead of subtracting, since a 64-bit difference need not fit the int result. Equal
// offsets may end in either order: for nonzero ones, the table read second fails the constructor's
// position check whichever it is.
int CompareTablePlaces(const void* a, const void* b, void*) {
  const std::int64_t x = static_cast<const TablePlace*>(a)->offset;
  const std::int64_t y = static_cast<const TablePlace*>(b)->offset;
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

// ---- Packed fields

HintTables::PackedValues::PackedValues(data_io::BufferedStream& stream, std::uint64_t count,
                                       std::uint32_t width)
    : count_(count), width_(width) {
  std::uint64_t bits;
  // No data can hold that many bits.
  if (__builtin_mul_overflow(count, std::uint64_t{width}, &bits)) throw mvk::corrupt_data();
  // Rounds up to whole bytes without the overflow that bits + 7 could cause: 9 bits take 2 bytes.
  const std::uint64_t size = bits / 8 + (bits % 8 != 0);
  // bytes_ grows by what Peek delivers, never by the claimed size up front, so a false count fails
  // when the data run out. With size 0 the loop does not run and the stream is not touched.
  while (bytes_.size() < size) {
    const std::uint8_t* p;
    const std::size_t available = stream.Peek(p, 1);
    if (available == 0) throw mvk::corrupt_data();
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>({size - bytes_.size(), available, kReadChunk}));
    bytes_.insert(bytes_.end(), p, p + take);
    stream.Advance(take);
  }
}

std::uint32_t HintTables::PackedValues::operator[](std::uint64_t i) const {
  // Negative page numbers are caught here too: converted to 64 bits unsigned they become huge.
  if (i >= count_) throw mvk::corrupt_data();
  if (width_ == 0) return 0;
  // Cannot overflow: i is below count_, and the constructor checked count_ * width_.
  std::uint64_t start = i * width_;
  unsigned width = width_;
  // A wider field keeps its low 32 bits.
  if (width > 32) {
    start += width - 32;
    width = 32;
  }
  // Collects the bytes the field touches, then drops the bits on either side of it. For width 3
  // and i = 2 over bytes 1D 80 (hex), start is 6, shift 6 and bytes 2; the window 1D80 shifted
  // right by 16 - 6 - 3 = 7 and masked with 7 gives 3.
  const std::uint64_t first = start / 8;
  const unsigned shift = static_cast<unsigned>(start % 8);
  const unsigned bytes = (shift + width + 7) / 8;  // at most 5
  std::uint64_t window = 0;
  for (unsigned k = 0; k < bytes; ++k) window = window << 8 | bytes_[first + k];
  window >>= bytes * 8 - shift - width;
  return static_cast<std::uint32_t>(window & ((std::uint64_t{1} << width) - 1));
}

// ---- The tables

HintTables::HintTables(data_io::BufferedStream& data, std::int32_t page_count, std::int64_t s,
                       std::int64_t o, std::int64_t e, std::int64_t c, std::int64_t i,
                       std::int64_t primary_offset, std::int64_t primary_length)
    : page_count_(page_count) {
  // Checked before anything is read, since the casts to unsigned below would turn negative values
  // into huge ones.
  if (page_count < 0 || s < 0 || o < 0 || e < 0 || c < 0 || i < 0 || primary_offset < 0 ||
      primary_length < 0)
    mvk::throw_overflow_error();
  const std::uint64_t start = data.Position();
  ReadPageOffsetTable(data, primary_offset, primary_length);

  TablePlace places[] = {
      {s, kShared}, {o, kOutlines}, {e, kNamedDestinations}, {i, kInformation}, {c, kStructure}};
  // Tables may lie in the data in an order other than s, o, e, c, i. Sorting also puts the absent
  // ones, at offset 0, first.
  mvk::quick_sort(places, std::size(places), sizeof(TablePlace), nullptr, CompareTablePlaces);
  for (const TablePlace& place : places) {
    // Offset 0 means no table; every file has a shared object table.
    if (place.offset == 0 && place.table != kShared) continue;
    const std::uint64_t at = static_cast<std::uint64_t>(place.offset);
    const std::uint64_t position = data.Position() - start;
    // Rejects a table that overlaps the one read before it. A shared table offset of 0 fails here
    // as well, because the page offset header alone has moved the position 36 bytes on.
    if (at < position) throw mvk::corrupt_data();
    data.Advance(at - position);
    ReadTable(static_cast<Table>(place.table), data);
  }
  // The shared objects follow the hint stream in the file.
  shared_header_.first_location += static_cast<std::uint64_t>(primary_length);
}

void HintTables::ReadPageOffsetTable(data_io::BufferedStream& data, std::int64_t primary_offset,
                                     std::int64_t primary_length) {
  // The header is 36 whole bytes, so the lists, which take their bytes from data directly, start
  // at a byte boundary.
  data_io::BitReader bits(data);
  PageOffsetHeader& h = page_header_;
  h.least_objects = bits.ReadBits(32);
  const std::uint32_t location = bits.ReadBits(32);
  h.object_count_bits = bits.ReadBits(16);
  h.least_page_length = bits.ReadBits(32);
  h.page_length_bits = bits.ReadBits(16);
  h.least_content_offset = bits.ReadBits(32);
  h.content_offset_bits = bits.ReadBits(16);
  h.least_content_length = bits.ReadBits(32);
  h.content_length_bits = bits.ReadBits(16);
  h.shared_count_bits = bits.ReadBits(16);
  h.shared_identifier_bits = bits.ReadBits(16);
  h.numerator_bits = bits.ReadBits(16);
  h.denominator = bits.ReadBits(16);
  // The first page's page object comes right after the hint stream in the
  // usual layout, so its location as written equals H[0]: it is shifted then
  // too.
  h.first_page_location = location;
  // With a length of 100, location 1000 becomes 1100 for a primary_offset of 900 or 1000, and
  // stays 1000 for 1001.
  if (static_cast<std::uint64_t>(primary_offset) <= location)
    h.first_page_location += static_cast<std::uint64_t>(primary_length);

  // Each list starts at a byte boundary.
  const std::uint64_t pages = static_cast<std::uint64_t>(page_count_);
  object_counts_ = PackedValues(data, pages, h.object_count_bits);
  page_lengths_ = PackedValues(data, pages, h.page_length_bits);
  shared_counts_ = PackedValues(data, pages, h.shared_count_bits);
  std::uint64_t total = 0;
  // The identifier list has no count of its own: its size is the sum of the pages' reference
  // counts. At width 0 the sum is 0 without a walk; otherwise the pages walked are backed by bytes
  // already read.
  if (h.shared_count_bits != 0) {
    for (std::uint64_t k = 0; k < pages; ++k)
      if (__builtin_add_overflow(total, std::uint64_t{shared_counts_[k]}, &total))
        throw mvk::corrupt_data();
  }
  shared_identifiers_ = PackedValues(data, total, h.shared_identifier_bits);
}

namespace {

// The fields every generic table starts with.
void ReadGenericTable(data_io::BitReader& bits, HintTables::GenericTable& t) {
  t.first_object = bits.ReadBits(32);
  t.first_location = bits.ReadBits(32);
  t.object_count = bits.ReadBits(32);
  t.group_length = bits.ReadBits(32);
}

}  // namespace

// Expects the cursor at the table's first byte. Reads the header, then for the shared and
// structure tables one packed list; whatever follows is skipped when the constructor advances to
// the next offset.
void HintTables::ReadTable(Table table, data_io::BufferedStream& data) {
  data_io::BitReader bits(data);
  switch (table) {
    case kShared: {
      SharedObjectHeader& h = shared_header_;
      h.first_object = bits.ReadBits(32);
      h.first_location = bits.ReadBits(32);
      h.first_page_entries = bits.ReadBits(32);
      h.total_entries = bits.ReadBits(32);
      h.group_object_count_bits = bits.ReadBits(16);
      h.least_group_length = bits.ReadBits(32);
      h.group_length_bits = bits.ReadBits(16);
      group_lengths_ = PackedValues(data, h.total_entries, h.group_length_bits);
      break;
    }
    case kStructure: {
      ExtendedGenericTable& t = logical_structure_;
      ReadGenericTable(bits, t);
      t.shared_group_count = bits.ReadBits(32);
      t.group_identifier_bits = bits.ReadBits(16);
      t.group_identifiers = PackedValues(data, t.shared_group_count, t.group_identifier_bits);
      t.present = true;
      break;
    }
    default: {
      GenericTable& t = table == kOutlines            ? outlines_
                        : table == kNamedDestinations ? named_destinations_
                                                      : information_;
      ReadGenericTable(bits, t);
      t.present = true;
      break;
    }
  }
}

// Widened to 64 bits before adding, as two 32-bit values can exceed 32 bits.
std::uint64_t HintTables::ObjectCount(std::int32_t page) const {
  return std::uint64_t{page_header_.least_objects} + object_counts_[page];
}

std::uint64_t HintTables::PageLength(std::int32_t page) const {
  return std::uint64_t{page_header_.least_page_length} + page_lengths_[page];
}

std::uint32_t HintTables::SharedReferenceCount(std::int32_t page) const {
  return shared_counts_[page];
}

std::uint64_t HintTables::FirstSharedReference(std::int32_t page) const {
  // Needed besides the check in operator[]: the loop would return 0 for a negative page, and at
  // width 0 no list is consulted at all. The sum cannot overflow, because the constructor checked
  // the total over all pages.
  if (page < 0 || page >= page_count_) throw mvk::corrupt_data();
  std::uint64_t first = 0;
  if (page_header_.shared_count_bits != 0)
    for (std::int32_t k = 0; k < page; ++k) first += shared_counts_[k];
  return first;
}

std::uint64_t HintTables::GroupLength(std::uint32_t group) const {
  return std::uint64_t{shared_header_.least_group_length} + group_lengths_[group];
}

std::uint64_t HintTables::SumGroupLengths(std::uint32_t from, std::uint32_t to) const {
  if (from >= to) return 0;
  // Checked before the arithmetic below, which never indexes the list. An empty range has already
  // returned 0, even when it lies past the end.
  if (to > group_lengths_.size()) throw mvk::corrupt_data();
  // Equal lengths (no bits of difference) need no walk.
  if (group_lengths_.width() == 0)
    return mvk::checked_size_multiply(shared_header_.least_group_length, to - from);
  std::uint64_t sum = 0;
  for (std::uint32_t g = from; g < to; ++g) sum = mvk::checked_offset_add(sum, GroupLength(g));
  return sum;
}

std::uint64_t HintTables::SumPages(const PackedValues& differences, std::uint32_t least,
                                   std::int32_t end, std::int32_t skip) const {
  if (end < 0 || end > page_count_) throw mvk::corrupt_data();
  // Skip counts only if it lies before end; -1 skips nothing. For counts 2 + {0, 3, 1}, end 3 and
  // skip 1, pages is 2 and the sum 2 * 2 + 0 + 1 = 5.
  const std::uint64_t pages = static_cast<std::uint64_t>(end) - (skip >= 0 && skip < end ? 1 : 0);
  // At most 2^31 values below 2^33 each: the sums fit 64 bits.
  std::uint64_t sum = least * pages;
  if (differences.width() != 0)
    for (std::int32_t k = 0; k < end; ++k)
      if (k != skip) sum += differences[static_cast<std::uint64_t>(k)];
  return sum;
}

std::uint64_t HintTables::SumObjectCounts(std::int32_t end, std::int32_t skip) const {
  return SumPages(object_counts_, page_header_.least_objects, end, skip);
}

std::uint64_t HintTables::SumPageLengths(std::int32_t end, std::int32_t skip) const {
  return SumPages(page_lengths_, page_header_.least_page_length, end, skip);
}

std::int32_t HintTables::FindPageByFirstObject(std::int64_t number, std::int32_t skip) const {
  if (number < 1) return -1;
  const std::uint64_t target = static_cast<std::uint64_t>(number);
  if (object_counts_.width() == 0) {
    // Every page holds the least count: the k-th page other than skip
    // starts at 1 + k * least.
    const std::uint64_t least = page_header_.least_objects;
    std::uint64_t k;
    if (least == 0) {
      // Without objects every page starts at 1, so the lowest page other than skip is the answer.
      if (target != 1) return -1;
      k = 0;
    } else {
      if ((target - 1) % least != 0) return -1;
      k = (target - 1) / least;
    }
    // Turns the rank among the remaining pages into a page number. With least 3 and number 7, k is
    // 2: page 3 when skip is 0, but page 2 when skip is 5.
    if (skip >= 0 && k >= static_cast<std::uint64_t>(skip)) ++k;
    return k < static_cast<std::uint64_t>(page_count_) ? static_cast<std::int32_t>(k) : -1;
  }
  // Running holds the first object number of the page at hand; a skipped page does not move it. A
  // page without objects starts where the next one does, and the lower page is returned.
  std::uint64_t running = 1;
  for (std::int32_t page = 0; page < page_count_; ++page) {
    if (page == skip) continue;
    if (running == target) return page;
    running += ObjectCount(page);
  }
  return -1;
}

}  // namespace morvane::pdf::store
