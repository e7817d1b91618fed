#include "engine/store/store.h"

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/char_classes.h"
#include "engine/store/container_impl.h"
#include "engine/store/indirect_object.h"
#include "engine/store/lexer.h"
#include "engine/store/security/security_handler.h"
#include "engine/store/token_readers.h"
#include "engine/store/xref_normal_section.h"
#include "engine/store/xref_repaired_section.h"
#include "engine/store/xref_stream_section.h"

namespace morvane::pdf::store {

namespace {

// The identities of containers parsed out of object stream m start here:
// beyond every position in a file, and apart for each object stream.
std::uint64_t ObjectStreamBase(std::int32_t m) { return (static_cast<std::uint64_t>(m) + 1) << 32; }

}  // namespace

Store::Store() = default;

Store::Store(std::shared_ptr<mvk::data_store> data) : data_(std::move(data)) {
  file_length_ = data_->length();
  modified_ = false;
  Open();
  // A file that repair cannot recover fails here: the trailer is what the
  // repair scan is run for.
  highest_object_number_ = GetTrailer().AsDictionary().Get("Size").GetInteger() - 1;
}

Store::~Store() = default;

// ---- Opening

bool Store::Open() {
  mvk::transient_heap_scope scope;
  data_io::BufferedDataStore& stream = *data_io::MakeBufferedDataStoreInHeap(scope.heap(), data_);
  repair_ = false;
  scan_failed_ = false;
  linearization_object_.reset();
  linearization_dictionary_.reset();
  hint_tables_.reset();
  hint_state_ = HintState::kUndecided;
  // A repair of an earlier run may have seen less of the file.
  xref_cache_->erase_if(
      [](const std::uint64_t& key, const auto&) { return key == kRepairedSectionKey; });

  data_->request_ranges({{0, kHeaderSearchLength}});
  const bool has_header = data_io::FindStringForward("%PDF", stream, kHeaderSearchLength);
  if (has_header) {
    ReadHeaderVersion(stream);
    header_offset_ = static_cast<std::int64_t>(stream.Position() - 4);
  } else {
    // A lost header alone does not make a file unreadable; the end of the
    // file decides below whether it is a PDF at all.
    header_version_.reset();
    header_offset_ = 0;
  }
  stream.Seek(static_cast<std::uint64_t>(header_offset_));

  std::uint64_t start = 0;
  if (has_header && DetectLinearization(start, stream)) {
    linearization_dictionary_ = Object::FromIndirectObject(this, linearization_object_);
    linearization_dictionary_->AsDictionary();
  } else {
    // The source's length now: a probe run again after an update appended
    // to the file finds the new end.
    const std::uint64_t end = data_->length();
    stream.Seek(end);
    data_->request_ranges({{0, end}});
    const bool found = data_io::FindStringBackward(stream, "%%EOF", kTailSearchWindow) &&
                       data_io::FindStringBackward(stream, "startxref", kTailSearchWindow);
    // Neither header nor end of a PDF: not a PDF file.
    if (!has_header && !found) throw mvk::corrupt_data();
    const std::optional<std::uint64_t> value = found ? ReadStartXRef(stream) : std::nullopt;
    if (!value) {
      repair_ = true;
      return true;
    }
    start = *value;
  }
  start_offset_ = start;
  if (!first_start_offset_) first_start_offset_ = start;
  if (!ValidateStartSection()) repair_ = true;
  return true;
}

void Store::ReadHeaderVersion(data_io::BufferedDataStore& stream) {
  const std::uint8_t* p;
  const std::size_t n = stream.Peek(p, 5);
  if (n < 2 || p[0] != '-') return;  // no version: the one known stays
  if (n < 4 || p[1] < '1' || p[1] > '9') {
    header_version_.reset();
    return;
  }
  PdfVersion version{p[1] - '0', 0};
  if (p[2] == '.' && IsDecimalDigit(p[3])) {
    version.minor = p[3] - '0';
    if (n >= 5 && IsDecimalDigit(p[4])) version.minor = version.minor * 10 + (p[4] - '0');
  }
  header_version_ = version;
}

std::optional<std::uint64_t> Store::ReadStartXRef(data_io::BufferedDataStore& stream) {
  // A tail that does not give a usable offset (nothing after "startxref", a
  // real, a negative or absurd number, a word) is damage like any other:
  // the file is repaired.
  try {
    SkipWhiteSpaceAndComments(stream);
    if (!stream.EnsureAvailable(false)) return std::nullopt;
    const NumberToken token = ReadNumber(stream);
    if (token.kind == ObjectKind::kReal || token.integer <= 0) return std::nullopt;
    return mvk::checked_offset_add(static_cast<std::uint64_t>(token.integer),
                                   static_cast<std::uint64_t>(header_offset_));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool Store::DetectLinearization(std::uint64_t& start, data_io::BufferedDataStore& stream) {
  if (!data_->use_linearized_open(start, stream)) return false;
  linearization_object_ = ReadLinearizationObject(&start);
  return linearization_object_ != nullptr;
}

bool Store::ValidateStartSection() {
  // A catalog that is not where the data say condemns the whole table: the
  // file is repaired, rather than that one object found by scanning.
  validating_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{validating_};
  try {
    // The whole chain must read: a section that cannot be read, or a Prev
    // that leads back into the chain, would hide every object of the older
    // sections.
    std::shared_ptr<XRefSection> section = GetXRefSection(start_offset_, false);
    std::vector<std::int64_t> visited{static_cast<std::int64_t>(start_offset_)};
    for (std::int64_t prev; (prev = section->GetPrev()) != 0;) {
      if (std::find(visited.begin(), visited.end(), prev) != visited.end())
        throw mvk::corrupt_data();
      visited.push_back(prev);
      section = GetXRefSection(static_cast<std::uint64_t>(prev), false);
    }
    const Dictionary trailer = GetTrailer().AsDictionary();
    // A trailer without a usable Size is damage: repair sets one.
    if (trailer.Get("Size").GetInteger() < 1) throw mvk::corrupt_data();
    // The catalog of an encrypted file may sit in an encrypted object
    // stream: it cannot be read before the security handler is installed,
    // so only the cross-reference data are checked then.
    if (trailer.GetUnresolved("Encrypt").IsNull()) {
      // So does a page tree whose root the data list as free: a scan of
      // the file finds it. One merely misplaced is found by its own scan.
      const std::optional<Dictionary> root = trailer.GetOptionalDictionary("Root");
      bool pages_lost = false;
      if (root && root->GetUnresolved("Pages").GetKind() == ObjectKind::kReference) {
        try {
          pages_lost = root->Get("Pages").IsNull();
        } catch (const mvk::corrupt_data&) {
        }
      }
      if (pages_lost) throw mvk::corrupt_data();
    }
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    ForgetDamagedReads();
    return false;
  }
}

void Store::ForgetDamagedReads() {
  // Neither sections nor objects read through the damaged data may be
  // found once the repaired section stands in for them.
  xref_cache_->clear();
  DropObjectsReadFromFile();
}

// ---- Cross-reference data

std::shared_ptr<XRefSection> Store::GetXRefSection(std::uint64_t offset, bool repair) {
  const std::uint64_t key = repair ? kRepairedSectionKey : offset;
  XRefCache::value_ref section =
      xref_cache_->get(key, [&](const std::uint64_t&) { return ReadXRefSection(offset, repair); });
  return std::shared_ptr<XRefSection>(section, section->get());
}

mvk::engine_unique_ptr<XRefSection> Store::ReadXRefSection(std::uint64_t offset, bool repair) {
  if (repair) return mvk::make_engine_unique<XRefRepairedSection>(*this, kRepairedSectionKey);
  mvk::transient_heap_scope scope;
  data_io::BufferedDataStore& stream =
      *data_io::MakeBufferedDataStoreInHeapAt(scope.heap(), data_, offset);
  SkipWhiteSpaceAndComments(stream);
  stream.EnsureAvailable(true);
  if (CursorByte(stream) == 'x')
    return mvk::make_engine_unique<XRefNormalSection>(*this, offset, stream);
  return mvk::make_engine_unique<XRefStreamSection>(*this, offset, stream);
}

XRefEntry Store::FindXRefEntry(std::int32_t number) {
  if (number < 0) mvk::throw_overflow_error();
  std::shared_ptr<XRefSection> section = GetXRefSection(start_offset_, repair_);
  // Held in place: most look-ups end in the first section.
  boost::container::small_vector<std::int64_t, 4> visited{static_cast<std::int64_t>(start_offset_)};
  for (;;) {
    const XRefEntry entry = section->Lookup(*this, number);
    if (entry.type != XRefEntry::kAbsent) return entry;
    const std::int64_t prev = section->GetPrev();
    // The end of the chain, or a section met before (a Prev that points
    // back at its own section or a newer one).
    if (prev == 0 || std::find(visited.begin(), visited.end(), prev) != visited.end()) return {};
    visited.push_back(prev);
    section = GetXRefSection(static_cast<std::uint64_t>(prev), false);
  }
}

std::vector<std::pair<std::int32_t, std::int32_t>> Store::GetListedObjectNumbers() {
  std::vector<XRefSection::ListedRun> runs;
  std::shared_ptr<XRefSection> section = GetXRefSection(start_offset_, repair_);
  // The chain as FindXRefEntry walks it.
  std::vector<std::int64_t> visited{static_cast<std::int64_t>(start_offset_)};
  for (;;) {
    section->AppendListedRuns(*this, runs);
    const std::int64_t prev = section->GetPrev();
    if (prev == 0 || std::find(visited.begin(), visited.end(), prev) != visited.end()) break;
    visited.push_back(prev);
    section = GetXRefSection(static_cast<std::uint64_t>(prev), false);
  }
  std::sort(runs.begin(), runs.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  constexpr std::uint64_t kEnd = std::numeric_limits<std::int32_t>::max();
  std::vector<std::pair<std::int32_t, std::int32_t>> merged;
  for (const XRefSection::ListedRun& run : runs) {
    if (run.first >= kEnd) break;
    const auto first = static_cast<std::int32_t>(run.first);
    const auto end =
        static_cast<std::int32_t>(std::min(kEnd, run.first + std::min(run.count, kEnd)));
    if (!merged.empty() && first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, end);
    else
      merged.emplace_back(first, end);
  }
  return merged;
}

std::shared_ptr<IndirectObject> Store::GetTrailerIndirectObject() {
  return GetXRefSection(start_offset_, repair_)->GetTrailer();
}

Object Store::GetTrailer() { return Object::FromIndirectObject(this, GetTrailerIndirectObject()); }

Dictionary Store::GetRoot() { return GetTrailer().AsDictionary().GetDictionary("Root"); }

std::int32_t Store::GetPageCount() {
  if (linearization_dictionary_)
    return linearization_dictionary_->AsDictionary().GetRequiredInteger("N");
  return GetRoot().GetDictionary("Pages").GetRequiredInteger("Count");
}

XRefForm Store::GetXRefForm() { return GetXRefSection(start_offset_, repair_)->Form(); }

// ---- Objects

ObjectImplPtr Store::ResolveReference(ObjectReference reference) {
  // A load can recurse (an object stream is itself an object).
  mvk::check_stack_depth();
  std::shared_ptr<IndirectObject> object = GetIndirectObject(reference, true);
  if (object->generation() != reference.generation) return ObjectImplPtr::Null(this);
  return ObjectImplPtr::FromIndirectObject(this, object);
}

Object Store::GetObject(ObjectReference reference) {
  return Object(ResolveReference(reference), &GetMorvaneContext());
}

std::shared_ptr<IndirectObject> Store::GetIndirectObject(ObjectReference reference, bool touch) {
  return object_cache_.GetOrBuild(reference.number, touch,
                                  [&] { return LoadIndirectObject(reference); });
}

std::shared_ptr<IndirectObject> Store::GetCachedIndirectObject(const IndirectObject* object) {
  if (object->outside_cache()) return nullptr;
  std::shared_ptr<IndirectObject> cached = object_cache_.Find(object->number(), false);
  return cached.get() == object ? cached : nullptr;
}

std::shared_ptr<IndirectObject> Store::LoadIndirectObject(ObjectReference reference) {
  if (reference.number < 0) mvk::throw_overflow_error();
  if (!data_) {
    if (loader_) {
      if (std::shared_ptr<IndirectObject> object = loader_(*this, reference)) return object;
    }
    return NullIndirectObject();
  }
  const XRefEntry entry = FindXRefEntry(reference.number);
  switch (entry.type) {
    case XRefEntry::kInUse:
      try {
        return ParseObjectAt(entry.offset(), reference.number);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        std::shared_ptr<IndirectObject> found = LoadFoundByScan(reference.number, entry.offset());
        if (!found) throw;
        return found;
      }
    case XRefEntry::kCompressed:
      return LoadFromObjectStream(entry.stream_number(), reference);
    case XRefEntry::kUnplaced: {
      // An object the table lists at offset 0 is looked for as one not
      // where the table says; a catalog so listed condemns the table.
      if (validating_) throw mvk::corrupt_data();
      std::shared_ptr<IndirectObject> found = LoadFoundByScan(reference.number, 0);
      return found ? found : NullIndirectObject();
    }
    default:
      return NullIndirectObject();
  }
}

std::shared_ptr<IndirectObject> Store::ParseObjectAt(std::uint64_t offset, std::int32_t number) {
  mvk::transient_heap_scope scope;
  data_io::BufferedDataStore& stream =
      *data_io::MakeBufferedDataStoreInHeapAt(scope.heap(), data_, offset);
  ObjectParseOptions options;
  options.expected = ObjectReference{number, 0};
  return MakeSharedIndirectObject(GetMorvaneContext(), stream, this, options);
}

std::optional<ObjectReference> Store::ReadObjectHeaderAt(std::uint64_t offset) {
  if (!data_) return std::nullopt;
  mvk::transient_heap_scope scope;
  data_io::BufferedDataStore& stream =
      *data_io::MakeBufferedDataStoreInHeapAt(scope.heap(), data_, offset);
  try {
    ObjectReference header;
    for (std::int32_t* part : {&header.number, &header.generation}) {
      SkipWhiteSpaceAndComments(stream);
      if (!stream.EnsureAvailable(false) || !IsDecimalDigit(CursorByte(stream))) return std::nullopt;
      *part = ReadInteger(stream);
    }
    SkipWhiteSpaceAndComments(stream);
    const std::uint8_t* p;
    if (stream.Peek(p, 3) < 3 || std::memcmp(p, "obj", 3) != 0) return std::nullopt;
    return header;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::shared_ptr<IndirectObject> Store::LoadFoundByScan(std::int32_t number,
                                                       std::uint64_t listed) {
  // The repaired section is the table already, there is no file to scan,
  // or a scan found nothing to stand on.
  if (repair_ || validating_ || !data_ || scan_failed_) return nullptr;
  std::shared_ptr<XRefSection> scanned;
  try {
    scanned = GetXRefSection(kRepairedSectionKey, true);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    scan_failed_ = true;
    return nullptr;
  }
  std::shared_ptr<IndirectObject> object;
  std::string where;
  try {
    const XRefEntry found = scanned->Lookup(*this, number);
    if (found.type == XRefEntry::kInUse && found.offset() != listed) {
      object = ParseObjectAt(found.offset(), number);
      where = "at byte " + std::to_string(found.offset());
    } else if (found.type == XRefEntry::kCompressed) {
      object = LoadFromObjectStream(found.stream_number(), {number, 0});
      where = "in object stream " + std::to_string(found.stream_number());
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Nothing better than the failure at the listed offset.
    return nullptr;
  }
  if (!object) return nullptr;
  NoteRepair(object->reference(), "not at byte " + std::to_string(listed) +
                                      " where the cross-reference data put it; found " + where +
                                      " by scanning the file");
  return object;
}

std::vector<Store::RepairNote> Store::GetRepairNotes() const {
  const std::lock_guard lock(repair_notes_mutex_);
  return {repair_notes_.begin(), repair_notes_.end()};
}

void Store::NoteRepair(ObjectReference object, std::string what) {
  const std::lock_guard lock(repair_notes_mutex_);
  repair_notes_.insert({object.number, object.generation, std::move(what)});
}

namespace {

// Object streams whose decoded data exceed this are read through the
// stream for each object instead of being held.
constexpr std::uint64_t kMaxHeldObjectStream = std::uint64_t{64} << 20;

// Reads one pair of an object stream's header at the cursor; false when it
// is malformed.
bool ReadObjectStreamPair(data_io::BufferedStream& data, std::int32_t& number,
                          std::int32_t& offset) {
  SkipWhiteSpaceAndComments(data);
  data.EnsureAvailable(true);
  const std::uint64_t before = data.Position();
  number = ReadInteger(data);
  SkipWhiteSpaceAndComments(data);
  data.EnsureAvailable(true);
  offset = ReadInteger(data);
  // Tokens without digits read as 0 without moving: a count of them
  // would otherwise spin.
  return data.Position() != before;
}

}  // namespace

ObjectStreamContents Store::ReadObjectStreamContents(const Dictionary& dictionary) {
  const std::int32_t count = dictionary.GetRequiredInteger("N");
  ObjectStreamContents contents;
  try {
    contents.first = dictionary.GetRequiredInteger("First");
  } catch (const mvk::corrupt_data&) {
    // Absent or not an integer: each load of an object fails.
  }
  std::vector<std::uint8_t, mvk::allocator<std::uint8_t>> bytes;
  // Data that fail to decode are not held either: read through the stream,
  // the objects before the damage still load, and the others fail as the
  // decoder does.
  try {
    mvk::owned_data_block_stream source = dictionary.OpenStream(true, nullptr);
    for (mvk::data_block block = source->next_block(); !block.empty();
         block = source->next_block()) {
      if (bytes.size() + block.length > kMaxHeldObjectStream) return contents;
      bytes.insert(bytes.end(), block.data, block.data + block.length);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return contents;
  }
  contents.length = bytes.size();
  contents.data = mvk::make_engine_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
  mvk::transient_heap_scope scope;
  data_io::BufferedDataStore& data =
      *data_io::MakeBufferedDataStoreInHeap(scope.heap(), contents.data);
  for (std::int32_t i = 0; i < count; ++i) {
    ObjectStreamContents::Pair pair{};
    try {
      if (!ReadObjectStreamPair(data, pair.number, pair.offset)) throw mvk::corrupt_data();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      contents.header_damaged = true;
      break;
    }
    pair.end = data.Position();
    contents.pairs.push_back(pair);
  }
  // By number, pairs of one number in stream order: the first found by a
  // binary search is the first in the stream, the one that wins.
  std::stable_sort(contents.pairs.begin(), contents.pairs.end(),
                   [](const auto& a, const auto& b) { return a.number < b.number; });
  return contents;
}

namespace {

// An object's place in an object stream: First plus its offset, not inside
// the header pairs read up to its own.
std::uint64_t PlaceInObjectStream(std::optional<std::int32_t> first, std::int32_t relative,
                                  std::uint64_t header_end) {
  std::int32_t target;
  if (!first || !mvk::try_checked_add_i32(*first, relative, target) || target < 0 ||
      static_cast<std::uint64_t>(target) < header_end)
    throw mvk::corrupt_data();
  return static_cast<std::uint64_t>(target);
}

}  // namespace

std::optional<std::uint64_t> ObjectStreamContents::Find(std::int32_t number) const {
  // The first pair that names the object wins.
  const auto pair = std::lower_bound(
      pairs.begin(), pairs.end(), number,
      [](const ObjectStreamContents::Pair& p, std::int32_t n) { return p.number < n; });
  if (pair == pairs.end() || pair->number != number) {
    if (header_damaged) throw mvk::corrupt_data();
    return std::nullopt;
  }
  return PlaceInObjectStream(first, pair->offset, pair->end);
}

Dictionary Store::ParseObjectStreamObject(std::int32_t stream_number, std::uint64_t offset) {
  // Parsed for the loads that need it only; it does not enter the object
  // cache.
  std::shared_ptr<IndirectObject> object = ParseObjectAt(offset, stream_number);
  object->set_outside_cache(true);
  return Object::FromIndirectObject(this, object).AsDictionary();
}

std::shared_ptr<ObjectStreamContents> Store::GetObjectStreamContents(std::int32_t stream_number,
                                                                     std::uint64_t offset) {
  return object_stream_cache_->get(offset, [&](const std::uint64_t&) {
    return ReadObjectStreamContents(ParseObjectStreamObject(stream_number, offset));
  });
}

std::shared_ptr<IndirectObject> Store::LoadFromObjectStream(std::int32_t stream_number,
                                                            ObjectReference reference) {
  if (stream_number < 0) mvk::throw_overflow_error();
  const XRefEntry entry = FindXRefEntry(stream_number);
  if (entry.type != XRefEntry::kInUse) throw mvk::corrupt_data();

  // The object stream was decrypted as a whole: its objects get no
  // decrypter of their own. Their generation is the reference's.
  ObjectParseOptions options;
  options.expected = reference;
  options.parse_header = false;
  options.base_offset = ObjectStreamBase(stream_number);
  mvk::transient_heap_scope scope;

  // The file's data are decoded once and held for every object of the
  // stream.
  const std::shared_ptr<ObjectStreamContents> contents =
      GetObjectStreamContents(stream_number, entry.offset());
  if (contents->data) {
    const std::optional<std::uint64_t> place = contents->Find(reference.number);
    if (!place) return NullIndirectObject();
    data_io::BufferedDataStore& data =
        *data_io::MakeBufferedDataStoreInHeapAt(scope.heap(), contents->data, *place);
    return MakeSharedIndirectObject(GetMorvaneContext(), data, this, options);
  }

  // Data not held: read through the stream up to the object. Data set in
  // memory by an edit are read as they are; else the file's, decrypted and
  // decoded.
  const Dictionary dictionary = ParseObjectStreamObject(stream_number, entry.offset());
  const std::int32_t count = dictionary.GetRequiredInteger("N");
  data_io::BufferedDataBlockStream& data = *data_io::MakeBufferedDataBlockStreamInHeap(
      scope.heap(), dictionary.payload().HasReplacedData() ? dictionary.OpenReplacedStream()
                                                           : dictionary.OpenStream(true, nullptr));
  std::optional<std::int32_t> relative;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t number, offset;
    if (!ReadObjectStreamPair(data, number, offset)) throw mvk::corrupt_data();
    if (number == reference.number) {
      relative = offset;
      break;
    }
  }
  if (!relative) return NullIndirectObject();
  const std::uint64_t target =
      PlaceInObjectStream(dictionary.GetRequiredInteger("First"), *relative, data.Position());
  data.Advance(target - data.Position());
  return MakeSharedIndirectObject(GetMorvaneContext(), data, this, options);
}

void Store::DropObjectsReadFromFile() {
  // Object streams were decoded (and decrypted) as things then stood.
  object_stream_cache_->clear();
  object_cache_.DropIf(
      [](const IndirectObject& object) { return object.state() == IndirectObject::kAsRead; });
}

std::shared_ptr<IndirectObject> Store::CreateIndirectObject(ObjectReference reference,
                                                            ObjectKind kind) {
  if (std::shared_ptr<IndirectObject> found = object_cache_.Find(reference.number, true))
    return found;
  std::shared_ptr<IndirectObject> object = MakeSharedIndirectObject(this, reference);
  ObjectList& list = object->top_level();
  mvk::transient_heap& arena = object->arena();
  switch (kind) {
    case ObjectKind::kBoolean:
      list.AppendBoolean(false);
      break;
    case ObjectKind::kInteger:
      list.AppendInteger(0);
      break;
    case ObjectKind::kReal:
      list.AppendReal(0);
      break;
    case ObjectKind::kName:
    case ObjectKind::kString:
      list.AppendByteString(ByteStringData::Copy(arena, {}), kind == ObjectKind::kName);
      break;
    case ObjectKind::kArray:
    case ObjectKind::kDictionary: {
      const IdentityRecord identity{static_cast<std::uint64_t>(NextSerial()), -1};
      list.AppendContainer(ContainerImpl::NewInHeap(arena, object.get(), identity),
                           kind == ObjectKind::kDictionary);
      break;
    }
    case ObjectKind::kInteger64:
      list.AppendInteger64(0);
      break;
    default:
      list.AppendNull();
      break;
  }
  return AddCreatedObject(std::move(object));
}

std::shared_ptr<IndirectObject> Store::AddCreatedObject(std::shared_ptr<IndirectObject> object) {
  NoteObjectNumber(object->number());
  std::shared_ptr<IndirectObject> cached = object_cache_.Insert(object->number(), object);
  // Another thread may have made or loaded the number meanwhile: that one
  // stays, unchanged.
  if (cached.get() != object.get()) return cached;
  cached->set_state(IndirectObject::kCreated);
  NoteWrite();
  change_log_.Promote(cached);
  return cached;
}

}  // namespace morvane::pdf::store
