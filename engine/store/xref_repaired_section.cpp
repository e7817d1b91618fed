#include "engine/store/xref_repaired_section.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/subrange_data_store.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/char_classes.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/lexer.h"
#include "engine/store/null_versioner.h"
#include "engine/store/store.h"
#include "engine/store/token_readers.h"

namespace morvane::pdf::store {

namespace {

// Numbers above this cannot be entered: the trailer's Size, one more than
// the highest number, must stay a 32-bit integer.
constexpr std::int32_t kMaxObjectNumber = std::numeric_limits<std::int32_t>::max() - 1;

// Work units of one scan step, besides what its parsing charges.
constexpr std::int32_t kStepCharge = 1000;

// An object header is looked for in this many bytes.
constexpr std::size_t kHeaderWindow = 64;

constexpr std::uint64_t kNowhere = std::numeric_limits<std::uint64_t>::max();

bool IsName(const Object& value, std::string_view name) {
  return value.GetKind() == ObjectKind::kName && value.GetBytes() == name;
}

// A dictionary value read as stored: nothing is resolved during the scan.
std::optional<Dictionary> AsStoredDictionary(const std::shared_ptr<IndirectObject>& object) {
  const Object value = Object::FromIndirectObject(nullptr, object);
  if (value.GetKind() != ObjectKind::kDictionary) return std::nullopt;
  return value.AsDictionary();
}

// A trailer that names a catalog: by reference, or (in damaged files) by
// giving the dictionary itself.
bool HasRoot(const Dictionary& dictionary) {
  const ObjectKind kind = dictionary.GetUnresolved("Root").GetKind();
  return kind == ObjectKind::kReference || kind == ObjectKind::kDictionary;
}

// A trailer of one entry, Root, for a file whose trailers are all lost.
std::shared_ptr<IndirectObject> TrailerNamingRoot(Store& store, ObjectReference root) {
  std::shared_ptr<IndirectObject> trailer = MakeSharedIndirectObject(&store, {});
  trailer->set_outside_cache(true);
  mvk::transient_heap& arena = trailer->arena();
  ContainerImpl* dictionary = ContainerImpl::NewInHeap(
      arena, trailer.get(), {static_cast<std::uint64_t>(store.NextSerial()), -1});
  dictionary->elements().AppendByteString(ByteStringData::Copy(arena, "Root"), true);
  dictionary->elements().AppendReference(root);
  trailer->top_level().AppendContainer(dictionary, true);
  return trailer;
}

// Size becomes the count of object numbers, whatever the trailer held there
// (a damaged trailer may give a string, or null).
void SetSize(const Dictionary& trailer, std::int32_t size) {
  ObjectImpl* node = ContainerImpl::FindValueNode(trailer.GetValue(), "Size");
  if (node == NullVersioner::Node()) {
    trailer.SetInteger("Size", size);
    return;
  }
  ObjectValue* record = ObjectValue::New(node->list()->arena(), ObjectKind::kInteger);
  record->integer = size;
  node->InstallValue(record);
}

// The first occurrence of a literal at or after a position. The answer is
// remembered: it also holds for every later position up to it (and "none"
// for every later position), so the scan's searches read the file about
// once, whatever it holds.
class ForwardFinder {
 public:
  ForwardFinder(mvk::transient_heap& heap, const std::shared_ptr<mvk::data_store>& data,
                std::string_view literal)
      : stream_(*data_io::MakeBufferedDataStoreInHeap(heap, data)), literal_(literal) {}

  // The literal's offset, or kNowhere.
  std::uint64_t Next(std::uint64_t from) {
    if (searched_ && from >= from_ && (found_ == kNowhere || found_ >= from)) return found_;
    stream_.Seek(from);
    searched_ = true;
    from_ = from;
    found_ = data_io::FindStringForward(literal_, stream_, kNowhere)
                 ? stream_.Position() - literal_.size()
                 : kNowhere;
    return found_;
  }

 private:
  data_io::BufferedDataStore& stream_;
  std::string_view literal_;
  bool searched_ = false;
  std::uint64_t from_ = 0;
  std::uint64_t found_ = kNowhere;
};

// The file handed out in pieces of at most kPiece bytes, remembering the
// end of the furthest piece: how far a parse read, within a piece.
class ReachRecorder final : public mvk::data_store {
 public:
  static constexpr std::uint64_t kPiece = 4096;

  explicit ReachRecorder(std::shared_ptr<mvk::data_store> file)
      : data_store(file->length()), file_(std::move(file)) {}

  mvk::data_block get_block(const std::uint64_t& offset) override {
    mvk::data_block block = file_->get_block(offset);
    block.length = std::min(block.length, kPiece);
    reach_ = std::max(reach_, offset + block.length);
    return block;
  }

  std::uint64_t reach() const { return reach_; }

 private:
  std::shared_ptr<mvk::data_store> file_;
  std::uint64_t reach_ = 0;
};

class RepairScanner {
 public:
  RepairScanner(Store& store, mvk::transient_heap& heap)
      : store_(store),
        data_(store.data()),
        length_(data_->length()),
        // An object header takes at least eight bytes; only object streams
        // can list more objects than that, and not more than this.
        entry_limit_(length_ / 4 + (std::uint64_t{1} << 20)),
        heap_(heap),
        stream_(*data_io::MakeBufferedDataStoreInHeapAt(heap, data_, 0)),
        objs_(heap, data_, "obj"),
        trailers_(heap, data_, "trailer"),
        tables_(heap, data_, "xref"),
        stream_ends_(heap, data_, "endstream"),
        looker_(*data_io::MakeBufferedDataStoreInHeapAt(heap, data_, 0)),
        overreach_budget_(length_) {}

  void Run();

  XRefRepairedSection::FoundList found;
  std::shared_ptr<IndirectObject> trailer;
  bool trailer_from_stream = false;
  std::optional<ObjectReference> catalog;
  std::int32_t max_number = 0;

 private:
  // One step at the cursor; true when it read something. resume_ is where
  // the scan goes on should it fail.
  bool Step();
  // Whether "n g obj" starts at the cursor; its numbers and length.
  bool AtObjectHeader(std::int32_t& number, std::int32_t& generation, std::size_t& length);
  bool AtKeyword(std::string_view keyword);
  void SkipToken();
  // The object whose header starts at the offset; the cursor is after it.
  void ScanObject(std::int32_t number, std::int32_t generation, std::uint64_t at);
  void ScanTrailer();
  void SkipTable();
  // Parses one value from an offset, no further than where the next object
  // header or trailer could start; should that fail, or cut a token, whole.
  // *after is where the value ended.
  std::shared_ptr<IndirectObject> ParseValue(std::optional<ObjectReference> identity,
                                             std::uint64_t from, std::uint64_t* after);
  // One value of the data from an offset.
  std::shared_ptr<IndirectObject> ParseValueIn(const std::shared_ptr<mvk::data_store>& data,
                                               std::optional<ObjectReference> identity,
                                               std::uint64_t from, std::uint64_t* after);
  // Whether a value read whole from an offset holds no object header and
  // is followed by what ends an object's (or a trailer's) value. Moves the
  // cursor.
  bool EndsWell(const std::shared_ptr<IndirectObject>& value, std::uint64_t from,
                std::uint64_t after, bool trailer);
  // Whether the "obj" at an offset ends an object header.
  bool HeaderBefore(std::uint64_t obj);
  void EnterCompressedObjects(const std::shared_ptr<IndirectObject>& object);
  void Enter(std::int32_t number, XRefEntry entry);

  Store& store_;
  std::shared_ptr<mvk::data_store> data_;
  std::uint64_t length_;
  std::uint64_t entry_limit_;
  mvk::transient_heap& heap_;
  data_io::BufferedDataStore& stream_;
  ForwardFinder objs_;
  ForwardFinder trailers_;
  ForwardFinder tables_;
  ForwardFinder stream_ends_;
  // Reads around places the finders found.
  data_io::BufferedDataStore& looker_;
  std::uint64_t resume_ = 0;
  std::uint64_t overreach_budget_;
};

void RepairScanner::Run() {
  // The first line is the header.
  SkipToNextLine(stream_);
  // Failed steps since the last step that read something.
  int failures = 0;
  TimeSliceBudget* const budget = GetTimeSliceBudget();
  while (found.size() < entry_limit_) {
    const mvk::transient_heap::mark step(heap_);
    ConsumeTimeSlice(budget, kStepCharge);
    SkipWhiteSpaceAndComments(stream_);
    if (!stream_.EnsureAvailable(false)) break;
    const std::uint64_t start = stream_.Position();
    resume_ = start + 1;
    try {
      if (Step()) failures = 0;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // A broken value, a truncated object: go on after its header, so that
      // whatever the value covered is scanned too.
      stream_.Seek(std::max(resume_, start + 1));
      // A long run of failures is garbage, not a file: the scan stops there
      // and keeps what it found before.
      if (++failures > XRefRepairedSection::kMaxFailures) break;
    }
  }
}

bool RepairScanner::Step() {
  const std::uint8_t c = CursorByte(stream_);
  std::int32_t number, generation;
  std::size_t header;
  if (IsDecimalDigit(c) && AtObjectHeader(number, generation, header)) {
    const std::uint64_t at = stream_.Position();
    stream_.Advance(header);
    resume_ = stream_.Position();
    ScanObject(number, generation, at);
    return true;
  }
  if (c == 't' && AtKeyword("trailer")) {
    stream_.Advance(7);
    resume_ = stream_.Position();
    ScanTrailer();
    return true;
  }
  if (c == 'x' && AtKeyword("xref")) {
    stream_.Advance(4);
    SkipTable();
    return true;
  }
  // Nothing starts here (binary data outside a stream, a stray keyword or
  // number): passed over a token at a time, at the cost of no failure.
  SkipToken();
  return false;
}

bool RepairScanner::AtObjectHeader(std::int32_t& number, std::int32_t& generation,
                                   std::size_t& length) {
  const std::uint8_t* p;
  const std::size_t n = stream_.Peek(p, kHeaderWindow);
  std::size_t i = 0;
  auto read_number = [&](std::int32_t& value) {
    const std::size_t begin = i;
    std::int64_t v = 0;
    while (i < n && IsDecimalDigit(p[i]) && i - begin < 10) v = v * 10 + (p[i++] - '0');
    if (i == begin || (i < n && IsDecimalDigit(p[i])) ||
        v > std::numeric_limits<std::int32_t>::max())
      return false;
    value = static_cast<std::int32_t>(v);
    return true;
  };
  auto skip_white_space = [&] {
    const std::size_t begin = i;
    while (i < n && HasClass(p[i], kWhiteSpace)) ++i;
    return i > begin;
  };
  if (!read_number(number) || !skip_white_space() || !read_number(generation) ||
      !skip_white_space() || n - i < 3 || std::memcmp(p + i, "obj", 3) != 0)
    return false;
  i += 3;
  if (i < n && !HasClass(p[i], kTokenEnd)) return false;
  length = i;
  return true;
}

bool RepairScanner::AtKeyword(std::string_view keyword) {
  const std::uint8_t* p;
  return stream_.Peek(p, keyword.size()) >= keyword.size() &&
         std::memcmp(p, keyword.data(), keyword.size()) == 0;
}

void RepairScanner::SkipToken() {
  const std::uint64_t start = stream_.Position();
  stream_.SkipUntilClass(kCharClasses, kTokenEnd);
  if (stream_.Position() == start) stream_.AdvanceOne();
}

std::shared_ptr<IndirectObject> RepairScanner::ParseValueIn(
    const std::shared_ptr<mvk::data_store>& data, std::optional<ObjectReference> identity,
    std::uint64_t from, std::uint64_t* after) {
  data_io::BufferedDataStore& stream = *data_io::MakeBufferedDataStoreInHeapAt(heap_, data, from);
  ObjectParseOptions options;
  options.expected = identity;
  options.parse_header = false;
  std::shared_ptr<IndirectObject> object =
      MakeSharedIndirectObject(GetMorvaneContext(), stream, &store_, options);
  object->set_outside_cache(true);
  *after = stream.Position();
  return object;
}

bool RepairScanner::HeaderBefore(std::uint64_t obj) {
  // "n g obj": white space before "obj", digits, white space, digits, and
  // a token end (or the start of the file) before them.
  constexpr std::uint64_t kLookBack = kHeaderWindow;
  const std::uint64_t from = obj > kLookBack ? obj - kLookBack : 0;
  looker_.Seek(from);
  const std::uint8_t* p;
  const auto length = static_cast<std::size_t>(obj - from);
  if (looker_.Peek(p, length) < length) return false;
  std::size_t i = length;
  for (int part = 0; part < 2; ++part) {
    const std::size_t spaces = i;
    while (i > 0 && HasClass(p[i - 1], kWhiteSpace)) --i;
    if (i == spaces) return false;
    const std::size_t digits = i;
    while (i > 0 && IsDecimalDigit(p[i - 1])) --i;
    if (i == digits) return false;
  }
  return i > 0 ? HasClass(p[i - 1], kTokenEnd) : from == 0;
}

bool RepairScanner::EndsWell(const std::shared_ptr<IndirectObject>& value, std::uint64_t from,
                             std::uint64_t after, bool trailer) {
  // No object header inside: a string left open would otherwise swallow
  // the objects up to a ")" that closes it.
  for (std::uint64_t obj = objs_.Next(from); obj < after; obj = objs_.Next(obj + 3))
    if (HeaderBefore(obj)) return false;
  if (!trailer)
    if (const std::optional<Dictionary> dictionary = AsStoredDictionary(value))
      if (dictionary->payload().HasStream()) return true;
  stream_.Seek(after);
  SkipWhiteSpaceAndComments(stream_);
  if (!stream_.EnsureAvailable(false)) return true;
  return trailer ? AtKeyword("startxref") || AtKeyword("xref") : AtKeyword("endobj");
}

std::shared_ptr<IndirectObject> RepairScanner::ParseValue(std::optional<ObjectReference> identity,
                                                          std::uint64_t from,
                                                          std::uint64_t* after) {
  // Where the next object or trailer could start, going by the words alone.
  const std::uint64_t window =
      std::min({objs_.Next(from), trailers_.Next(from), tables_.Next(from), length_});
  // Offsets stay those of the file; the data end where the window does.
  std::shared_ptr<IndirectObject> cut;
  std::exception_ptr failure;
  try {
    cut = ParseValueIn(mvk::make_shared_subrange_data_store(data_, 0, window), identity, from,
                       after);
    if (*after < window) return cut;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (window == length_ || overreach_budget_ == 0) {
    if (failure) std::rethrow_exception(failure);
    return cut;
  }
  // The value failed within the window, or a token of it runs to the
  // window's end: the words may stand inside the value (a string
  // "(abobjcd)", a name /Nameobj). It is read whole, and kept when it ends
  // where a value ends well. Reads past the window that are not kept come
  // out of a budget of the file's length, so that no file makes the scan
  // read it over and over.
  const auto recorder = mvk::make_engine_shared<ReachRecorder>(data_);
  std::uint64_t whole_after = 0;
  try {
    std::shared_ptr<IndirectObject> whole = ParseValueIn(recorder, identity, from, &whole_after);
    if (EndsWell(whole, from, whole_after, !identity)) {
      *after = whole_after;
      return whole;
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  const std::uint64_t overreach = recorder->reach() > window ? recorder->reach() - window : 0;
  overreach_budget_ -= std::min(overreach_budget_, overreach);
  if (failure) std::rethrow_exception(failure);
  return cut;
}

void RepairScanner::ScanObject(std::int32_t number, std::int32_t generation, std::uint64_t at) {
  // Entered before its value is parsed: a value that fails to parse leaves
  // the entry in place.
  Enter(number, XRefEntry::InUse(generation, at));
  std::uint64_t after = resume_;
  const ObjectReference reference{number, generation};
  std::shared_ptr<IndirectObject> object = ParseValue(reference, resume_, &after);
  std::uint64_t next = after;
  if (const std::optional<Dictionary> dictionary = AsStoredDictionary(object)) {
    if (dictionary->payload().HasStream()) {
      const std::uint64_t data = dictionary->payload().stream_position();
      const std::uint64_t end = stream_ends_.Next(data);
      if (end == kNowhere) {
        // Data without an end: what follows them is scanned as it comes.
        resume_ = data;
        throw mvk::corrupt_data();
      }
      next = end + 9;
    }
    const Object type = dictionary->GetUnresolved("Type");
    if (IsName(type, "XRef") && HasRoot(*dictionary)) {
      // A cross-reference stream's dictionary is its section's trailer.
      trailer = object;
      trailer_from_stream = true;
    } else if (IsName(type, "ObjStm") && dictionary->payload().HasStream()) {
      EnterCompressedObjects(object);
    } else if (IsName(type, "Catalog")) {
      catalog = reference;
    }
  }
  stream_.Seek(next);
  SkipWhiteSpaceAndComments(stream_);
  if (AtKeyword("endobj")) stream_.Advance(6);
}

void RepairScanner::ScanTrailer() {
  std::uint64_t after = resume_;
  std::shared_ptr<IndirectObject> candidate = ParseValue(std::nullopt, resume_, &after);
  stream_.Seek(after);
  const std::optional<Dictionary> dictionary = AsStoredDictionary(candidate);
  if (dictionary && HasRoot(*dictionary)) {
    trailer = std::move(candidate);
    trailer_from_stream = false;
  }
}

void RepairScanner::SkipTable() {
  // Its entries are not trusted; the trailer after it is the next step's.
  for (;;) {
    SkipWhiteSpaceAndComments(stream_);
    if (!stream_.EnsureAvailable(false) || CursorByte(stream_) == 't') return;
    SkipToken();
  }
}

void RepairScanner::EnterCompressedObjects(const std::shared_ptr<IndirectObject>& object) {
  try {
    object->set_decrypter(store_.MakeDecrypter(object->reference(), object->arena()));
    const Dictionary dictionary = *AsStoredDictionary(object);
    const std::int32_t count = dictionary.GetUnresolved("N").GetInteger();
    mvk::transient_heap_scope scope;
    data_io::BufferedDataBlockStream& data = *data_io::MakeBufferedDataBlockStreamInHeap(
        scope.heap(), dictionary.OpenStream(true, nullptr));
    for (std::int32_t i = 0; i < count && found.size() < entry_limit_; ++i) {
      const std::uint64_t before = data.Position();
      SkipWhiteSpaceAndComments(data);
      if (!data.EnsureAvailable(false)) break;
      const std::int32_t number = ReadInteger(data);
      SkipWhiteSpaceAndComments(data);
      ReadInteger(data);  // its offset: the pairs are searched by number when loading
      if (data.Position() == before) break;
      Enter(number, XRefEntry::Compressed(object->number(), i));
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A stream that cannot be read (damaged, or encrypted before a handler
    // is there) adds what was read before.
  }
}

void RepairScanner::Enter(std::int32_t number, XRefEntry entry) {
  // Number 0 is the head of the free list, never an object.
  if (number < 1 || number > kMaxObjectNumber) return;
  found.emplace_back(number, entry);
  max_number = std::max(max_number, number);
}

}  // namespace

XRefRepairedSection::XRefRepairedSection(Store& store, std::uint64_t offset) : XRefSection(offset) {
  mvk::transient_heap_scope scope;
  RepairScanner scanner(store, scope.heap());
  scanner.Run();

  trailer_ = std::move(scanner.trailer);
  if (!trailer_) {
    if (!scanner.catalog) throw mvk::corrupt_data();
    trailer_ = TrailerNamingRoot(store, *scanner.catalog);
  }
  trailer_->set_not_written();
  const Dictionary trailer = Object::FromIndirectObject(nullptr, trailer_).AsDictionary();
  if (scanner.trailer_from_stream)
    form_ = XRefForm::kStream;
  else if (!trailer.GetUnresolved("XRefStm").IsNull())
    form_ = XRefForm::kHybrid;
  SetSize(trailer, scanner.max_number + 1);

  // The last definition of each number wins.
  FoundList& found = scanner.found;
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (i + 1 < found.size() && found[i + 1].first == found[i].first) continue;
    entries_.push_back(found[i]);
  }
}

XRefEntry XRefRepairedSection::Lookup(Store&, std::int32_t number) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), number,
                             [](const Found& entry, std::int32_t n) { return entry.first < n; });
  if (it == entries_.end() || it->first != number) return {};
  return it->second;
}

void XRefRepairedSection::AppendListedRuns(Store&, std::vector<ListedRun>& runs) {
  // Entries are sorted by number: consecutive numbers form one run.
  for (const Found& entry : entries_) {
    const auto n = static_cast<std::uint64_t>(entry.first);
    if (!runs.empty() && runs.back().first + runs.back().count == n)
      ++runs.back().count;
    else
      runs.push_back({n, 1});
  }
}

std::uint64_t XRefRepairedSection::MemorySize() const {
  return sizeof(*this) + entries_.capacity() * sizeof(Found) + ObjectSize(trailer_);
}

}  // namespace morvane::pdf::store
