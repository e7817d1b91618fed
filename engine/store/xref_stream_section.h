// XRefStreamSection: a cross-reference stream, whose dictionary is also the
// section's trailer and whose data hold the entries as binary fields of the
// widths W. The data are decoded once, when the section is read, and kept
// with it: a section must hold every entry its Index (or Size) promises, so
// that a truncated or lying stream is found at open, and entries are then
// looked up without decoding the stream again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/foundation/data_io/buffered_stream.h"
#include "engine/foundation/data_io/data_block.h"
#include "engine/store/xref_good_section.h"

namespace morvane::pdf::store {

class XRefStreamSection final : public XRefGoodSection {
 public:
  // The widest field: a wider one cannot be a number of this system.
  static constexpr std::uint64_t kMaxFieldWidth = 8;

  // Reads the stream object ("n g obj", dictionary and data) at the
  // stream's cursor, found at offset. A stream whose dictionary or data do
  // not hold together is mvk::corrupt_data; negative widths, counts and
  // offsets are std::overflow_error.
  XRefStreamSection(Store& store, std::uint64_t offset, data_io::BufferedStream& stream);

  const std::shared_ptr<IndirectObject>& GetTrailer() const override { return stream_object_; }
  bool IsStreamSection() const override { return true; }
  XRefForm Form() const override { return XRefForm::kStream; }
  std::uint64_t MemorySize() const override;

 protected:
  void ReadEntries(Store& store, std::uint64_t offset, XRefEntry* out,
                   std::uint64_t count) override;

 private:
  // Reads the entries' bytes out of the stream's decoded data.
  void DecodeEntries(std::uint64_t length);

  std::int64_t header_offset_;
  std::shared_ptr<IndirectObject> stream_object_;
  std::array<std::uint64_t, 3> widths_{};
  std::uint64_t entry_size_ = 0;
  std::shared_ptr<mvk::heap_data_block_owner> data_;
  std::uint64_t data_length_ = 0;
};

}  // namespace morvane::pdf::store
