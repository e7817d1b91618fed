/*
 * Tests HintTables on hint data assembled bit by bit. HintWriter packs the fields, the Put helpers
 * write table headers in the order the parser reads them, and Parse runs the constructor over the
 * bytes. The offsets of the tables are taken from the writer's size as it grows, so data and
 * offsets have to be built together. ThreePages supplies a small valid set that several tests
 * read, alter or cut short; the others write extreme counts and widths of their own.
 */
#include "engine/store/hint_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"

namespace morvane::pdf::store {
namespace {

// Writes hint data: fields most significant bit first, lists padded to a
// byte boundary.
class HintWriter {
 public:
  // Appends the low bits of value, highest first, adding a zero byte whenever the last one is
  // full. Put(5, 3) on an empty writer leaves the byte A0 (hex), and the next field goes on at its
  // fourth bit.
  HintWriter& Put(std::uint64_t value, unsigned bits) {
    for (unsigned b = bits; b-- > 0;) {
      if (used_ == 0) bytes_ += '\0';
      if (value >> b & 1) bytes_.back() = static_cast<char>(bytes_.back() | 0x80 >> used_);
      used_ = (used_ + 1) % 8;
    }
    return *this;
  }
  // Adds no byte: the unused bits of the last one are already 0, and the next Put starts a new
  // one. Already at a boundary, it changes nothing.
  HintWriter& Align() {
    used_ = 0;
    return *this;
  }
  // Counts a partly filled last byte as whole, so after Align it is the offset at which the next
  // table starts.
  std::size_t size() const { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  unsigned used_ = 0;
};

// The fields the tests vary. A width left at 0 means that its list takes no bytes.
struct PageTableHeader {
  std::uint32_t least_objects = 1, location = 0, object_bits = 0, least_length = 0, length_bits = 0,
                shared_count_bits = 0, identifier_bits = 0;
};

// Writes 36 bytes, in the order ReadPageOffsetTable reads them. The closing 4 and 8 are stored in
// the parsed header and do not affect the lists read.
void PutPageHeader(HintWriter& w, const PageTableHeader& h) {
  w.Put(h.least_objects, 32).Put(h.location, 32).Put(h.object_bits, 16);
  w.Put(h.least_length, 32).Put(h.length_bits, 16);
  w.Put(0, 32).Put(0, 16).Put(0, 32).Put(0, 16);  // content offsets and lengths
  w.Put(h.shared_count_bits, 16).Put(h.identifier_bits, 16).Put(4, 16).Put(8, 16);
}

// Writes the 24 header bytes only; a caller with nonzero bits adds the packed group lengths
// itself.
void PutSharedTable(HintWriter& w, std::uint32_t first_object, std::uint32_t location,
                    std::uint32_t first_page, std::uint32_t total, std::uint32_t least,
                    std::uint32_t bits) {
  w.Put(first_object, 32).Put(location, 32).Put(first_page, 32).Put(total, 32);
  w.Put(0, 16).Put(least, 32).Put(bits, 16);
}

// An s left at 0 makes parsing fail, so a test that expects success has to set it; 0 in the others
// means no such table.
struct Offsets {
  std::int64_t s = 0, o = 0, e = 0, c = 0, i = 0;
  std::int64_t primary_offset = 1000, primary_length = 100;
};

// The stream ends with this function while the tables live on, which works because the constructor
// copies the packed bytes into them.
std::unique_ptr<HintTables> Parse(const std::string& bytes, std::int32_t pages, const Offsets& at) {
  auto store = std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
  auto stream = data_io::MakeBufferedDataBlockStream(mvk::make_data_store_stream(store));
  return std::make_unique<HintTables>(*stream, pages, at.s, at.o, at.e, at.c, at.i,
                                      at.primary_offset, at.primary_length);
}

// Three pages: objects 2 + {0, 3, 1}, lengths 100 + {5, 0, 9}, shared
// references {1, 0, 2} naming groups {1}, {}, {0, 2}; three groups of 40 +
// {0, 7, 3} bytes, one of the first page; an outline table after it.
std::string ThreePages(Offsets& at) {
  // The header fills bytes 0 to 35 and the four lists bytes 36 to 41, so s is 42. The shared table
  // ends at 68, o is 71 after the gap, and the data end at 87. DamagedDataIsCorrupt relies on
  // these places.
  HintWriter w;
  PutPageHeader(w, {.least_objects = 2,
                    .location = 1000,
                    .object_bits = 2,
                    .least_length = 100,
                    .length_bits = 4,
                    .shared_count_bits = 2,
                    .identifier_bits = 3});
  w.Put(0, 2).Put(3, 2).Put(1, 2).Align();
  w.Put(5, 4).Put(0, 4).Put(9, 4).Align();
  w.Put(1, 2).Put(0, 2).Put(2, 2).Align();
  w.Put(1, 3).Put(0, 3).Put(2, 3).Align();
  at.s = static_cast<std::int64_t>(w.size());
  PutSharedTable(w, 20, 5000, 1, 3, 40, 3);
  w.Put(0, 3).Put(7, 3).Put(3, 3).Align();
  at.o = static_cast<std::int64_t>(w.size()) + 3;  // a gap before the table
  w.Put(0, 24);
  w.Put(9, 32).Put(6000, 32).Put(4, 32).Put(300, 32);
  return w.bytes();
}

TEST(HintTables, ReadsThePageOffsetAndSharedObjectTables) {
  Offsets at;
  const std::string bytes = ThreePages(at);
  const auto tables = Parse(bytes, 3, at);

  EXPECT_EQ(tables->ObjectCount(0), 2u);
  EXPECT_EQ(tables->ObjectCount(1), 5u);
  EXPECT_EQ(tables->ObjectCount(2), 3u);
  EXPECT_EQ(tables->PageLength(0), 105u);
  EXPECT_EQ(tables->PageLength(1), 100u);
  EXPECT_EQ(tables->PageLength(2), 109u);
  EXPECT_EQ(tables->SharedReferenceCount(2), 2u);
  // Page 0 has one reference and page 1 none, so page 2 owns entries 1 and 2 of the identifier
  // list.
  EXPECT_EQ(tables->FirstSharedReference(2), 1u);
  EXPECT_EQ(tables->shared_identifiers()[0], 1u);
  EXPECT_EQ(tables->shared_identifiers()[2], 2u);

  const HintTables::SharedObjectHeader& shared = tables->shared_object_header();
  EXPECT_EQ(shared.first_object, 20u);
  EXPECT_EQ(shared.first_page_entries, 1u);
  EXPECT_EQ(shared.total_entries, 3u);
  EXPECT_EQ(tables->GroupLength(1), 47u);
  // The groups are 40, 47 and 43 bytes long.
  EXPECT_EQ(tables->SumGroupLengths(0, 3), 130u);

  ASSERT_TRUE(tables->outlines().present);
  EXPECT_EQ(tables->outlines().first_object, 9u);
  // Kept as written: the shift by the stream's length applies to the first page's location and the
  // shared section's, not to the generic tables.
  EXPECT_EQ(tables->outlines().first_location, 6000u);
  EXPECT_EQ(tables->outlines().group_length, 300u);
  EXPECT_FALSE(tables->named_destinations().present);
  EXPECT_FALSE(tables->information().present);
  EXPECT_FALSE(tables->logical_structure().present);
}

TEST(HintTables, LocationsAreShiftedPastThePrimaryHintStream) {
  struct Case {
    std::int64_t primary_offset;
    std::uint64_t first_page_location;  // written as 1000
  };
  // The first page's page object right after the hint stream is written at
  // the hint stream's own offset, and lies past it in the file.
  for (const Case& c : {Case{900, 1100}, Case{1000, 1100}, Case{1001, 1000}}) {
    // Set before ThreePages, which fills in only s and o and leaves the primary stream's place
    // alone.
    Offsets at;
    at.primary_offset = c.primary_offset;
    const std::string bytes = ThreePages(at);
    const auto tables = Parse(bytes, 3, at);
    EXPECT_EQ(tables->page_offset_header().first_page_location, c.first_page_location)
        << c.primary_offset;
    // The shared section always follows the hint stream.
    EXPECT_EQ(tables->shared_object_header().first_location, 5100u);
  }
}

TEST(HintTables, TablesAreReadInTheOrderOfTheirOffsets) {
  // The structure table before the shared object table in the data.
  HintWriter w;
  PutPageHeader(w, {.least_objects = 1});
  Offsets at;
  // The structure table is at 36 and the shared one at 60. Read in a fixed order with the shared
  // table first, the cursor would already be past 36 and parsing would fail.
  at.c = static_cast<std::int64_t>(w.size());
  w.Put(30, 32).Put(7000, 32).Put(2, 32).Put(50, 32).Put(3, 32).Put(4, 16);
  // Three identifiers of 4 bits take two bytes, the last half padding.
  w.Put(5, 4).Put(0, 4).Put(15, 4).Align();
  at.s = static_cast<std::int64_t>(w.size());
  PutSharedTable(w, 0, 0, 1, 1, 25, 0);
  const auto tables = Parse(w.bytes(), 1, at);
  const HintTables::ExtendedGenericTable& structure = tables->logical_structure();
  ASSERT_TRUE(structure.present);
  EXPECT_EQ(structure.first_location, 7000u);
  ASSERT_EQ(structure.group_identifiers.size(), 3u);
  EXPECT_EQ(structure.group_identifiers[0], 5u);
  EXPECT_EQ(structure.group_identifiers[2], 15u);
  EXPECT_EQ(tables->GroupLength(0), 25u);
}

TEST(HintTables, DamagedDataIsCorrupt) {
  Offsets good;
  const std::string bytes = ThreePages(good);
  struct Case {
    const char* what;
    std::string bytes;
    Offsets at;
  };
  Offsets inside = good;
  // The page offset table's lists run up to byte 42, so 40 is already behind the cursor.
  inside.o = 40;  // inside the page offset table
  Offsets before = good;
  // Whichever of the two is read first moves the cursor past their common offset.
  before.o = good.s;  // the same place as the shared table
  Offsets past = good;
  // Passes the position check, as the outline table ends exactly there; reading the header then
  // finds no data.
  past.e = static_cast<std::int64_t>(bytes.size());
  Offsets no_shared = good;
  no_shared.s = 0;
  const Case cases[] = {
      {"outline table inside the page offset table", bytes, inside},
      {"two tables at one offset", bytes, before},
      {"a table at the end of the data", bytes, past},
      {"no shared object table", bytes, no_shared},
      {"truncated inside the shared references", bytes.substr(0, 40), good},
      {"truncated inside a header", bytes.substr(0, 20), good},
      {"empty data", "", good},
  };
  for (const Case& c : cases) EXPECT_THROW(Parse(c.bytes, 3, c.at), mvk::corrupt_data) << c.what;
}

TEST(HintTables, NegativeCountsAndOffsetsOverflow) {
  Offsets at;
  const std::string bytes = ThreePages(at);
  // The data are valid in both cases, so the negative argument alone causes the error, before the
  // stream is read.
  EXPECT_THROW(Parse(bytes, -1, at), std::overflow_error);
  Offsets negative = at;
  negative.i = -5;
  EXPECT_THROW(Parse(bytes, 3, negative), std::overflow_error);
}

// What the tables hold in memory follows the bits the data hold: a page count
// or a number of references that the data cannot back ends at the end of the
// data, never in an allocation sized by the count.
TEST(HintTables, CountsBeyondTheDataAreCorruptWithoutAllocating) {
  HintWriter w;
  PutPageHeader(w, {.least_objects = 1, .object_bits = 1});
  w.Put(0xFFFF, 16);
  Offsets at;
  // Any nonzero offset serves: parsing ends in the page offset table, before the other tables are
  // located.
  at.s = 1;
  // 2^31 - 1 pages of one bit each would take 256 MiB of counts.
  EXPECT_THROW(Parse(w.bytes(), 0x7FFFFFFF, at), mvk::corrupt_data);

  // Two pages that claim 2^32 - 1 shared references each.
  HintWriter refs;
  PutPageHeader(refs, {.least_objects = 1, .shared_count_bits = 32, .identifier_bits = 16});
  refs.Align();
  // The two counts themselves are present, so their sum, 2^33 - 2, is reached without overflow.
  // The identifiers would then need about 16 GiB, and 4 bytes follow.
  refs.Put(0xFFFFFFFF, 32).Put(0xFFFFFFFF, 32);
  refs.Put(1, 16).Put(2, 16);
  EXPECT_THROW(Parse(refs.bytes(), 2, at), mvk::corrupt_data);

  // A shared object table of 2^32 - 1 groups of 8 bits.
  HintWriter groups;
  PutPageHeader(groups, {.least_objects = 1});
  Offsets shared_at;
  shared_at.s = static_cast<std::int64_t>(groups.size());
  PutSharedTable(groups, 0, 0, 0, 0xFFFFFFFF, 10, 8);
  // Two bytes stand against a claim of almost 4 GiB of group lengths.
  groups.Put(1, 8).Put(2, 8);
  EXPECT_THROW(Parse(groups.bytes(), 1, shared_at), mvk::corrupt_data);
}

TEST(HintTables, FieldsOfWidthZeroTakeNoDataWhateverTheCount) {
  HintWriter w;
  PutPageHeader(w, {.least_objects = 3, .least_length = 700});
  Offsets at;
  at.s = static_cast<std::int64_t>(w.size());
  // The largest 32-bit group count, with no list behind it: at width 0 the header is the whole
  // table.
  PutSharedTable(w, 0, 0, 1, 0xFFFFFFFF, 90, 0);
  const std::int32_t pages = 0x7FFFFFFF;
  const auto tables = Parse(w.bytes(), pages, at);
  EXPECT_EQ(tables->ObjectCount(pages - 1), 3u);
  EXPECT_EQ(tables->PageLength(pages - 1), 700u);
  EXPECT_EQ(tables->SharedReferenceCount(pages - 1), 0u);
  // The last valid index, one below total_entries.
  EXPECT_EQ(tables->GroupLength(0xFFFFFFFE), 90u);
  EXPECT_THROW(tables->ObjectCount(pages), mvk::corrupt_data);
  // Converted to an unsigned 64-bit index, -1 is past the end like any page that is too high.
  EXPECT_THROW(tables->ObjectCount(-1), mvk::corrupt_data);
  // Sums over every page, without a walk.
  EXPECT_EQ(tables->SumObjectCounts(pages, 0), 3ull * (pages - 1));
  EXPECT_EQ(tables->SumPageLengths(pages, -1), 700ull * pages);
  // The range leaves out group 0, which makes 2^32 - 2 groups. The product needs 64 bits.
  EXPECT_EQ(tables->SumGroupLengths(1, 0xFFFFFFFF), 90u * 0xFFFFFFFEull);
  // Pages other than the first (0) start at 1, 4, 7, ...
  EXPECT_EQ(tables->FindPageByFirstObject(1, 0), 1);
  EXPECT_EQ(tables->FindPageByFirstObject(7, 0), 3);
  // Object 8 lies inside the page that starts at 7, and only exact starts match.
  EXPECT_EQ(tables->FindPageByFirstObject(8, 0), -1);
  EXPECT_EQ(tables->FindPageByFirstObject(7, 5), 2);
  // One page too far: with page 0 skipped, the last page starts at 1 + 3 * (pages - 2).
  EXPECT_EQ(tables->FindPageByFirstObject(1 + 3ll * (pages - 1), 0), -1);
}

TEST(HintTables, PageSumsSkipTheFirstPage) {
  Offsets at;
  const std::string bytes = ThreePages(at);
  const auto tables = Parse(bytes, 3, at);
  // Objects 2, 5, 3 and lengths 105, 100, 109; page 1 is the first page.
  EXPECT_EQ(tables->SumObjectCounts(3, 1), 5u);
  // End is exclusive, so with page 1 skipped only page 0 is left.
  EXPECT_EQ(tables->SumObjectCounts(2, 1), 2u);
  EXPECT_EQ(tables->SumPageLengths(3, 1), 214u);
  EXPECT_EQ(tables->SumPageLengths(3, -1), 314u);
  // End may equal the page count, 3 here, but not exceed it.
  EXPECT_THROW(tables->SumPageLengths(4, 1), mvk::corrupt_data);
  EXPECT_EQ(tables->FindPageByFirstObject(1, 1), 0);
  // Page 0 holds objects 1 and 2 and page 1 is left out, so page 2 starts at 3.
  EXPECT_EQ(tables->FindPageByFirstObject(3, 1), 2);
  EXPECT_EQ(tables->FindPageByFirstObject(2, 1), -1);
}

TEST(HintTables, FieldsWiderThan32BitsKeepTheirLowBits) {
  HintWriter w;
  // With a least count of 0, ObjectCount returns the packed field itself.
  PutPageHeader(w, {.least_objects = 0, .object_bits = 40});
  // The top byte of each 40-bit field, AB and 01, is to be dropped. The second field starts at bit
  // 40, which checks that the step from field to field is still the full width.
  w.Put(0xAB12345678ull, 40).Put(0x01FFFFFFFFull, 40).Align();
  Offsets at;
  at.s = static_cast<std::int64_t>(w.size());
  // The shared table cannot be left out even when it describes no groups.
  PutSharedTable(w, 0, 0, 0, 0, 0, 0);
  const auto tables = Parse(w.bytes(), 2, at);
  EXPECT_EQ(tables->ObjectCount(0), 0x12345678u);
  EXPECT_EQ(tables->ObjectCount(1), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace morvane::pdf::store
