// XRefGoodSection: a section read from the file, table or stream. At open
// only its subsection headers and trailer are read; entries are decoded 128
// at a time when a look-up first needs them, and kept in the section's chunk
// cache, so that large files are looked up without decoding whole tables.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/base/engine_heap.h"
#include "engine/store/store_cache_traits.h"
#include "engine/store/xref_section.h"

namespace morvane::pdf::store {

class XRefGoodSection : public XRefSection {
 public:
  ~XRefGoodSection() override;

  // The first subsection, in the order read, that lists the number.
  XRefEntry Lookup(Store& store, std::int32_t number) override;
  std::int64_t GetPrev() const override { return prev_; }
  void AppendListedRuns(Store& store, std::vector<ListedRun>& runs) override;

  // Entries are decoded in chunks of this many.
  static constexpr std::uint64_t kChunkEntries = 128;

 protected:
  struct Subsection {
    std::uint64_t first;  // object number of the first entry
    std::uint64_t count;
    std::uint64_t offset;  // of the first entry: in the file, or in the stream's data
    std::uint64_t width;   // bytes per entry
  };

  explicit XRefGoodSection(std::uint64_t offset);

  // Decodes count consecutive entries from the entry at offset.
  virtual void ReadEntries(Store& store, std::uint64_t offset, XRefEntry* out,
                           std::uint64_t count) = 0;

  std::vector<Subsection, mvk::allocator<Subsection>> subsections_;
  std::int64_t prev_ = 0;

 private:
  mvk::cache_detail::cache_map_owner<xref_subsection_cache_traits> subsection_cache_;
  mvk::cache_detail::cache_map_owner<xref_chunk_cache_traits> chunk_cache_;
};

}  // namespace morvane::pdf::store
