// XRefNormalSection: a cross-reference table, the keyword xref, subsections
// of fixed-width text entries and a trailer dictionary. Opening a file reads
// only the subsection headers (the entries are stepped over by the measured
// entry width, 20 bytes or 19 for entries ending in a single LF) and the
// trailer; a hybrid file's table points by XRefStm to a stream that lists
// the objects the table leaves out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/foundation/data_io/buffered_stream.h"
#include "engine/store/xref_good_section.h"

namespace morvane::pdf::store {

class XRefNormalSection final : public XRefGoodSection {
 public:
  // Reads the table whose keyword xref is at the stream's cursor, found at
  // offset. Malformed syntax is mvk::corrupt_data; negative numbers,
  // offsets and Prev are std::overflow_error.
  XRefNormalSection(Store& store, std::uint64_t offset, data_io::BufferedStream& stream);

  // The table's answer; a number the table does not list, or lists as free,
  // is looked up in the XRefStm stream (whose own Prev is not followed), and
  // the stream's entry wins when it places the object.
  XRefEntry Lookup(Store& store, std::int32_t number) override;
  // The table's runs, and the XRefStm stream's while it is usable.
  void AppendListedRuns(Store& store, std::vector<ListedRun>& runs) override;
  const std::shared_ptr<IndirectObject>& GetTrailer() const override { return trailer_; }
  bool IsStreamSection() const override { return false; }
  XRefForm Form() const override { return xref_stm_ < 0 ? XRefForm::kTable : XRefForm::kHybrid; }
  std::uint64_t MemorySize() const override;

  // Absolute offset of the supplementary stream; -1 for none.
  std::int64_t xref_stm() const { return xref_stm_; }

 protected:
  void ReadEntries(Store& store, std::uint64_t offset, XRefEntry* out,
                   std::uint64_t count) override;

 private:
  // Whether something that looks like "n g obj" starts at the offset.
  static bool LooksLikeObject(Store& store, std::uint64_t offset);

  std::int64_t header_offset_;
  std::shared_ptr<IndirectObject> trailer_;
  std::int64_t xref_stm_ = -1;
  // Set once the XRefStm stream failed to read: the section then behaves as
  // a plain table.
  std::atomic<bool> xref_stm_unusable_{false};
};

}  // namespace morvane::pdf::store
