/*
 * Works out the bytes the section cache charges for a section: a fixed word per entry plus what
 * the section reports, where ObjectSize adds a trailer's decrypter.
 */
#include "engine/store/xref_section.h"

#include "engine/store/indirect_object.h"
#include "engine/store/security/decrypter.h"
#include "engine/store/store_cache_traits.h"

namespace morvane::pdf::store {

std::uint64_t XRefSection::ObjectSize(const std::shared_ptr<IndirectObject>& object) {
  if (!object) return 0;
  std::uint64_t size = sizeof(IndirectObject);
  if (const security::Decrypter* decrypter = object->decrypter()) size += decrypter->MemorySize();
  return size;
}

// An empty pointer still costs the entry word.
std::uint64_t xref_cache_traits::size_of(const value_type& section) {
  return kCacheEntryWord + (section ? section->MemorySize() : 0);
}

}  // namespace morvane::pdf::store
