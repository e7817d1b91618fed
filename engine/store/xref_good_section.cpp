#include "engine/store/xref_good_section.h"

#include <algorithm>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::store {

XRefGoodSection::XRefGoodSection(std::uint64_t offset) : XRefSection(offset) {}

XRefGoodSection::~XRefGoodSection() = default;

XRefEntry XRefGoodSection::Lookup(Store& store, std::int32_t number) {
  const auto n = static_cast<std::uint64_t>(number);
  auto found = std::find_if(subsections_.begin(), subsections_.end(), [n](const Subsection& s) {
    return s.first <= n && n - s.first < s.count;
  });
  if (found == subsections_.end()) return {};
  const Subsection subsection = *found;

  // Looked up so that the descriptor stays cached with the section's other
  // data; the numbers used are the subsection's own (an empty subsection of
  // a stream shares its offset with the next one).
  subsection_cache_->get(subsection.offset, [&](const std::uint64_t&) {
    return XRefSubsectionDescriptor{subsection.offset, subsection.count};
  });
  const std::uint64_t i = n - subsection.first;
  const std::uint64_t start = i - i % kChunkEntries;
  const std::uint64_t chunk_offset =
      mvk::checked_offset_add(subsection.offset, mvk::checked_array_size(start, subsection.width));
  const std::uint64_t chunk_count = std::min(subsection.count - start, kChunkEntries);
  XRefChunkCache::value_ref chunk = chunk_cache_->get(chunk_offset, [&](const std::uint64_t&) {
    XRefChunk built{chunk_offset, chunk_count, {}};
    built.entries.resize(chunk_count);
    ReadEntries(store, chunk_offset, built.entries.data(), chunk_count);
    return built;
  });
  if (i - start >= chunk->entries.size()) throw mvk::corrupt_data();
  return chunk->entries[i - start];
}

void XRefGoodSection::AppendListedRuns(Store&, std::vector<ListedRun>& runs) {
  for (const Subsection& s : subsections_)
    if (s.count) runs.push_back({s.first, s.count});
}

}  // namespace morvane::pdf::store
