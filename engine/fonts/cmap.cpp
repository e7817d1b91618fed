/*
 * Turns character codes of one to four bytes into CIDs or destination strings, and values back
 * into codes. The constructor runs ParseCMap, whose CMapParser stacks operands until an end
 * keyword hands them to AddCodeSpaceRange, MapCodeToString or MapCodeToCid. These fill a trie of
 * 256-entry nodes, one level for each byte of a code, with tag bits telling values, lists, child
 * nodes and placeholders apart. Map walks the finished trie, and ReverseLookup sorts its values on
 * first use. Predefined maps are shared through a cache, so a map must not change once it is
 * parsed.
 */
#include "engine/fonts/cmap.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "engine/fonts/predefined_cmaps.h"
#include "engine/fonts/sys_font_cache_context.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/char_classes.h"
#include "engine/store/content_stream_container.h"
#include "engine/store/content_stream_object_parser.h"
#include "engine/store/lexer.h"

namespace morvane::pdf::text {

CharCodeMap::~CharCodeMap() = default;

// An unknown registry or ordering is no error: it gives kAnyCollection, the same result as a font
// without a known character collection.
CMapCollection GetCIDCollection(std::string_view registry, std::string_view ordering) {
  if (registry != kStandardCidRegistry) return kAnyCollection;
  if (ordering == "Japan1") return kJapan1Collection;
  if (ordering == "CNS1") return kCNS1Collection;
  if (ordering == "GB1") return kGB1Collection;
  if (ordering == "Korea1") return kKorea1Collection;
  return kAnyCollection;
}

}  // namespace morvane::pdf::text

namespace morvane::pdf::cmap {

namespace {

// The low two bits are left for the tag, and the value is widened first so that its top bits
// survive the shift. Map gets it back with entry >> 2.
constexpr std::uint64_t LeafEntry(std::uint32_t value) {
  return (std::uint64_t{value} << 2) | kLeafTag;
}
// Stands for code space that has no node yet; bytes counts the current byte too. For 2 the entry
// is 7, and 7 / 4 = 1 is the number of bytes Map still has to skip.
constexpr std::uint64_t PlaceholderEntry(std::int32_t bytes) {
  return static_cast<std::uint64_t>(4 * bytes - 1);
}
// Placeholders carry the same tag as node pointers, so the tag alone is not enough: values below
// kFirstNodePointer are placeholders and must not be followed.
bool IsChildEntry(std::uint64_t entry) {
  return (entry & kEntryTagMask) == kNodeTag && entry >= kFirstNodePointer;
}

// Holds up to four bytes; with more, the leading ones would be shifted out. An empty string gives
// 0.
std::uint32_t CMapBigEndian(std::string_view bytes) {
  std::uint32_t v = 0;
  for (unsigned char b : bytes) v = (v << 8) | b;
  return v;
}

// A code string: 1 to 4 bytes.
std::string_view CheckedCode(std::string_view code) {
  if (code.empty() || code.size() > 4) throw mvk::corrupt_data();
  return code;
}

}  // namespace

CMapCharCodeMap::CMapCharCodeMap(MorvaneContext& context, mvk::data_block_stream& source,
                                 std::int32_t unit_width)
    : context_(context), heap_(4096, 1024), unit_width_(unit_width) {
  // The unit width has to be in place before the parse, because NewChild copies it from parent to
  // child and parsing happens entirely within this constructor.
  root_.unit_width = unit_width;
  ParseCMap(*this, source);
}

CMapCharCodeMap::~CMapCharCodeMap() = default;

void* CMapCharCodeMap::AllocateInTrie(std::size_t bytes, std::size_t alignment) {
  // The limit is tested by subtraction, so a huge request cannot overflow the sum. trie_bytes_
  // grows after the test and therefore stays within kMaxTrieBytes.
  if (bytes > kMaxTrieBytes - trie_bytes_) throw mvk::corrupt_data();
  trie_bytes_ += bytes;
  return heap_.allocate(bytes, alignment);
}

// depth is that of the new child, the number of code bytes before it. The child takes over the
// parent's bounds, so a code space recorded once near the root is filled in level by level as
// mappings create nodes.
CMapCodeNode* CMapCharCodeMap::NewChild(const CMapCodeNode& parent, std::int32_t depth) {
  auto* node = new (AllocateInTrie(sizeof(CMapCodeNode), alignof(CMapCodeNode))) CMapCodeNode;
  node->default_value = parent.default_value;
  node->unit_width = parent.unit_width;
  node->low = parent.low;
  node->high = parent.high;
  node->bounds_bytes = parent.bounds_bytes;
  // The code-space bounds continue at this depth: what remains of a code
  // there is in code space, unmapped.
  const std::int32_t remaining = node->bounds_bytes - depth;
  if (node->low <= node->high && remaining >= 1) {
    // Picks this level's byte out of the bounds. For <E08080> to <EFBFBF> at depth 1, two bytes
    // remain and the shift is 8, which gives 80 to BF, each a placeholder for two bytes. At the
    // last byte the entries become leaves with the default value instead.
    const int shift = 8 * (remaining - 1);
    const std::uint32_t first = (node->low >> shift) & 0xFF;
    const std::uint32_t last = (node->high >> shift) & 0xFF;
    const std::uint64_t entry = remaining == 1
                                    ? LeafEntry(static_cast<std::uint32_t>(node->default_value))
                                    : PlaceholderEntry(remaining);
    for (std::uint32_t b = first; b <= last; ++b) node->entries[b] = entry;
  }
  return node;
}

// Gives the child below one byte in a form that may be written to; depth is that of node itself. A
// value, list or placeholder in the entry is replaced by a new node, so a shorter code mapped
// there earlier is lost. node must not be shared, or the change would show under other prefixes
// too; walking down from the root through this method ensures that.
CMapCodeNode* CMapCharCodeMap::EnsureChild(CMapCodeNode& node, std::uint8_t byte,
                                           std::int32_t depth) {
  std::uint64_t& entry = node.entries[byte];
  if (IsChildEntry(entry)) {
    auto* child = const_cast<CMapCodeNode*>(ChildOfEntry(entry));
    if (!child->shared) return child;
    // This prefix gets a node of its own; the copy's children are reached
    // from the original too.
    auto* copy = new (AllocateInTrie(sizeof(CMapCodeNode), alignof(CMapCodeNode)))
        CMapCodeNode(*child);
    // The child left behind keeps its shared mark even if one prefix alone still uses it. That
    // costs at most a needless copy later, while clearing the mark too early would let a write
    // reach other prefixes.
    copy->shared = false;
    for (const std::uint64_t e : copy->entries)
      if (IsChildEntry(e)) const_cast<CMapCodeNode*>(ChildOfEntry(e))->shared = true;
    entry = reinterpret_cast<std::uint64_t>(copy) + kNodeTag;
    return copy;
  }
  CMapCodeNode* child = NewChild(node, depth + 1);
  entry = reinterpret_cast<std::uint64_t>(child) + kNodeTag;
  return child;
}

// Walks all bytes but the last and creates the nodes that are missing, so the caller can set the
// entry of the last byte. A one-byte code gives the root. The code must not be empty, which
// callers check with CheckedCode first.
CMapCodeNode& CMapCharCodeMap::NodeForLastByte(std::string_view code) {
  CMapCodeNode* node = &root_;
  for (std::size_t i = 0; i + 1 < code.size(); ++i)
    node = EnsureChild(*node, static_cast<std::uint8_t>(code[i]), static_cast<std::int32_t>(i));
  return *node;
}

// Ends of different length are cut to the shorter one, from the front: <00> and <FFFF> become 00
// to FF. The order is checked on whole numbers, but AddCodeSpace then treats each byte position as
// a range of its own.
void CMapCharCodeMap::AddCodeSpaceRange(std::string_view low, std::string_view high) {
  const std::size_t n = std::min(low.size(), high.size());
  if (n == 0 || low.size() > 4 || high.size() > 4) throw mvk::corrupt_data();
  low = low.substr(0, n);
  high = high.substr(0, n);
  if (CMapBigEndian(high) < CMapBigEndian(low)) throw mvk::corrupt_data();
  AddCodeSpace(root_, reinterpret_cast<const std::uint8_t*>(low.data()),
               reinterpret_cast<const std::uint8_t*>(high.data()), static_cast<std::int32_t>(n),
               0);
}

void CMapCharCodeMap::AddCodeSpace(CMapCodeNode& node, const std::uint8_t* low,
                                   const std::uint8_t* high, std::int32_t n,
                                   std::int32_t depth) {
  if (n == 1) {
    // A value already stored here goes back to the default, so a code space has to be declared
    // before the mappings of its codes. Bytes that lead to a child are left alone.
    for (std::uint32_t b = low[0]; b <= high[0]; ++b)
      if (!IsChildEntry(node.entries[b]))
        node.entries[b] = LeafEntry(static_cast<std::uint32_t>(node.default_value));
    return;
  }
  // low above high means the node has no bounds yet. The first range is just recorded, with
  // placeholders, and nodes are made when a mapping needs them. A node holds a single pair of
  // bounds, so further ranges take the path below and build their nodes at once.
  if (node.low > node.high) {
    std::uint32_t lo = 0, hi = 0;
    for (std::int32_t k = 0; k < n; ++k) {
      lo = (lo << 8) | low[k];
      hi = (hi << 8) | high[k];
    }
    node.low = lo;
    node.high = hi;
    node.bounds_bytes = n + depth;
    for (std::uint32_t b = low[0]; b <= high[0]; ++b)
      if (!IsChildEntry(node.entries[b])) node.entries[b] = PlaceholderEntry(n);
    return;
  }
  // Every byte that has no child yet gets the same one: made alike, they
  // stay one node until a mapping writes through one of them (a UTF-8
  // map's four-byte range would otherwise make some 12,000 nodes).
  CMapCodeNode* fresh = nullptr;
  for (std::uint32_t b = low[0]; b <= high[0]; ++b) {
    std::uint64_t& entry = node.entries[b];
    if (IsChildEntry(entry)) {
      AddCodeSpace(*EnsureChild(node, static_cast<std::uint8_t>(b), depth), low + 1, high + 1,
                   n - 1, depth + 1);
      continue;
    }
    // The first byte without a child makes the node and fills it completely; later bytes point to
    // the same node and mark it shared. From then on EnsureChild copies it before a write.
    if (!fresh) {
      fresh = NewChild(node, depth + 1);
      AddCodeSpace(*fresh, low + 1, high + 1, n - 1, depth + 1);
    } else {
      fresh->shared = true;
    }
    entry = reinterpret_cast<std::uint64_t>(fresh) + kNodeTag;
  }
}

// Cuts the destination into units and adds k, the code's offset in its range, to the last unit
// without a carry into the one before. With two-byte units, <00660069> and k = 1 give 66 and 6A.
// One unit is stored as a plain value, several as a list; an empty destination becomes an empty
// list, which differs from an unmapped code.
void CMapCharCodeMap::MapCodeToString(std::string_view code, std::string_view destination,
                                      std::uint32_t k) {
  CheckedCode(code);
  const std::size_t n = destination.size();
  const std::size_t unit = unit_width_ < 2 ? 1 : static_cast<std::size_t>(unit_width_);
  if (n % unit != 0) throw mvk::corrupt_data();
  const std::size_t m = n / unit;
  CMapCodeNode& node = NodeForLastByte(code);
  std::uint64_t& entry = node.entries[static_cast<std::uint8_t>(code.back())];
  ++mappings_;
  if (m == 1) {
    entry = LeafEntry(CMapBigEndian(destination) + k);
    return;
  }
  // The list starts with its length. Its alignment of eight bytes keeps the low bits of the
  // address free for the tag.
  auto* list = static_cast<std::uint32_t*>(
      AllocateInTrie(sizeof(std::uint32_t) * (m + 1), alignof(std::uint64_t)));
  list[0] = static_cast<std::uint32_t>(m);
  for (std::size_t i = 0; i < m; ++i)
    list[1 + i] = CMapBigEndian(destination.substr(i * unit, unit));
  if (m > 0) list[m] += k;
  entry = reinterpret_cast<std::uint64_t>(list) + kListTag;
}

// Overwrites whatever the entry held, so the last mapping of a code wins. If the entry led to a
// child node, the longer codes below it are no longer reachable.
void CMapCharCodeMap::MapCodeToCid(std::string_view code, std::uint32_t cid) {
  CheckedCode(code);
  CMapCodeNode& node = NodeForLastByte(code);
  node.entries[static_cast<std::uint8_t>(code.back())] = LeafEntry(cid);
  ++mappings_;
}

// Reads one code and moves the cursor past it. Unless the input is empty, at least one byte is
// consumed even when nothing matches, so a caller's loop makes progress. A code that is cut off or
// unmapped gives the default value of the node reached.
text::CharCodeMapResult CMapCharCodeMap::Map(const std::uint8_t*& cursor,
                                             const std::uint8_t* end, bool* is_space) const {
  if (is_space) *is_space = false;
  const CMapCodeNode* node = &root_;
  for (;;) {
    const text::CharCodeMapResult fallback{static_cast<std::uint32_t>(node->default_value)};
    if (cursor >= end) return fallback;
    const std::uint8_t byte = *cursor++;
    const std::uint64_t entry = node->entries[byte];
    switch (entry & kEntryTagMask) {
      case kLeafTag:
        // Just a one-byte code 32 counts as a space; the code <0020> ends in a deeper node and
        // does not.
        if (is_space && node == &root_) *is_space = byte == 32;
        return {static_cast<std::uint32_t>(entry >> 2)};
      case kListTag: {
        if (is_space && node == &root_) *is_space = byte == 32;
        const std::uint32_t* list = ListOfEntry(entry);
        // The pointers lead into the trie itself and stay valid as long as the map does.
        return {0, list + 1, list + 1 + list[0]};
      }
      case 0:
        return fallback;
      default:
        if (entry < kFirstNodePointer) {
          // The code is in code space but has no mapping: its remaining bytes are skipped so that
          // the next code starts in the right place, but never beyond the end of the input.
          const std::size_t skip = std::min<std::size_t>(static_cast<std::size_t>(entry / 4),
                                                         static_cast<std::size_t>(end - cursor));
          cursor += skip;
          return fallback;
        }
        node = ChildOfEntry(entry);
    }
  }
}

void CMapCharCodeMap::BuildReverseMap() const {
  // Depth first in increasing byte order; the code visited last wins.
  struct Frame {
    const CMapCodeNode* node;
    std::uint32_t next;
  };
  // An explicit stack of four frames, one for each possible code byte. next is advanced before a
  // child is entered, so the walk goes on with the following byte when the child is done.
  std::array<Frame, 4> stack{};
  std::array<std::uint8_t, 4> path{};
  std::int32_t depth = 0;
  stack[0] = {&root_, 0};
  while (depth >= 0) {
    Frame& frame = stack[depth];
    if (frame.next == 256) {
      --depth;
      continue;
    }
    const std::uint32_t b = frame.next++;
    const std::uint64_t entry = frame.node->entries[b];
    path[depth] = static_cast<std::uint8_t>(b);
    // Lists get no record, so strings of several units cannot be looked up in reverse. Leaves that
    // merely mark code space do get one, under the default value.
    if ((entry & kEntryTagMask) == kLeafTag) {
      ReverseEntry record{static_cast<std::uint32_t>(entry >> 2),
                          static_cast<std::uint8_t>(depth + 1), {}};
      std::copy(path.begin(), path.begin() + depth + 1, record.bytes);
      reverse_.push_back(record);
    } else if (IsChildEntry(entry) && depth + 1 < 4) {
      stack[++depth] = {ChildOfEntry(entry), 0};
    }
  }
  // Stable: among the codes of one value the last visited stays last.
  std::stable_sort(reverse_.begin(), reverse_.end(),
                   [](const ReverseEntry& a, const ReverseEntry& b) { return a.value < b.value; });
}

// Builds the table once, even when several threads share the map. The search finds the first entry
// above value and steps back, which lands on the last code recorded for it: if 20 and A0 both map
// to 1, the answer is A0. The result points into the table; an unknown value gives an empty one.
text::CharCodeReverseLookup CMapCharCodeMap::ReverseLookup(std::uint32_t value) const {
  std::call_once(reverse_once_, [this] { BuildReverseMap(); });
  auto it = std::upper_bound(
      reverse_.begin(), reverse_.end(), value,
      [](std::uint32_t v, const ReverseEntry& entry) { return v < entry.value; });
  if (it == reverse_.begin() || (it - 1)->value != value) return {};
  const ReverseEntry& found = *(it - 1);
  return {found.bytes, found.bytes + found.length};
}

// The root is part of the object. The reverse table is not counted, so the size stays the same
// after the map is parsed.
std::uint64_t CMapCharCodeMap::GetMemorySize() const {
  return sizeof(*this) + trie_bytes_;
}

// ---------------------------------------------------------------------------
// The parser.

namespace {

enum CMapBlock : std::int32_t {
  kNoBlock = 0,
  kCodeSpaceBlock,
  kBfCharBlock,
  kBfRangeBlock,
  kCidCharBlock,
  kCidRangeBlock,
  kNotdefCharBlock,
  kNotdefRangeBlock,
};

// Names actions and not words, so words that are handled alike share one: endcidchar and
// endnotdefchar both end in EndCidChar.
enum CMapKeyword : int {
  kIgnoredKeyword,
  kBeginBlockKeyword,
  kDefKeyword,
  kPopOneKeyword,
  kPopTwoKeyword,
  kEndKeyword,
  kUseCMapKeyword,
  kEndCodeSpaceKeyword,
  kEndBfCharKeyword,
  kEndRangeKeyword,
  kEndCidCharKeyword,
  kEndNotdefRangeKeyword,
};

// endbfrange has a block as well: OnKeyword uses it to tell bfrange, whose codes run as numbers,
// from cidrange.
struct CMapKeywordRow {
  std::string_view name;
  CMapKeyword keyword;
  CMapBlock block;  // of a begin keyword
};

// Sorted by name for the binary search.
constexpr CMapKeywordRow kCMapKeywordRows[] = {
    {"CIDSystemInfo", kIgnoredKeyword, kNoBlock},
    {"CMapName", kIgnoredKeyword, kNoBlock},
    // An indirect reference (/CIDSystemInfo 21 0 R def), which some
    // embedded CMaps copy from their PDF dictionary: its two numbers go.
    {"R", kPopTwoKeyword, kNoBlock},
    {"begin", kIgnoredKeyword, kNoBlock},
    {"beginbfchar", kBeginBlockKeyword, kBfCharBlock},
    {"beginbfrange", kBeginBlockKeyword, kBfRangeBlock},
    {"begincidchar", kBeginBlockKeyword, kCidCharBlock},
    {"begincidrange", kBeginBlockKeyword, kCidRangeBlock},
    {"begincmap", kIgnoredKeyword, kNoBlock},
    {"begincodespacerange", kBeginBlockKeyword, kCodeSpaceBlock},
    {"beginnotdefchar", kBeginBlockKeyword, kNotdefCharBlock},
    {"beginnotdefrange", kBeginBlockKeyword, kNotdefRangeBlock},
    {"currentdict", kIgnoredKeyword, kNoBlock},
    {"def", kDefKeyword, kNoBlock},
    {"defineresource", kPopOneKeyword, kNoBlock},
    {"dict", kPopOneKeyword, kNoBlock},
    {"dup", kPopOneKeyword, kNoBlock},
    {"end", kEndKeyword, kNoBlock},
    {"endbfchar", kEndBfCharKeyword, kNoBlock},
    {"endbfrange", kEndRangeKeyword, kBfRangeBlock},
    {"endcidchar", kEndCidCharKeyword, kNoBlock},
    {"endcidrange", kEndRangeKeyword, kNoBlock},
    {"endcmap", kIgnoredKeyword, kNoBlock},
    {"endcodespacerange", kEndCodeSpaceKeyword, kNoBlock},
    {"endnotdefchar", kEndCidCharKeyword, kNoBlock},
    {"endnotdefrange", kEndNotdefRangeKeyword, kNoBlock},
    {"findresource", kPopTwoKeyword, kNoBlock},
    {"pop", kIgnoredKeyword, kNoBlock},
    {"usecmap", kUseCMapKeyword, kNoBlock},
};

// Operands waiting for a keyword: far more than any real block holds.
constexpr std::size_t kMaxCMapOperands = 1 << 18;

const store::ByteStringData& CMapStringOperand(const content::ParserOperand& operand) {
  return operand.GetString();
}

// Operands pile up on the stack until a keyword uses them. The code space, bfchar and bfrange
// blocks and cidrange take the whole stack from the bottom, whatever count was announced; the
// cidchar and notdef blocks pop as many groups as count_ says from the top.
class CMapParser final : public store::ContentStreamObjectParser {
 public:
  CMapParser(data_io::BufferedStream& stream, mvk::transient_heap& heap,
             content::OperandStack& operands, CMapCharCodeMap& map)
      : ContentStreamObjectParser(&stream, heap, &operands), map_(map) {}

  void Run();

  // The end of the data, or a token no table knows: the parse ends quietly.
  bool OnInvalidToken(bool) override { return false; }
  bool OnKeyword();

 protected:
  void PushOperand(const content::ParserOperand& operand) override {
    if (operands_->size() >= kMaxCMapOperands) throw mvk::corrupt_data();
    operands_->Push(operand);
  }

 private:
  void EndCodeSpace();
  void EndBfChar();
  // by_number: the codes of each range run as numbers (bfrange).
  void EndRange(bool by_number);
  void EndCidChar();
  void EndNotdefRange();
  void UseCMap();
  // The codes from low to high: as numbers when by_number, else as a
  // rectangle (every byte position from its low to its high byte, the last
  // varying fastest). one_cid: every code gets the integer destination
  // (notdef ranges).
  void MapRange(std::string_view low, std::string_view high, const content::ParserOperand& dest,
                bool by_number, bool one_cid = false);

  CMapCharCodeMap& map_;
  CMapBlock block_ = kNoBlock;
  // The number in front of the latest begin keyword. A negative one makes the loops that use it do
  // nothing.
  std::int32_t count_ = 0;
};

enum : std::uint16_t { kCMapKeywordRoutine = store::kArrayEndRoutine + 1 };

// Extends the object parser's tables instead of copying its grammar: bytes that start an object
// keep their routine, and the others go to one added routine at the end, which calls OnKeyword.
// That routine casts the parser to CMapParser, so this trie must not be used with another parser
// class.
const store::TokenTrie& CMapTokenTrie() {
  static const std::array<store::TokenRoutine, kCMapKeywordRoutine - store::kFirstRoutine + 1>
      routines = [] {
        std::array<store::TokenRoutine, kCMapKeywordRoutine - store::kFirstRoutine + 1> r{};
        for (int i = 0; i < store::kArrayEndRoutine - store::kFirstRoutine + 1; ++i)
          r[i] = store::ObjectTokenRoutines()[i];
        r[kCMapKeywordRoutine - store::kFirstRoutine] = [](store::Parser& p) {
          return static_cast<CMapParser&>(p).OnKeyword();
        };
        return r;
      }();
  static const std::array<std::uint16_t, 256> entries = [] {
    std::array<std::uint16_t, 256> e{};
    for (int c = 0; c < 256; ++c) {
      const std::uint16_t start = store::ObjectTokenStart(static_cast<std::uint8_t>(c));
      e[c] = start != 0 ? start : static_cast<std::uint16_t>(kCMapKeywordRoutine);
    }
    // Procedure braces end the parse.
    e['{'] = kCMapKeywordRoutine;
    e['}'] = kCMapKeywordRoutine;
    return e;
  }();
  static const store::TrieRange range{0x00, 0xFF, entries.data()};
  static const store::TrieNode nodes[] = {{&range, nullptr, ""}};
  static const store::TokenTrie trie{nodes, routines.data()};
  return trie;
}

void CMapParser::Run() {
  // usecmap runs a parse inside a parse, so the depth of the call stack is checked on each entry.
  mvk::check_stack_depth();
  store::Tokenize(stream(), CMapTokenTrie(), store::kCharClasses, store::kTokenEnd, *this, false);
}

// Reads the word up to its delimiter, which stays in the stream, and acts on it. Returning false
// ends the parse, true goes on with the next token.
bool CMapParser::OnKeyword() {
  char word[24];
  std::size_t length = 0;
  data_io::BufferedStream& s = stream();
  bool too_long = false;  // no keyword is this long
  while (s.EnsureAvailable(false)) {
    const std::uint8_t* p;
    s.Peek(p, 1);
    if (store::HasClass(*p, store::kTokenEnd)) break;
    // Letters that no longer fit are still consumed; otherwise the tail of a long word would be
    // read as a word of its own.
    if (length == sizeof word)
      too_long = true;
    else
      word[length++] = static_cast<char>(*p);
    s.AdvanceOne();
  }
  // A procedure brace ends the parse.
  if (length == 0) return false;
  const std::string_view name(word, length);
  const auto* row = std::lower_bound(
      std::begin(kCMapKeywordRows), std::end(kCMapKeywordRows), name,
      [](const CMapKeywordRow& r, std::string_view n) { return r.name < n; });
  // Any other word is passed over: writers leave words of their own, or
  // a CMapName with spaces, among the blocks.
  if (too_long || row == std::end(kCMapKeywordRows) || row->name != name) return true;
  content::OperandStack& ops = operands();
  switch (row->keyword) {
    case kIgnoredKeyword:
      break;
    case kBeginBlockKeyword:
      count_ = content::PopInteger(ops);
      block_ = row->block;
      break;
    case kDefKeyword:
      // The value lies above its key. It is copied before the pop because the reference to the top
      // would no longer be valid. WMode is the one key that matters here, and values other than 1
      // count as 0.
      if (ops.size() > 1) {
        const content::ParserOperand value = ops.Top();
        ops.Pop();
        const content::ParserOperand& key = ops.Top();
        if (key.kind == store::ObjectKind::kName && key.GetName().view() == "WMode")
          map_.set_wmode(value.GetInteger() == 1 ? 1 : 0);
      }
      // Whatever else has gathered is dropped too, so leftovers of unknown words do not end up in
      // the next block.
      content::ClearOperands(ops);
      break;
    case kPopOneKeyword:
      ops.Pop();
      break;
    // Results of operators are not pushed. In /CIDInit /ProcSet findresource begin, the two names
    // go here and begin then finds nothing to take.
    case kPopTwoKeyword:
      ops.Pop();
      ops.Pop();
      break;
    case kEndKeyword:
      content::ClearOperands(ops);
      break;
    case kUseCMapKeyword:
      UseCMap();
      break;
    case kEndCodeSpaceKeyword:
      EndCodeSpace();
      break;
    case kEndBfCharKeyword:
      EndBfChar();
      break;
    case kEndRangeKeyword:
      EndRange(row->block == kBfRangeBlock);
      break;
    case kEndCidCharKeyword:
      EndCidChar();
      break;
    case kEndNotdefRangeKeyword:
      EndNotdefRange();
      break;
  }
  return true;
}

void CMapParser::EndCodeSpace() {
  content::OperandStack& ops = operands();
  // The ranges are pairs of low and high; an odd number of operands means that one is missing and
  // the pairs could be shifted.
  if (ops.size() % 2) throw mvk::corrupt_data();
  for (auto it = ops.begin(); it != ops.end(); it = it + 2)
    map_.AddCodeSpaceRange(CMapStringOperand(*it).view(), CMapStringOperand(*(it + 1)).view());
  content::ClearOperands(ops);
  block_ = kNoBlock;
}

void CMapParser::EndBfChar() {
  content::OperandStack& ops = operands();
  if (ops.size() % 2) throw mvk::corrupt_data();
  // Goes from the bottom up, in file order, so of two mappings for the same code the later one
  // stays.
  for (auto it = ops.begin(); it != ops.end(); it = it + 2)
    map_.MapCodeToString(CMapStringOperand(*it).view(), CMapStringOperand(*(it + 1)).view(), 0);
  content::ClearOperands(ops);
  block_ = kNoBlock;
}

// Operands are triples of low, high and destination. by_number matters when the last byte wraps:
// <00FE> to <0101> is four codes as numbers, but an empty rectangle, because FE to 01 holds no
// byte.
void CMapParser::EndRange(bool by_number) {
  content::OperandStack& ops = operands();
  if (ops.size() % 3) throw mvk::corrupt_data();
  for (auto it = ops.begin(); it != ops.end(); it = it + 3)
    MapRange(CMapStringOperand(*it).view(), CMapStringOperand(*(it + 1)).view(), *(it + 2),
             by_number);
  content::ClearOperands(ops);
  block_ = kNoBlock;
}

// Pairs come off the top, the last one first, so of two mappings for one code the earlier in the
// file stays, unlike in EndBfChar. Operands below the announced pairs are left on the stack.
void CMapParser::EndCidChar() {
  content::OperandStack& ops = operands();
  for (std::int32_t i = 0; i < count_; ++i) {
    const std::int32_t cid = content::PopInteger(ops);
    map_.MapCodeToCid(CMapStringOperand(ops.Top()).view(), static_cast<std::uint32_t>(cid));
    ops.Pop();
  }
  block_ = kNoBlock;
}

void CMapParser::EndNotdefRange() {
  content::OperandStack& ops = operands();
  for (std::int32_t i = 0; i < count_; ++i) {
    const std::int32_t cid = content::PopInteger(ops);
    const std::string_view high = CMapStringOperand(content::OperandAt(ops, 0)).view();
    const std::string_view low = CMapStringOperand(content::OperandAt(ops, 1)).view();
    content::ParserOperand dest;
    dest.kind = store::ObjectKind::kInteger;
    dest.integer = cid;
    MapRange(low, high, dest, false, true);
    // low and high are views of strings held by these operands, so the pops have to wait until
    // MapRange is done.
    ops.Pop();
    ops.Pop();
  }
  block_ = kNoBlock;
}

// The checks and the count of codes come before the first mapping, so a range that is too large
// fails without having changed the map. Ends of different length are cut to the shorter one, as
// for code spaces.
void CMapParser::MapRange(std::string_view low, std::string_view high,
                          const content::ParserOperand& dest, bool by_number, bool one_cid) {
  const std::size_t n = std::min(low.size(), high.size());
  CheckedCode(low.substr(0, n));
  if (high.size() > 4 || low.size() > 4) throw mvk::corrupt_data();
  low = low.substr(0, n);
  high = high.substr(0, n);
  if (CMapBigEndian(high) < CMapBigEndian(low)) throw mvk::corrupt_data();
  // Counted in 64 bits, since a full four-byte range has 2^32 codes.
  std::uint64_t codes = 1;
  if (by_number) {
    codes = std::uint64_t{CMapBigEndian(high)} - CMapBigEndian(low) + 1;
  } else {
    // The size of a rectangle is the product of its sides: <8140> to <82FC> has 2 * 189 = 378
    // codes.
    for (std::size_t k = 0; k < n; ++k) {
      const int lo = static_cast<std::uint8_t>(low[k]);
      const int hi = static_cast<std::uint8_t>(high[k]);
      if (hi < lo) return;  // an empty rectangle
      codes *= static_cast<std::uint64_t>(hi - lo + 1);
    }
  }
  if (codes > kMaxRangeCodes) throw mvk::corrupt_data();

  if (dest.kind != store::ObjectKind::kInteger && dest.kind != store::ObjectKind::kString &&
      dest.kind != store::ObjectKind::kArray)
    return;  // a destination of another kind: the triple is ignored
  if (dest.kind == store::ObjectKind::kInteger && dest.integer < 0) throw std::overflow_error("");
  // At most one of the two pointers is set; when both are null, the destination is an integer.
  const store::ByteStringData* string =
      dest.kind == store::ObjectKind::kString ? &dest.GetString() : nullptr;
  const content::ContentStreamContainer* array =
      dest.kind == store::ObjectKind::kArray ? &dest.GetArray() : nullptr;

  std::array<std::uint8_t, 4> code{};
  for (std::size_t k = 0; k < n; ++k) code[k] = static_cast<std::uint8_t>(low[k]);
  auto element = array ? array->begin() : content::ContentStreamContainer::iterator();
  // Maps the code in `code` as the index-th of the range; false when an
  // array destination has run out.
  auto map_code = [&](std::uint32_t index) {
    // An array gives each code its own string, taken as it is. A single string is raised by the
    // index in its last unit: <41> to <43> with <0061> gives 61, 62, 63. An integer is raised the
    // same way unless one_cid holds it fixed.
    const std::string_view bytes(reinterpret_cast<const char*>(code.data()), n);
    if (array) {
      if (element == array->end() || element->kind != store::ObjectKind::kString) return false;
      map_.MapCodeToString(bytes, element->GetString().view(), 0);
      element = element + 1;
    } else if (string) {
      map_.MapCodeToString(bytes, string->view(), index);
    } else {
      map_.MapCodeToCid(bytes, static_cast<std::uint32_t>(dest.integer) + (one_cid ? 0 : index));
    }
    return true;
  };

  if (by_number) {
    const std::uint32_t first = CMapBigEndian(low);
    for (std::uint32_t index = 0; index < codes; ++index) {
      const std::uint32_t value = first + index;
      // Splits the number back into n bytes, high byte first, so 00FF is followed by 0100.
      for (std::size_t k = 0; k < n; ++k)
        code[k] = static_cast<std::uint8_t>(value >> (8 * (n - 1 - k)));
      if (!map_code(index)) return;
    }
    return;
  }

  const std::uint8_t last_low = static_cast<std::uint8_t>(low[n - 1]);
  const std::uint8_t last_high = static_cast<std::uint8_t>(high[n - 1]);
  std::uint32_t index = 0;
  for (;;) {
    // One row: the codes that differ only in their last byte; an array
    // starts again on every row.
    if (array) element = array->begin();
    // The index runs on across rows: with 189 codes in a row, the second starts at the destination
    // plus 189. b is wider than a byte, so the loop also ends when last_high is FF.
    for (std::uint32_t b = last_low; b <= last_high; ++b, ++index) {
      code[n - 1] = static_cast<std::uint8_t>(b);
      if (!map_code(index)) break;
    }
    // The next row: the byte positions before the last, as an odometer.
    std::size_t k = n - 1;
    for (;;) {
      // When the first position has rolled over too, all rows are done. With one-byte codes this
      // happens after the first row.
      if (k == 0) return;
      --k;
      if (code[k] < static_cast<std::uint8_t>(high[k])) {
        ++code[k];
        break;
      }
      code[k] = static_cast<std::uint8_t>(low[k]);
    }
  }
}

// Parses the named map into the same trie, so mappings that follow in the current CMap override
// the ones taken over. The nested parse has its own operand stack and leaves this one alone. The
// name is looked up before the pop because it belongs to the operand.
void CMapParser::UseCMap() {
  content::OperandStack& ops = operands();
  const content::ParserOperand& top = ops.Top();
  if (top.kind != store::ObjectKind::kName) throw mvk::corrupt_data();
  const PredefinedCMapData data = FindPredefinedCMapData(0, top.GetName().view());
  ops.Pop();
  CMapDecompressedDataBlockStream source(data.data, data.length);
  ParseCMap(map_, source);
}

// A block stream that reads another without owning it.
class BorrowedCMapSource final : public mvk::data_block_stream {
 public:
  explicit BorrowedCMapSource(mvk::data_block_stream& source) : source_(source) {}
  mvk::data_block next_block() override { return source_.next_block(); }
  void rewind() override { source_.rewind(); }
  bool at_end() override { return source_.at_end(); }

 private:
  mvk::data_block_stream& source_;
};

}  // namespace

// Adds to the map without clearing it, which is what usecmap builds on. Operands live in a scratch
// heap that goes away on return; the map keeps what it needs in its own heap. The scope is
// declared first so that it outlives the stream and the parser.
void ParseCMap(CMapCharCodeMap& map, mvk::data_block_stream& source) {
  mvk::check_stack_depth();
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  content::OperandStack* operands = content::MakeOperandStack(heap, 10);
  // The buffered stream takes ownership of what it is given, but source belongs to the caller,
  // hence the borrowing wrapper.
  auto stream =
      data_io::MakeBufferedDataBlockStream(mvk::make_engine_unique<BorrowedCMapSource>(source));
  CMapParser parser(*stream, heap, *operands, map);
  parser.Run();
}

// ---------------------------------------------------------------------------
// The cache of predefined maps.

std::uint64_t cmap_cache_traits::size_of(const value_type& map) {
  // A null map still counts as one pointer, so no cached entry has size zero.
  return (map ? map->GetMemorySize() : 0) + sizeof(void*);
}

// The name alone is the key, so calls with the same name have to pass the same data and unit
// width: on a hit, the map built first is returned and the other arguments go unused. The data is
// read just while the constructor parses it.
std::shared_ptr<const CMapCharCodeMap> GetCachedPredefinedCMap(
    MorvaneContext& context, std::string_view name, const std::uint8_t* data,
    std::uint64_t length, std::int32_t unit_width, bool touch) {
  CMapCache& cache = text::GetSysFontCacheContext(context).cmap_cache();
  auto value = cache.get(
      std::string(name),
      [&](const std::string&) -> cmap_cache_traits::value_type {
        CMapDecompressedDataBlockStream source(data, length);
        return mvk::make_engine_shared<CMapCharCodeMap>(context, source, unit_width);
      },
      touch);
  return value ? *value : nullptr;
}

// An unknown name gives null before the cache is asked, so failed lookups take no room there.
std::shared_ptr<const CMapCharCodeMap> GetPredefinedCMap(MorvaneContext& context,
                                                         std::string_view name,
                                                         std::int32_t collection,
                                                         std::int32_t unit_width) {
  const PredefinedCMapData data = FindPredefinedCMapData(collection, name);
  if (!data) return nullptr;
  return GetCachedPredefinedCMap(context, name, data.data, data.length, unit_width, true);
}

}  // namespace morvane::pdf::cmap
