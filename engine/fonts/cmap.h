// CMaps: the character-code maps of Type 0 font encodings (code to CID) and
// of ToUnicode streams (code to UTF-16 units), parsed from CMap text (an
// embedded stream, or a predefined CMap expanded from its compact form,
// predefined_cmaps.h) into a trie of byte-indexed nodes that decodes one
// variable-length code at a time.
//
// CMap text is hostile input. The parser is one of the store's content
// parser family (content_stream_object_parser.h); malformed blocks throw
// mvk::corrupt_data; a word the parser does not know is passed over, and a
// procedure brace ends the parse quietly, keeping what was mapped before
// it. A range maps at most kMaxRangeCodes codes and a
// map's trie stops at kMaxTrieBytes, so a four-byte range such as
// <00000000> <FFFFFFFF> is refused instead of building billions of leaves.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fonts/char_code_map.h"
#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/data_block_stream.h"

namespace morvane::pdf::cmap {

// One node per distinct code prefix (prefixes whose nodes are alike, as the
// many of a wide code-space range before anything maps into them, share
// one node until a mapping writes through it). Each entry, indexed by the next code
// byte, is a 64-bit word whose two low bits are a tag:
//   0  0                 the byte starts no code (outside the code space)
//   1  value * 4 + 1     the code ends here and maps to value
//   2  pointer + 2       the code ends here and maps to a value list
//                        (a uint32 count, then the values)
//   3  4n - 1 (n = 2..4) an unmapped code of n bytes starts here
//   3  pointer + 3       the code continues in the child node
struct CMapCodeNode {
  std::int32_t default_value = 0;
  std::int32_t unit_width = 0;
  // The first multi-byte code-space range added through the root, copied
  // into every child: low above high means none.
  std::uint32_t low = 0xFFFFFFFFu;
  std::uint32_t high = 0;
  std::int32_t bounds_bytes = 0;
  // Reached through more than one entry: copied before it is written.
  bool shared = false;
  std::uint64_t entries[256] = {};
};

inline constexpr std::uint64_t kEntryTagMask = 3;
inline constexpr std::uint64_t kLeafTag = 1;
inline constexpr std::uint64_t kListTag = 2;
inline constexpr std::uint64_t kNodeTag = 3;
// Tag-3 entries below this are placeholders of unmapped codes.
inline constexpr std::uint64_t kFirstNodePointer = 20;

inline const CMapCodeNode* ChildOfEntry(std::uint64_t entry) {
  return reinterpret_cast<const CMapCodeNode*>(entry - kNodeTag);
}
inline const std::uint32_t* ListOfEntry(std::uint64_t entry) {
  return reinterpret_cast<const std::uint32_t*>(entry - kListTag);
}

// A range mapping (bfrange, cidrange, notdefrange) maps at most this many
// codes, and a map's nodes and lists at most this many bytes.
inline constexpr std::uint64_t kMaxRangeCodes = 65536;
inline constexpr std::uint64_t kMaxTrieBytes = std::uint64_t{64} << 20;

class CMapCharCodeMap final : public text::CharCodeMap {
 public:
  // Parses the whole CMap from source. unit_width is the byte width of a
  // destination unit: 2 for UTF-16 (ToUnicode maps), 0 for CID maps.
  // Exceptions of the parse leave the constructor.
  CMapCharCodeMap(MorvaneContext& context, mvk::data_block_stream& source,
                  std::int32_t unit_width);
  ~CMapCharCodeMap() override;

  text::CharCodeMapResult Map(const std::uint8_t*& cursor, const std::uint8_t* end,
                              bool* is_space) const override;
  text::CharCodeReverseLookup ReverseLookup(std::uint32_t value) const override;
  // The object and every node and list of its trie.
  std::uint64_t GetMemorySize() const override;
  bool IsVertical() const override { return wmode_ == 1; }
  std::uint8_t GetMapFlag() const override { return 1; }

  MorvaneContext& context() const { return context_; }
  std::int32_t unit_width() const { return unit_width_; }
  // No mapping was given (code-space ranges alone map nothing).
  bool maps_nothing() const { return mappings_ == 0; }
  const CMapCodeNode& root() const { return root_; }

  // What the parser builds with. Codes are 1 to 4 bytes.
  void set_wmode(std::uint8_t wmode) { wmode_ = wmode; }
  void AddCodeSpaceRange(std::string_view low, std::string_view high);
  void MapCodeToString(std::string_view code, std::string_view destination, std::uint32_t k);
  void MapCodeToCid(std::string_view code, std::uint32_t cid);

 private:
  struct ReverseEntry {
    std::uint32_t value;
    std::uint8_t length;
    std::uint8_t bytes[4];
  };

  void* AllocateInTrie(std::size_t bytes, std::size_t alignment);
  CMapCodeNode* NewChild(const CMapCodeNode& parent, std::int32_t depth);
  // The child at entry byte of node, to be written: made when the entry is
  // not one, copied when it is shared.
  CMapCodeNode* EnsureChild(CMapCodeNode& node, std::uint8_t byte, std::int32_t depth);
  // The node holding the last byte of code, creating nodes on the way.
  CMapCodeNode& NodeForLastByte(std::string_view code);
  void AddCodeSpace(CMapCodeNode& node, const std::uint8_t* low, const std::uint8_t* high,
                    std::int32_t n, std::int32_t depth);
  void BuildReverseMap() const;

  MorvaneContext& context_;
  mvk::transient_heap heap_;
  std::uint64_t trie_bytes_ = 0;
  CMapCodeNode root_;
  std::int32_t unit_width_;
  std::uint8_t wmode_ = 0;
  std::uint64_t mappings_ = 0;
  mutable std::once_flag reverse_once_;
  mutable std::vector<ReverseEntry, mvk::allocator<ReverseEntry>> reverse_;
};

// Parses CMap text from source into map (the map's constructor runs it; a
// usecmap runs it again for the CMap it names).
void ParseCMap(CMapCharCodeMap& map, mvk::data_block_stream& source);

// The process-wide cache of maps built from predefined CMaps, by name.
struct cmap_cache_traits {
  using key_type = std::string;
  using value_type = std::shared_ptr<const CMapCharCodeMap>;
  static std::uint64_t size_of(const value_type& map);
};
using CMapCache = mvk::cache_detail::cache_map<cmap_cache_traits>;

// The map of a predefined CMap of that name, from the engine context's cache
// (built from its compact data on a miss; touch stamps the entry).
std::shared_ptr<const CMapCharCodeMap> GetCachedPredefinedCMap(
    MorvaneContext& context, std::string_view name, const std::uint8_t* data,
    std::uint64_t length, std::int32_t unit_width, bool touch);

// The map of the predefined CMap name of a collection (0: any of the four),
// or null when the name is not predefined there.
std::shared_ptr<const CMapCharCodeMap> GetPredefinedCMap(MorvaneContext& context,
                                                         std::string_view name,
                                                         std::int32_t collection,
                                                         std::int32_t unit_width);

}  // namespace morvane::pdf::cmap
