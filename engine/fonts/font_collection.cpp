/*
 * Presents one face of a font collection as a standalone sfnt file, so that parsers need no
 * knowledge of collections. CollectionFaceCount decides whether the data is a collection at all,
 * and OpenCollectionFace relies on it to reject a bad index. ChooseCollectionFace opens the faces
 * in turn, compares their PostScript names with the wanted one and falls back to the first.
 */
#include "engine/fonts/font_collection.h"

#include <algorithm>
#include <span>
#include <vector>

#include "engine/fonts/cff.h"
#include "engine/fonts/font_heap.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"

namespace morvane::fonts::parsers {

namespace {

constexpr std::uint32_t kCollectionTag = 0x74746366;  // 'ttcf'
constexpr std::uint32_t kNameTag = 0x6E616D65;        // 'name'
// Faces whose names are compared; a longer list names no font anyone made.
constexpr std::uint32_t kMaxNamedFaces = 256;

// A face of a collection file presented as a file of its own.
class CollectionFaceStore final : public mvk::data_store {
 public:
  // The directory is copied because the span comes from a reader local to OpenCollectionFace,
  // while the store outlives that call.
  CollectionFaceStore(std::shared_ptr<mvk::data_store> file, std::span<const std::uint8_t> directory)
      : file_(std::move(file)),
        directory_(mvk::make_data_block_copy(directory.data(), directory.size())) {}

  mvk::data_block get_block(const std::uint64_t& offset) override {
    // The face's directory covers the start of the file, hiding the collection header. With 10
    // tables it is 12 + 16 * 10 = 172 bytes: offset 100 yields the last 72 of them, and offset 172
    // goes to the file unchanged.
    if (offset < directory_.length) {
      mvk::data_block block = directory_;
      block.data += offset;
      block.length -= offset;
      return block;
    }
    return file_->get_block(offset);
  }
  // The whole collection's length, since the face's table offsets may point anywhere in it.
  std::uint64_t compute_length() override { return file_->length(); }

 private:
  std::shared_ptr<mvk::data_store> file_;
  mvk::data_block directory_;
};

// The name's PostScript part: what follows a six-letter subset tag.
std::string_view WithoutSubsetTag(std::string_view name) {
  // Needs at least one character after the '+', so a bare "ABCDEF+" stays as it is and the result
  // is never emptied here.
  if (name.size() > 7 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
    name.remove_prefix(7);
  return name;
}

}  // namespace

std::uint32_t CollectionFaceCount(const std::shared_ptr<mvk::data_store>& data) {
  mvk::transient_heap& heap = CurrentThreadHeap();
  const mvk::transient_heap::mark mark(heap);
  CffReader reader(heap, data);
  // The length is tested first, so data too short for tag, version and count gives 0 instead of
  // throwing.
  if (reader.length() < 12 || reader.ReadU32() != kCollectionTag) return 0;
  reader.ReadU32();  // version
  return reader.ReadU32();
}

std::shared_ptr<mvk::data_store> OpenCollectionFace(std::shared_ptr<mvk::data_store> data,
                                                    std::uint32_t index) {
  const std::uint32_t faces = CollectionFaceCount(data);
  if (index >= faces) return nullptr;
  mvk::transient_heap& heap = CurrentThreadHeap();
  const mvk::transient_heap::mark mark(heap);
  CffReader reader(heap, data);
  // The face offsets follow the 12-byte header, four bytes each: index 1 is read at 16. The index
  // is widened first so that the product cannot wrap at 32 bits.
  reader.Seek(12 + 4 * std::uint64_t{index});
  const std::uint64_t directory = reader.ReadU32();
  reader.Seek(directory + 4);
  const std::uint16_t tables = reader.ReadU16();
  // An sfnt directory is a 12-byte header plus 16 bytes per table; the table count was read 4
  // bytes into it.
  const std::span<const std::uint8_t> records =
      reader.ReadBytes(directory, 12 + 16 * std::uint64_t{tables});
  return mvk::make_engine_shared<CollectionFaceStore>(std::move(data), records);
}

std::string FacePostScriptName(const std::shared_ptr<mvk::data_store>& face) {
  mvk::transient_heap& heap = CurrentThreadHeap();
  const mvk::transient_heap::mark mark(heap);
  CffReader reader(heap, face);
  reader.Seek(4);
  const std::uint16_t tables = reader.ReadU16();
  std::uint64_t table = 0, table_length = 0;
  for (std::uint32_t i = 0; i < tables; ++i) {
    reader.Seek(12 + 16 * std::uint64_t{i});
    if (reader.ReadU32() != kNameTag) continue;
    reader.ReadU32();  // checksum
    table = reader.ReadU32();
    table_length = reader.ReadU32();
    break;
  }
  // Catches both a face without a name table, where the length is still 0, and a table too short
  // for its own 6-byte header.
  if (table_length < 6) return {};
  reader.Seek(table + 2);
  const std::uint16_t count = reader.ReadU16();
  const std::uint64_t strings = table + reader.ReadU16();
  for (std::uint32_t i = 0; i < count; ++i) {
    reader.Seek(table + 6 + 12 * std::uint64_t{i});
    const std::uint16_t platform = reader.ReadU16();
    reader.ReadU16();  // encoding
    reader.ReadU16();  // language
    const std::uint16_t name_id = reader.ReadU16();
    const std::uint16_t length = reader.ReadU16();
    const std::uint16_t offset = reader.ReadU16();
    // The first record that passes decides the result; later name ID 6 records are not tried, even
    // if this one turns out unprintable.
    if (name_id != 6 || platform > 3) continue;
    // Mac names are bytes; Unicode and Windows names UTF-16BE.
    const bool wide = platform != 1;
    const std::span<const std::uint8_t> bytes = reader.ReadBytes(strings + offset, length);
    std::string name;
    // For UTF-16BE, k stands on the low byte of each unit and k - 1 on the high byte, which must
    // be 0: 00 41 00 72 gives "Ar". An odd byte at the end is ignored.
    for (std::size_t k = wide ? 1 : 0; k < bytes.size(); k += wide ? 2 : 1) {
      if ((wide && bytes[k - 1] != 0) || bytes[k] < 33 || bytes[k] > 126) return {};
      name += static_cast<char>(bytes[k]);
    }
    return name;
  }
  return {};
}

std::shared_ptr<mvk::data_store> ChooseCollectionFace(const std::shared_ptr<mvk::data_store>& data,
                                                      std::string_view font_name) {
  const std::uint32_t faces = CollectionFaceCount(data);
  if (faces == 0) return nullptr;
  const std::string_view wanted = WithoutSubsetTag(font_name);
  // An empty wanted name skips the search. Otherwise it would equal the empty string that
  // FacePostScriptName gives for a face without a usable name.
  for (std::uint32_t index = 0; index < std::min(faces, kMaxNamedFaces) && !wanted.empty(); ++index) {
    try {
      std::shared_ptr<mvk::data_store> face = OpenCollectionFace(data, index);
      if (FacePostScriptName(face) == wanted) return face;
    } catch (const mvk::corrupt_data&) {
      // A damaged face is not the one named; the others may still be.
    }
  }
  // Outside the try on purpose of control flow: if the first face is damaged too,
  // mvk::corrupt_data reaches the caller.
  return OpenCollectionFace(data, 0);
}

}  // namespace morvane::fonts::parsers
