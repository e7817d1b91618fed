/*
 * Loads a cross-reference stream whole when the section is built, then decodes entries from memory
 * as they are asked for. The constructor parses the object, turns W and Index into field widths
 * and subsections with running byte offsets, and bounds the promised size before DecodeEntries
 * allocates and fills the buffer. ReadEntries relies on those widths and that buffer, and turns
 * fixed-width records into entries with absolute offsets.
 */
#include "engine/store/xref_stream_section.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/lexer.h"
#include "engine/store/store.h"
#include "engine/store/token_readers.h"

namespace morvane::pdf::store {

namespace {

// The entries a stream may promise: a few times the file's size, so that a
// hostile dictionary cannot make the reader hold more than the file could
// plausibly describe (a stream beyond it is refused, and the file repaired).
constexpr std::uint64_t kMaxEntryBytesPerFileByte = 4;
// A floor of 4 MiB, since entries can compress well: a file of 10,000 bytes would otherwise be
// allowed only 40,000 bytes of them.
constexpr std::uint64_t kMinEntryBytesAllowed = std::uint64_t{4} << 20;

std::uint64_t NonNegative(std::int32_t value) {
  if (value < 0) mvk::throw_overflow_error();
  return static_cast<std::uint64_t>(value);
}

// Reads high byte first and leaves p after the field: 01 2C gives 300. Width 0 consumes nothing
// and gives 0. The bounds are the caller's to check.
std::uint64_t ReadField(const std::uint8_t*& p, std::uint64_t width) {
  std::uint64_t value = 0;
  for (std::uint64_t i = 0; i < width; ++i) value = value << 8 | *p++;
  return value;
}

}  // namespace

XRefStreamSection::XRefStreamSection(Store& store, std::uint64_t offset,
                                     data_io::BufferedStream& stream)
    : XRefGoodSection(offset), header_offset_(store.header_offset()) {
  // The stream must stand at the object number: the header is consumed here, so the parser is told
  // to start at the body.
  ObjectParseOptions options;
  options.expected = ObjectReference{};
  options.expected->number = ReadInteger(stream);
  SkipWhiteSpaceAndComments(stream);
  options.expected->generation = ReadInteger(stream);
  SkipWhiteSpaceAndComments(stream);
  ExpectKeyword(stream, "obj");
  // The body is parsed without a decrypter: a cross-reference stream is
  // never encrypted.
  options.parse_header = false;
  stream_object_ = MakeSharedIndirectObject(GetMorvaneContext(), stream, &store, options);
  stream_object_->set_outside_cache(true);
  stream_object_->set_not_written();
  // Read as stored: the chain is not there yet to resolve references with.
  const Dictionary dictionary = Object::FromIndirectObject(nullptr, stream_object_).AsDictionary();

  // Elements past the third are ignored. [1 2 1] makes entries of 4 bytes.
  const Array w = dictionary.GetUnresolved("W").AsArray();
  for (std::size_t i = 0; i < std::min<std::size_t>(w.size(), 3); ++i) {
    widths_[i] = NonNegative(w.GetUnresolved(i).GetInteger());
    if (widths_[i] > kMaxFieldWidth) throw mvk::corrupt_data();
  }
  entry_size_ = widths_[0] + widths_[1] + widths_[2];

  // Size may be missing when Index is given, but one that is present must be at least 1 either
  // way.
  const Object size = dictionary.GetUnresolved("Size");
  if (!size.IsNull() && size.GetInteger() < 1) throw mvk::corrupt_data();
  std::uint64_t running = 0;
  const Object index = dictionary.GetUnresolved("Index");
  if (!index.IsNull()) {
    const Array pairs = index.AsArray();
    // Each pair starts where the data of the one before ends: with 4-byte entries, [0 3 10 2]
    // gives 0 to 2 at byte 0 and 10 to 11 at byte 12, 20 bytes in all.
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
      if (i + 1 >= pairs.size()) throw mvk::corrupt_data();
      const std::uint64_t first = NonNegative(pairs.GetUnresolved(i).GetInteger());
      const std::uint64_t count = NonNegative(pairs.GetUnresolved(i + 1).GetInteger());
      subsections_.push_back({first, count, running, entry_size_});
      running = mvk::checked_offset_add(running, mvk::checked_array_size(count, entry_size_));
    }
  } else {
    const std::uint64_t count = NonNegative(size.GetInteger());
    subsections_.push_back({0, count, 0, entry_size_});
    running = mvk::checked_array_size(count, entry_size_);
  }

  const Object prev = dictionary.GetUnresolved("Prev");
  if (!prev.IsNull()) {
    const std::int64_t value = prev.GetInteger64();
    if (value < 0) mvk::throw_overflow_error();
    // Prev counts from the file's header, while the section keeps an absolute offset.
    prev_ = mvk::add_checked_size(header_offset_, value);
  }

  const std::uint64_t allowed =
      std::max(kMinEntryBytesAllowed,
               mvk::checked_array_size(store.file_length(), kMaxEntryBytesPerFileByte));
  if (running > allowed) throw mvk::corrupt_data();
  DecodeEntries(running);
}

void XRefStreamSection::DecodeEntries(std::uint64_t length) {
  data_length_ = length;
  // At least one byte, so that the block exists even when no entries are promised.
  data_ = mvk::make_heap_data_block(std::max<std::uint64_t>(length, 1));
  const Dictionary dictionary = Object::FromIndirectObject(nullptr, stream_object_).AsDictionary();
  mvk::owned_data_block_stream source = dictionary.OpenStream(true, nullptr);
  std::uint64_t filled = 0;
  while (filled < length) {
    const mvk::data_block block = source->next_block();
    // Entries the Index (or Size) promises and the data do not hold.
    if (block.empty()) throw mvk::corrupt_data();
    // Blocks come in sizes of the source's choosing; data beyond the promised entries are left
    // out.
    const std::uint64_t take = std::min(block.length, length - filled);
    std::memcpy(data_->data() + filled, block.data, take);
    filled += take;
  }
}

void XRefStreamSection::ReadEntries(Store& store, std::uint64_t offset, XRefEntry* out,
                                    std::uint64_t count) {
  // offset is in bytes. This one check covers the whole run, because ReadField tests no bounds.
  const std::uint64_t end =
      mvk::checked_offset_add(offset, mvk::checked_array_size(count, entry_size_));
  if (end > data_length_) throw mvk::corrupt_data();
  const std::uint8_t* p = data_->data() + offset;
  for (std::uint64_t k = 0; k < count; ++k) {
    // A field of width 0 takes its default: type 1, then 0 and 0.
    const std::uint64_t type = widths_[0] == 0 ? 1 : ReadField(p, widths_[0]);
    const std::uint64_t second = ReadField(p, widths_[1]);
    const std::uint64_t third = ReadField(p, widths_[2]);
    if (type == 1) {
      const auto header = static_cast<std::uint64_t>(header_offset_);
      // Compared by subtraction, as the sum itself could wrap around.
      if (third >= 65536 || second > ~std::uint64_t{0} - header) throw mvk::corrupt_data();
      // Zero is tested before the header offset is added, which would hide it: with a header at
      // 20, 500 becomes 520 but 0 stays unplaced.
      out[k] = second == 0 ? XRefEntry::Unplaced(static_cast<std::int32_t>(third))
                           : XRefEntry::InUse(static_cast<std::int32_t>(third), second + header);
    } else if (type == 2) {
      // Both numbers are stored as signed 32-bit values.
      if (second > 0x7FFFFFFF || third > 0x7FFFFFFF) throw mvk::corrupt_data();
      out[k] = XRefEntry::Compressed(static_cast<std::int32_t>(second),
                                     static_cast<std::int32_t>(third));
    } else {
      // Type 0, and any type this system does not know, is free.
      out[k] = XRefEntry::Free(third < 65536 ? static_cast<std::int32_t>(third) : 0);
    }
  }
}

std::uint64_t XRefStreamSection::MemorySize() const {
  return sizeof(*this) + subsections_.capacity() * sizeof(Subsection) + ObjectSize(stream_object_) +
         data_length_;
}

}  // namespace morvane::pdf::store
