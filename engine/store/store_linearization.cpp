// The store's linearization side: the linearization dictionary at the start
// of a file, the hint tables of its primary hint stream, the page look-ups
// they answer without the page tree, and the byte ranges a page needs, which
// a data source that fetches progressively can fetch ahead.
#include <algorithm>
#include <boost/thread/exceptions.hpp>
#include <limits>
#include <set>
#include <stdexcept>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/indirect_object.h"
#include "engine/store/lexer.h"
#include "engine/store/store.h"
#include "engine/store/union_data_block_stream.h"

namespace morvane::pdf::store {

namespace {

// Cross-reference table entries are fetched in blocks of this many.
constexpr std::uint64_t kEntriesPerBlock = 128;
constexpr std::uint64_t kEntryBytes = 20;
constexpr std::uint64_t kEntryBlockBytes = kEntriesPerBlock * kEntryBytes;
// How much of the main cross-reference section the hint data requests take.
constexpr std::uint64_t kMainSectionStart = 2688;
constexpr std::uint64_t kFileTail = 512;

// A non-negative file offset or length: an integer of either width, a
// negative one std::overflow_error.
std::uint64_t NonNegative(const Object& value) {
  const std::int64_t v = value.GetInteger64();
  if (v < 0) mvk::throw_overflow_error();
  return static_cast<std::uint64_t>(v);
}

// An optional offset of the hint stream's dictionary: 0 when absent.
std::int64_t OptionalOffset(const Dictionary& dictionary, std::string_view key) {
  const Object value = dictionary.Get(key);
  return value.IsNull() ? 0 : value.GetInteger64();
}

// Byte ranges gathered in any order, answered sorted, merged and cut to the
// file.
class RangeList {
 public:
  explicit RangeList(std::uint64_t file_length) : file_length_(file_length) {}

  void Add(std::uint64_t offset, std::uint64_t length) {
    const std::uint64_t end = std::min(mvk::checked_offset_add(offset, length), file_length_);
    if (offset < end) ranges_.push_back({offset, end - offset});
  }

  std::vector<mvk::byte_range> Take() {
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<mvk::byte_range> merged;
    for (const mvk::byte_range& r : ranges_) {
      if (!merged.empty() && r.offset <= merged.back().offset + merged.back().length) {
        const std::uint64_t end =
            std::max(merged.back().offset + merged.back().length, r.offset + r.length);
        merged.back().length = end - merged.back().offset;
      } else {
        merged.push_back(r);
      }
    }
    return merged;
  }

 private:
  std::uint64_t file_length_;
  std::vector<mvk::byte_range> ranges_;
};

void Request(mvk::data_store& data, const std::vector<mvk::byte_range>& ranges) {
  data.request_ranges(std::set<mvk::byte_range>(ranges.begin(), ranges.end()));
}

// The object the reader is at, whatever number it carries (the
// linearization dictionary and the hint streams are found by position, not
// by number), kept out of the store's object cache.
std::shared_ptr<IndirectObject> ParseObjectAtPosition(Store* store,
                                                      data_io::BufferedDataStore& reader) {
  ObjectParseOptions options;
  options.expected = ObjectReference{};
  options.accept_any_number = true;
  std::shared_ptr<IndirectObject> object =
      MakeSharedIndirectObject(GetMorvaneContext(), reader, store, options);
  object->set_outside_cache(true);
  return object;
}

}  // namespace

// ---- The linearization dictionary

std::shared_ptr<IndirectObject> Store::ReadLinearizationObject(std::uint64_t* end) {
  try {
    mvk::transient_heap_scope scope;
    data_io::BufferedDataStore& reader = *data_io::MakeBufferedDataStoreInHeapAt(
        scope.heap(), data_, static_cast<std::uint64_t>(header_offset_));
    // Passes the header line and a binary comment line.
    SkipWhiteSpaceAndComments(reader);
    std::shared_ptr<IndirectObject> object = ParseObjectAtPosition(this, reader);
    const Object value = Object::FromIndirectObject(this, object);
    if (value.GetKind() != ObjectKind::kDictionary) return nullptr;
    const Dictionary dictionary = value.AsDictionary();
    const Object linearized = dictionary.GetUnresolved("Linearized");
    if (!linearized.GetValue().IsNumber()) return nullptr;
    const double version = linearized.GetNumber();
    if (version < 1 || version >= 2) return nullptr;
    // A file changed incrementally after linearization no longer has the
    // length it states.
    const std::int64_t length = dictionary.GetUnresolved("L").GetInteger64();
    if (length < 0 ||
        mvk::add_checked_size(length, header_offset_) != static_cast<std::int64_t>(file_length_))
      return nullptr;
    SkipWhiteSpaceAndComments(reader);
    ExpectKeyword(reader, "endobj");
    SkipWhiteSpaceAndComments(reader);
    if (end) *end = reader.Position();
    return object;
  } catch (const mvk::corrupt_data&) {
    return nullptr;
  } catch (const std::overflow_error&) {
    // An L no file can have.
    return nullptr;
  }
}

std::optional<Object> Store::FindLinearizationDictionary() {
  if (linearization_dictionary_) return linearization_dictionary_;
  if (!data_) return std::nullopt;
  std::shared_ptr<IndirectObject> object = ReadLinearizationObject(nullptr);
  if (!object) return std::nullopt;
  return Object::FromIndirectObject(this, object);
}

// ---- Page look-up

std::int32_t Store::GetPageObjectNumberFromHints(std::int32_t page) {
  if (!linearization_dictionary_ || page_tree_edited_) return -1;
  const Dictionary linearization = linearization_dictionary_->AsDictionary();
  const std::int32_t count = linearization.GetRequiredInteger("N");
  if (page < 0 || page >= count) throw mvk::corrupt_data();
  const std::int32_t first_page = linearization.GetInteger("P", 0);
  if (page == first_page) return linearization.GetRequiredInteger("O");
  if (!HintTablesAvailable()) return -1;
  const std::uint64_t number = 1 + hint_tables_->SumObjectCounts(page, first_page);
  // Tables that count past the largest object number cannot be right.
  if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return -1;
  return static_cast<std::int32_t>(number);
}

std::int32_t Store::GetPageIndexFromHints(ObjectReference page) {
  if (!linearization_dictionary_ || page_tree_edited_) return -1;
  if (page.generation != 0) throw mvk::corrupt_data();
  const Dictionary linearization = linearization_dictionary_->AsDictionary();
  const std::int32_t first_page = linearization.GetInteger("P", 0);
  if (page.number == linearization.GetRequiredInteger("O")) return first_page;
  if (!HintTablesAvailable()) return -1;
  const std::int32_t index = hint_tables_->FindPageByFirstObject(page.number, first_page);
  if (index < 0) throw mvk::corrupt_data();
  return index;
}

// ---- Loading the tables

bool Store::HintTablesAvailable() {
  if (hint_state_ != HintState::kUndecided) return hint_state_ == HintState::kUsable;
  if (!linearization_dictionary_) {
    hint_state_ = HintState::kUnusable;
    return false;
  }
  try {
    LoadHintTables();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The tables only spare the page tree a walk: whatever makes them
    // unreadable (damage, a negative offset, a filter this system lacks)
    // leaves the tree to answer, for good.
    hint_state_ = HintState::kUnusable;
    return false;
  }
  hint_state_ = HintState::kUsable;
  return true;
}

void Store::LoadHintTables() {
  // One thread loads; others wait without holding up the engine, then find
  // the tables loaded (or try themselves when the load failed).
  while (hint_loading_) morvane::detail::BatonAwareWait(hint_loaded_);
  hint_loading_ = true;
  struct Done {
    Store& store;
    ~Done() {
      store.hint_loading_ = false;
      store.hint_loaded_.notify_all();
    }
  } done{*this};
  if (hint_tables_) return;
  if (!linearization_dictionary_) throw mvk::corrupt_data();

  mvk::transient_heap_scope scope;
  const Dictionary linearization = linearization_dictionary_->AsDictionary();
  const Array h = linearization.GetArray("H");
  if (h.size() < 2) throw mvk::corrupt_data();
  const std::int64_t primary_offset = h.GetInteger(0);
  if (primary_offset < 0) mvk::throw_overflow_error();
  const std::int64_t primary_length = h.Get(1).GetInteger64();

  // The hint streams are parsed where H puts them, whatever their numbers.
  auto parse_stream_at = [&](std::int64_t offset) {
    data_io::BufferedDataStore& reader = *data_io::MakeBufferedDataStoreInHeapAt(
        scope.heap(), data_,
        mvk::checked_offset_add(static_cast<std::uint64_t>(offset),
                                static_cast<std::uint64_t>(header_offset_)));
    return Object::FromIndirectObject(this, ParseObjectAtPosition(this, reader)).AsDictionary();
  };
  const Dictionary primary = parse_stream_at(primary_offset);
  const std::int64_t s = primary.GetRequiredInteger64("S");
  const std::int64_t o = OptionalOffset(primary, "O");
  const std::int64_t e = OptionalOffset(primary, "E");
  const std::int64_t i = OptionalOffset(primary, "I");
  const std::int64_t c = OptionalOffset(primary, "C");

  mvk::owned_data_block_stream source;
  if (h.size() == 4) {
    // The overflow stream's data continue the primary's: a table may
    // straddle the two.
    const std::int64_t overflow_offset = h.Get(2).GetInteger64();
    if (overflow_offset < 0) mvk::throw_overflow_error();
    auto both = mvk::make_engine_unique<UnionDataBlockStream>(false);
    both->AddMember(primary);
    both->AddMember(parse_stream_at(overflow_offset));
    source = std::move(both);
  } else {
    source = primary.payload().HasReplacedData() ? primary.OpenReplacedStream()
                                                 : primary.OpenStream(true, nullptr);
  }
  data_io::BufferedDataBlockStream& data =
      *data_io::MakeBufferedDataBlockStreamInHeap(scope.heap(), std::move(source));
  const std::int32_t page_count = linearization.GetRequiredInteger("N");
  mvk::engine_unique_ptr<HintTables> tables = mvk::make_engine_unique<HintTables>(
      data, page_count, s, o, e, c, i, primary_offset, primary_length);

  // The main section is the first-page section's Prev. Which form it takes
  // decides how a page's cross-reference entries are fetched.
  const std::int64_t main_section = GetXRefSection(start_offset_, false)->GetPrev();
  bool main_is_stream;
  if (main_section == 0) {
    main_is_stream = GetXRefForm() != XRefForm::kTable;
  } else {
    data_io::BufferedDataStore& reader = *data_io::MakeBufferedDataStoreInHeapAt(
        scope.heap(), data_, static_cast<std::uint64_t>(main_section));
    SkipWhiteSpaceAndComments(reader);
    const std::uint8_t* p;
    main_is_stream = reader.Peek(p, 1) == 0 || *p != 'x';
  }
  hint_tables_ = std::move(tables);
  main_xref_is_stream_ = main_is_stream;
}

// ---- Byte ranges

void Store::PrefetchPageData(std::int32_t page) {
  mvk::transient_heap_scope scope;
  if (linearization_dictionary_ &&
      page != linearization_dictionary_->AsDictionary().GetInteger("P", 0))
    RequestHintData();
  Request(*data_, GetPageByteRanges(page));
}

void Store::RequestHintData() {
  if (!linearization_dictionary_) return;
  mvk::transient_heap_scope scope;
  const Dictionary linearization = linearization_dictionary_->AsDictionary();
  const Object h_value = linearization.Get("H");
  if (h_value.GetKind() != ObjectKind::kArray) return;
  const Array h = h_value.AsArray();
  if (h.size() != 2 && h.size() != 4) return;
  const std::uint64_t header = static_cast<std::uint64_t>(header_offset_);
  RangeList ranges(file_length_);
  ranges.Add(mvk::checked_offset_add(NonNegative(h.Get(0)), header), NonNegative(h.Get(1)));
  if (h.size() == 4)
    ranges.Add(mvk::checked_offset_add(NonNegative(h.Get(2)), header), NonNegative(h.Get(3)));
  const std::int64_t main_section = GetXRefSection(start_offset_, false)->GetPrev();
  if (main_section > 0) ranges.Add(static_cast<std::uint64_t>(main_section), kMainSectionStart);
  const std::uint64_t tail = std::min(file_length_, kFileTail);
  ranges.Add(file_length_ - tail, tail);
  Request(*data_, ranges.Take());
}

std::vector<mvk::byte_range> Store::GetFirstPageByteRanges(const Dictionary& linearization) const {
  const Object e = linearization.Get("E");
  if (e.GetKind() != ObjectKind::kInteger && e.GetKind() != ObjectKind::kInteger64) return {};
  const std::uint64_t header = static_cast<std::uint64_t>(header_offset_);
  const std::uint64_t end = mvk::checked_offset_add(NonNegative(e), header);
  RangeList ranges(file_length_);
  // The primary hint stream sits inside the first page's part of the file,
  // but a reader of the first page does not need it.
  const Object h = linearization.Get("H");
  if (h.GetKind() == ObjectKind::kArray && h.AsArray().size() >= 2) {
    const std::uint64_t hint_start =
        mvk::checked_offset_add(NonNegative(h.AsArray().Get(0)), header);
    const std::uint64_t hint_end =
        mvk::checked_offset_add(hint_start, NonNegative(h.AsArray().Get(1)));
    if (hint_end < end) {
      ranges.Add(0, hint_start);
      ranges.Add(hint_end, end - hint_end);
      return ranges.Take();
    }
  }
  ranges.Add(0, end);
  return ranges.Take();
}

std::vector<mvk::byte_range> Store::GetPageByteRanges(std::int32_t page) {
  const std::vector<mvk::byte_range> whole_file{{0, file_length_}};
  if (!linearization_dictionary_) return whole_file;
  const Dictionary linearization = linearization_dictionary_->AsDictionary();
  const std::int32_t first_page = linearization.GetInteger("P", 0);
  if (page == first_page) return GetFirstPageByteRanges(linearization);
  if (!HintTablesAvailable()) return whole_file;
  const HintTables& tables = *hint_tables_;
  if (page < 0 || page >= tables.page_count()) throw mvk::corrupt_data();
  const std::uint64_t header = static_cast<std::uint64_t>(header_offset_);
  RangeList ranges(file_length_);

  // The page's own objects: the pages after the first page follow each
  // other from object 1 on.
  const XRefEntry first = FindXRefEntry(1);
  if (first.type != XRefEntry::kInUse) throw mvk::corrupt_data();
  ranges.Add(mvk::checked_offset_add(first.offset(), tables.SumPageLengths(page, first_page)),
             tables.PageLength(page));

  // Their cross-reference entries.
  std::uint64_t table_entries = 0;
  if (!main_xref_is_stream_)
    table_entries = mvk::checked_offset_add(
        mvk::checked_offset_add(NonNegative(linearization.GetRequired("T")), header), 1);
  auto add_entry_blocks = [&](std::uint64_t first_number, std::uint64_t last_number) {
    const std::uint64_t from = first_number / kEntriesPerBlock;
    const std::uint64_t to = last_number / kEntriesPerBlock + 1;
    ranges.Add(
        mvk::checked_offset_add(table_entries, mvk::checked_size_multiply(from, kEntryBlockBytes)),
        mvk::checked_size_multiply(to - from, kEntryBlockBytes));
  };
  if (main_xref_is_stream_) {
    const std::int64_t main_section = GetXRefSection(start_offset_, false)->GetPrev();
    ranges.Add(static_cast<std::uint64_t>(main_section),
               file_length_ - std::min(file_length_, static_cast<std::uint64_t>(main_section)));
  } else {
    const std::uint64_t v = 1 + tables.SumObjectCounts(page, first_page);
    add_entry_blocks(v, v + tables.ObjectCount(page));
  }

  // The shared object groups the page refers to, each once, in order, so
  // that the lengths of the groups before each are summed in one pass.
  const HintTables::PackedValues& identifiers = tables.shared_identifiers();
  const std::uint64_t reference_first = tables.FirstSharedReference(page);
  std::uint64_t references = tables.SharedReferenceCount(page);
  // Identifiers of width 0 all name group 0.
  if (identifiers.width() == 0) references = std::min<std::uint64_t>(references, 1);
  std::vector<std::uint32_t> groups;
  for (std::uint64_t k = 0; k < references; ++k) groups.push_back(identifiers[reference_first + k]);
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());

  const HintTables::SharedObjectHeader& shared = tables.shared_object_header();
  // The groups of the first page lie from its page object on, the others
  // from the shared section on: each group's place is its section's start
  // plus the lengths of the groups before it in that section.
  std::uint32_t summed_to = 0;
  std::uint64_t sum = 0;
  for (const std::uint32_t group : groups) {
    // A group the table does not have: the tables cannot say what the page
    // needs.
    if (group >= shared.total_entries) return whole_file;
    const bool in_first_page = group < shared.first_page_entries;
    if (!in_first_page && summed_to < shared.first_page_entries) {
      summed_to = shared.first_page_entries;
      sum = 0;
    }
    sum = mvk::checked_offset_add(sum, tables.SumGroupLengths(summed_to, group));
    summed_to = group;
    const std::uint64_t section =
        in_first_page ? tables.page_offset_header().first_page_location : shared.first_location;
    ranges.Add(mvk::checked_offset_add(mvk::checked_offset_add(section, sum), header),
               tables.GroupLength(group));
    if (!in_first_page && !main_xref_is_stream_) {
      const std::uint64_t number =
          std::uint64_t{shared.first_object} + (group - shared.first_page_entries);
      add_entry_blocks(number, number);
    }
  }
  return ranges.Take();
}

}  // namespace morvane::pdf::store
