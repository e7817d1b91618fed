// HintTables: the decoded hint tables of a linearized file's primary hint
// stream: the page offset table (objects and length of every page, and the
// shared object groups each page refers to), the shared object table (the
// length of every group) and the generic tables of outlines, named
// destinations, document information and logical structure. The store reads
// them once (Store::LoadHintTables) and finds pages and the bytes a page
// needs from them without walking the page tree.
//
// The hint data are outside input like the rest of the file: a table's
// per-entry values stay packed as the data hold them, so that what the tables
// take in memory is never more than the bits actually read, whatever counts
// the file claims.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/data_io/buffered_stream.h"

namespace morvane::pdf::store {

class HintTables {
 public:
  // count unsigned fields of one bit width, packed most significant bit
  // first from a byte boundary, as the hint data hold them. Fields wider
  // than 32 bits keep their low 32 bits; fields of width 0 are all 0 and take
  // no memory.
  class PackedValues {
   public:
    PackedValues() = default;
    // Takes the fields' bytes from the stream's cursor. Data that end first
    // are mvk::corrupt_data; so is a size no data could hold.
    PackedValues(data_io::BufferedStream& stream, std::uint64_t count, std::uint32_t width);

    std::uint64_t size() const { return count_; }
    std::uint32_t width() const { return width_; }
    // Field i; mvk::corrupt_data when i >= size().
    std::uint32_t operator[](std::uint64_t i) const;

   private:
    std::vector<std::uint8_t, mvk::allocator<std::uint8_t>> bytes_;
    std::uint64_t count_ = 0;
    std::uint32_t width_ = 0;
  };

  // The header of the page offset hint table, in the standard's order.
  struct PageOffsetHeader {
    std::uint32_t least_objects = 0;           // 1
    std::uint64_t first_page_location = 0;     // 2, shifted past the hint stream
    std::uint32_t object_count_bits = 0;       // 3
    std::uint32_t least_page_length = 0;       // 4
    std::uint32_t page_length_bits = 0;        // 5
    std::uint32_t least_content_offset = 0;    // 6
    std::uint32_t content_offset_bits = 0;     // 7
    std::uint32_t least_content_length = 0;    // 8
    std::uint32_t content_length_bits = 0;     // 9
    std::uint32_t shared_count_bits = 0;       // 10
    std::uint32_t shared_identifier_bits = 0;  // 11
    std::uint32_t numerator_bits = 0;          // 12
    std::uint32_t denominator = 0;             // 13
  };

  // The header of the shared object hint table.
  struct SharedObjectHeader {
    std::uint32_t first_object = 0;        // first object of the shared section
    std::uint64_t first_location = 0;      // its location, shifted past the hint stream
    std::uint32_t first_page_entries = 0;  // groups of the first page
    std::uint32_t total_entries = 0;       // all groups
    std::uint32_t group_object_count_bits = 0;
    std::uint32_t least_group_length = 0;
    std::uint32_t group_length_bits = 0;
  };

  // The outline, named destination and document information tables.
  struct GenericTable {
    bool present = false;
    std::uint32_t first_object = 0;
    std::uint32_t first_location = 0;
    std::uint32_t object_count = 0;
    std::uint32_t group_length = 0;
  };

  // The logical structure table: a generic table with the shared groups it
  // refers to.
  struct ExtendedGenericTable : GenericTable {
    std::uint32_t shared_group_count = 0;
    std::uint32_t group_identifier_bits = 0;
    PackedValues group_identifiers;
  };

  // Parses the tables from the start of the hint data. page_count is N of
  // the linearization dictionary; s, o, e, c, i the offsets of the tables
  // inside the hint data as the hint stream's dictionary gives them (0: no
  // table, except for S, which every file has); primary_offset and
  // primary_length are H[0] (as the file writes it, before the header offset
  // is added) and H[1]: locations in the tables are written as if the hint
  // stream were absent, so the first page's location is shifted by the
  // stream's length when it lies at or past the stream, and the shared
  // section's always (it follows the stream).
  // Data that end early, a table that starts before the end of the one read
  // before it, or a sum of shared references beyond 64 bits:
  // mvk::corrupt_data. A negative count or offset: std::overflow_error.
  HintTables(data_io::BufferedStream& data, std::int32_t page_count, std::int64_t s, std::int64_t o,
             std::int64_t e, std::int64_t c, std::int64_t i, std::int64_t primary_offset,
             std::int64_t primary_length);

  std::int32_t page_count() const { return page_count_; }
  const PageOffsetHeader& page_offset_header() const { return page_header_; }
  const SharedObjectHeader& shared_object_header() const { return shared_header_; }
  const GenericTable& outlines() const { return outlines_; }
  const GenericTable& named_destinations() const { return named_destinations_; }
  const GenericTable& information() const { return information_; }
  const ExtendedGenericTable& logical_structure() const { return logical_structure_; }

  // Per page; a page outside 0 to page_count() - 1 is mvk::corrupt_data.
  std::uint64_t ObjectCount(std::int32_t page) const;
  std::uint64_t PageLength(std::int32_t page) const;
  std::uint32_t SharedReferenceCount(std::int32_t page) const;
  // The shared groups a page refers to are the identifiers [first, first +
  // count) of this list, first being the sum of the counts of the pages
  // before it.
  const PackedValues& shared_identifiers() const { return shared_identifiers_; }
  std::uint64_t FirstSharedReference(std::int32_t page) const;

  // Sums over the pages before end (0 <= end <= page_count()) other than
  // skip: of their object counts, of their lengths. A file that is not
  // linearized in page order would not number its objects this way; these
  // are where the pages other than the first one start.
  std::uint64_t SumObjectCounts(std::int32_t end, std::int32_t skip) const;
  std::uint64_t SumPageLengths(std::int32_t end, std::int32_t skip) const;
  // The page other than skip whose objects start at number (counting from
  // 1, in page order); -1 when none does.
  std::int32_t FindPageByFirstObject(std::int64_t number, std::int32_t skip) const;

  // Per shared object group; a group at or past total_entries is
  // mvk::corrupt_data.
  std::uint64_t GroupLength(std::uint32_t group) const;
  // The lengths of the groups [from, to) summed; std::overflow_error when
  // the sum does not fit.
  std::uint64_t SumGroupLengths(std::uint32_t from, std::uint32_t to) const;

 private:
  enum Table : std::uint8_t { kShared, kOutlines, kNamedDestinations, kInformation, kStructure };

  void ReadPageOffsetTable(data_io::BufferedStream& data, std::int64_t primary_offset,
                           std::int64_t primary_length);
  void ReadTable(Table table, data_io::BufferedStream& data);
  // Sum over pages [0, end) but skip of least + the packed difference.
  std::uint64_t SumPages(const PackedValues& differences, std::uint32_t least, std::int32_t end,
                         std::int32_t skip) const;

  std::int32_t page_count_;
  PageOffsetHeader page_header_;
  PackedValues object_counts_;  // differences from least_objects
  PackedValues page_lengths_;   // differences from least_page_length
  PackedValues shared_counts_;
  PackedValues shared_identifiers_;
  SharedObjectHeader shared_header_;
  PackedValues group_lengths_;  // differences from least_group_length
  GenericTable outlines_;
  GenericTable named_destinations_;
  GenericTable information_;
  ExtendedGenericTable logical_structure_;
};

}  // namespace morvane::pdf::store
