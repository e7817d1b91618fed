#include "engine/store/xref_normal_section.h"

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/store/char_classes.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/lexer.h"
#include "engine/store/store.h"
#include "engine/store/token_readers.h"

namespace morvane::pdf::store {

namespace {

constexpr std::uint64_t kEntryWidth = 20;
constexpr std::uint64_t kMaxEntryWidth = 21;

// A count or first object number of a subsection header.
std::uint64_t ReadHeaderNumber(data_io::BufferedStream& stream) {
  const std::int32_t value = ReadInteger(stream);
  if (value < 0) mvk::throw_overflow_error();
  return static_cast<std::uint64_t>(value);
}

bool StartsNumber(std::uint8_t c) {
  return !HasClass(c, kNotDecimalDigit) || c == '+' || c == '-' || c == '.';
}

}  // namespace

XRefNormalSection::XRefNormalSection(Store& store, std::uint64_t offset,
                                     data_io::BufferedStream& stream)
    : XRefGoodSection(offset), header_offset_(store.header_offset()) {
  ExpectKeyword(stream, "xref");
  SkipWhiteSpaceAndComments(stream);
  for (;;) {
    stream.EnsureAvailable(true);
    if (CursorByte(stream) == 't') break;
    const std::uint64_t first = ReadHeaderNumber(stream);
    stream.SkipWhileClass(kCharClasses, kWhiteSpace);
    stream.EnsureAvailable(true);
    if (HasClass(CursorByte(stream), kNotDecimalDigit)) throw mvk::corrupt_data();
    const std::uint64_t count = ReadHeaderNumber(stream);
    SkipToNextLine(stream);
    // The type byte sits at index 17; the white space after it ends the
    // entry: LF alone (19 bytes), CR LF or SP LF (20), and from some
    // writers SP CR LF (21).
    std::uint64_t width = kEntryWidth;
    const std::uint8_t* p;
    if (count > 0 && stream.Peek(p, kMaxEntryWidth + 1) >= kMaxEntryWidth + 1 &&
        (p[17] == 'n' || p[17] == 'f') && HasClass(p[18], kWhiteSpace)) {
      width = 19;
      while (width < kMaxEntryWidth && HasClass(p[width], kWhiteSpace)) ++width;
    }
    subsections_.push_back({first, count, stream.Position(), width});
    stream.Advance(mvk::checked_array_size(width, count));
    stream.SkipWhileClass(kCharClasses, kWhiteSpace);
  }

  ExpectKeyword(stream, "trailer");
  SkipWhiteSpaceAndComments(stream);
  ObjectParseOptions options;
  trailer_ = MakeSharedIndirectObject(GetMorvaneContext(), stream, &store, options);
  trailer_->set_outside_cache(true);
  trailer_->set_not_written();
  // Read as stored: nothing is resolved while the chain is being read.
  const Dictionary trailer = Object::FromIndirectObject(nullptr, trailer_).AsDictionary();

  const Object prev = trailer.GetUnresolved("Prev");
  if (!prev.IsNull()) {
    const std::int64_t value = prev.GetInteger64();
    if (value < 0) mvk::throw_overflow_error();
    prev_ = mvk::add_checked_size(header_offset_, value);
  } else if (subsections_.size() == 1) {
    // The only section of a file: a table that wrongly starts at 1 is read
    // as starting at 0.
    subsections_.front().first = 0;
  }

  const Object xref_stm = trailer.GetUnresolved("XRefStm");
  if (!xref_stm.IsNull()) {
    const std::int64_t value = xref_stm.GetInteger64();
    if (value < 0) mvk::throw_overflow_error();
    const std::int64_t candidate = mvk::add_checked_size(header_offset_, value);
    if (static_cast<std::uint64_t>(candidate) != offset &&
        LooksLikeObject(store, static_cast<std::uint64_t>(candidate)))
      xref_stm_ = candidate;
  }
}

bool XRefNormalSection::LooksLikeObject(Store& store, std::uint64_t offset) {
  mvk::transient_heap_scope scope;
  data_io::BufferedDataStore& stream =
      *data_io::MakeBufferedDataStoreInHeapAt(scope.heap(), store.data(), offset);
  for (int token = 0; token < 2; ++token) {
    SkipWhiteSpaceAndComments(stream);
    if (!stream.EnsureAvailable(false) || !StartsNumber(CursorByte(stream))) return false;
    stream.SkipUntilClass(kCharClasses, kTokenEnd);
  }
  SkipWhiteSpaceAndComments(stream);
  return stream.EnsureAvailable(false) && CursorByte(stream) == 'o';
}

XRefEntry XRefNormalSection::Lookup(Store& store, std::int32_t number) {
  const XRefEntry entry = XRefGoodSection::Lookup(store, number);
  // Hybrid files list the objects of their object streams as free in the
  // table, for readers that know only tables: a free entry (or one in use
  // without a place) is no answer while the stream has one.
  if ((entry.type != XRefEntry::kAbsent && entry.type != XRefEntry::kFree &&
       entry.type != XRefEntry::kUnplaced) ||
      xref_stm_ < 0 ||
      xref_stm_unusable_.load())
    return entry;
  try {
    std::shared_ptr<XRefSection> stream_section =
        store.GetXRefSection(static_cast<std::uint64_t>(xref_stm_), false);
    // Only a stream counts: a table there could lead back here.
    if (stream_section->IsStreamSection()) {
      const XRefEntry hidden = stream_section->Lookup(store, number);
      return hidden.type == XRefEntry::kAbsent || hidden.type == XRefEntry::kFree ||
                     hidden.type == XRefEntry::kUnplaced
                 ? entry
                 : hidden;
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // An unusable XRefStm target is not an error: the table stands alone.
  }
  xref_stm_unusable_.store(true);
  return entry;
}

void XRefNormalSection::AppendListedRuns(Store& store, std::vector<ListedRun>& runs) {
  XRefGoodSection::AppendListedRuns(store, runs);
  if (xref_stm_ < 0 || xref_stm_unusable_.load()) return;
  try {
    std::shared_ptr<XRefSection> stream_section =
        store.GetXRefSection(static_cast<std::uint64_t>(xref_stm_), false);
    if (stream_section->IsStreamSection()) {
      stream_section->AppendListedRuns(store, runs);
      return;
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  xref_stm_unusable_.store(true);
}

void XRefNormalSection::ReadEntries(Store& store, std::uint64_t offset, XRefEntry* out,
                                    std::uint64_t count) {
  mvk::transient_heap_scope scope;
  data_io::BufferedDataStore& stream =
      *data_io::MakeBufferedDataStoreInHeapAt(scope.heap(), store.data(), offset);
  for (std::uint64_t k = 0; k < count; ++k) {
    // The entry's own line end is not examined: 19- and 20-byte entries
    // parse alike.
    stream.SkipWhileClass(kCharClasses, kWhiteSpace);
    // Ten digits reach past 2^31: a file over 2 GB lists such offsets.
    const NumberToken token = ReadNumber(stream);
    if (token.kind != ObjectKind::kInteger && token.kind != ObjectKind::kInteger64)
      throw mvk::corrupt_data();
    const std::int64_t position = token.integer;
    if (position < 0) mvk::throw_overflow_error();
    stream.SkipWhileClass(kCharClasses, kWhiteSpace);
    const std::int32_t generation = ReadInteger(stream);
    stream.SkipWhileClass(kCharClasses, kWhiteSpace);
    stream.EnsureAvailable(true);
    const std::uint8_t type = CursorByte(stream);
    if (type != 'n' && type != 'f') throw mvk::corrupt_data();
    stream.AdvanceOne();
    if (type == 'f') {
      out[k] = XRefEntry::Free(generation);
    } else if (position == 0) {
      // In use, but no place given: the object may yet be in the file.
      out[k] = XRefEntry::Unplaced(generation);
    } else {
      out[k] = XRefEntry::InUse(
          generation, static_cast<std::uint64_t>(mvk::add_checked_size(header_offset_, position)));
    }
  }
}

std::uint64_t XRefNormalSection::MemorySize() const {
  return sizeof(*this) + subsections_.capacity() * sizeof(Subsection) + ObjectSize(trailer_);
}

}  // namespace morvane::pdf::store
