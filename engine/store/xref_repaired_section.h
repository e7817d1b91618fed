// XRefRepairedSection: the cross-reference data of a damaged file, rebuilt by
// reading the whole file from its start. Every object header ("n g obj") met
// becomes an entry, and so does every object listed by an object stream met;
// the last definition of a number in the file wins. The last trailer
// dictionary, or cross-reference stream dictionary, that names a Root
// becomes the trailer; a file with neither gets one naming the last catalog
// found. The section stands in for the whole chain of sections until the
// store is opened again.
//
// Values are parsed whole: the words the scan looks for ("obj", "trailer",
// "xref") may stand inside them, in a string or a name. A value that fails
// whole, or ends where no value ends, is parsed again up to where the next
// object or trailer could start.
//
// The scan reads the file about once: garbage between objects is passed
// over token by token, whole parses that are not kept may read at most the
// file's length past those places, and its searches remember what they
// read, so that no arrangement of bytes makes it read the same part of the
// file again and again.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/foundation/base/engine_heap.h"
#include "engine/store/xref_section.h"

namespace morvane::pdf::store {

class XRefRepairedSection final : public XRefSection {
 public:
  // The scan stops after this many failed steps in a row plus one, keeping
  // what it found before.
  static constexpr int kMaxFailures = 1000;

  // Scans the file. mvk::corrupt_data when no trailer (nor catalog) is
  // found; interruption and memory exhaustion pass. offset is the key the
  // section is cached under.
  XRefRepairedSection(Store& store, std::uint64_t offset);

  XRefEntry Lookup(Store& store, std::int32_t number) override;
  void AppendListedRuns(Store& store, std::vector<ListedRun>& runs) override;
  const std::shared_ptr<IndirectObject>& GetTrailer() const override { return trailer_; }
  std::int64_t GetPrev() const override { return 0; }
  bool IsStreamSection() const override { return false; }
  XRefForm Form() const override { return form_; }
  std::uint64_t MemorySize() const override;

  // Object numbers found.
  std::size_t size() const { return entries_.size(); }

  using Found = std::pair<std::int32_t, XRefEntry>;
  using FoundList = std::vector<Found, mvk::allocator<Found>>;

 private:
  // By object number, one entry each.
  FoundList entries_;
  std::shared_ptr<IndirectObject> trailer_;
  XRefForm form_ = XRefForm::kTable;
};

}  // namespace morvane::pdf::store
