// XRefSection: one section of a file's cross-reference data as the store
// keeps it in memory. Sections read from the file are tables (xref keyword
// and trailer, XRefNormalSection) or cross-reference streams
// (XRefStreamSection), chained from the newest to older ones by Prev; the
// section rebuilt by scanning a damaged file (XRefRepairedSection) stands in
// for the whole chain. A section never changes once built, so threads share
// it; the store's section cache may drop it at any time, and the next look-up
// reads it again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/store/xref_entry.h"

namespace morvane::pdf::store {

class IndirectObject;
class Store;

// How a file writes its cross-reference data, as reported to users: tables,
// streams, or a table with a supplementary stream (XRefStm).
enum class XRefForm { kTable, kStream, kHybrid };

class XRefSection {
 public:
  XRefSection(const XRefSection&) = delete;
  XRefSection& operator=(const XRefSection&) = delete;
  virtual ~XRefSection() = default;

  // The entry of an object number (not negative); absent when this section
  // does not list it.
  virtual XRefEntry Lookup(Store& store, std::int32_t number) = 0;
  // One run of object numbers a section lists: [first, first + count).
  struct ListedRun {
    std::uint64_t first;
    std::uint64_t count;
  };
  // Appends the runs of numbers the section lists, entries of every type,
  // in no particular order (runs may overlap): what a walk over every object
  // of a file visits instead of trying each number below the trailer's Size.
  virtual void AppendListedRuns(Store& store, std::vector<ListedRun>& runs) = 0;
  // The section's trailer dictionary (a cross-reference stream's own
  // dictionary), as an object outside the object cache.
  virtual const std::shared_ptr<IndirectObject>& GetTrailer() const = 0;
  // Absolute offset of the previous section; 0 for none.
  virtual std::int64_t GetPrev() const = 0;
  // The writer writes a new section in the form of the start section.
  virtual bool IsStreamSection() const = 0;
  virtual XRefForm Form() const = 0;
  // Bytes held: what the section cache charges for it.
  virtual std::uint64_t MemorySize() const = 0;

  // The key the section is cached under.
  std::uint64_t offset() const { return offset_; }

 protected:
  explicit XRefSection(std::uint64_t offset) : offset_(offset) {}

  // The fixed record of a trailer or stream object.
  static std::uint64_t ObjectSize(const std::shared_ptr<IndirectObject>& object);

 private:
  std::uint64_t offset_;
};

}  // namespace morvane::pdf::store
