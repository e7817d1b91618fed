// Dictionary: a handle whose value is known to be a dictionary, with the
// typed getters every engine layer reads dictionaries through. One policy
// for all of them: a value of the wrong kind is mvk::corrupt_data; an absent
// key (or a null value, or a reference that resolves to nothing) is an
// error, a default or an empty optional as the getter's name says;
// references are resolved unless the getter says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/foundation/data_io/data_store.h"
#include "engine/store/inline_image_abbreviations.h"
#include "engine/store/object.h"
#include "engine/store/object_list.h"

namespace morvane::pdf::render {
class ImageStream;
}

namespace morvane::pdf::store {

class Array;
class ContainerImpl;

class Dictionary : public Object {
 public:
  class iterator;

  // An invalid handle.
  Dictionary() = default;

  // The value under the key, reference resolved; for a null result the
  // in-memory object attached to the key, if any; else the shared null node.
  Object Get(std::string_view key) const;
  // The value as stored: a reference stays a reference; attached objects
  // are not consulted.
  Object GetUnresolved(std::string_view key) const;

  Object GetRequired(std::string_view key) const;
  Dictionary GetDictionary(std::string_view key) const;
  Array GetArray(std::string_view key) const;
  Object GetName(std::string_view key) const;
  Object GetString(std::string_view key) const;
  std::int32_t GetRequiredInteger(std::string_view key) const;
  // An integer of either width.
  std::int64_t GetRequiredInteger64(std::string_view key) const;

  std::optional<Dictionary> GetOptionalDictionary(std::string_view key) const;
  std::optional<Array> GetOptionalArray(std::string_view key) const;
  std::optional<Object> GetOptionalName(std::string_view key) const;
  std::optional<Object> GetOptionalString(std::string_view key) const;
  // Read unresolved: the value must be a reference as stored.
  std::optional<ObjectReference> GetOptionalReference(std::string_view key) const;

  std::int32_t GetInteger(std::string_view key, std::int32_t default_value) const;
  // An integer or a real.
  double GetNumber(std::string_view key, double default_value) const;
  bool GetBool(std::string_view key, bool default_value) const;

  // The value of an inline-image key; with accept_abbreviation the first key
  // in the dictionary that is either the full name or its abbreviation wins.
  // References resolved; attached objects not consulted.
  Object GetImageEntry(ImageEntry row, bool accept_abbreviation) const;
  bool GetBooleanOr(ImageEntry row, bool accept_abbreviation, bool default_value) const;

  // The setters. Each writes for the current version (earlier versions keep
  // what they had) and marks the object it changed:
  // - a value under the key that is not null (references resolved) is
  //   replaced; it must be of a kind the setter accepts, else
  //   mvk::corrupt_data and nothing changes; behind a reference, the
  //   referenced object's value is the one changed;
  // - a key holding an explicit null, or a reference to a missing object,
  //   gets the value in place of it, so that reads see the value;
  // - an absent key is appended with the value.
  void SetInteger(std::string_view key, std::int32_t value) const;    // an integer
  void SetInteger64(std::string_view key, std::int64_t value) const;  // either width
  void SetReal(std::string_view key, double value) const;             // a real or an integer
  void SetBoolean(std::string_view key, bool value) const;            // a boolean
  // A name; a null name is mvk::corrupt_data before anything happens.
  void SetName(std::string_view key, const char* name) const;
  // A string, keeping its written form; null bytes with a non-zero length
  // are mvk::corrupt_data before anything happens.
  void SetString(std::string_view key, const void* bytes, std::size_t length) const;
  // Whatever the key holds (unresolved) becomes the reference.
  void SetReference(std::string_view key, ObjectReference reference) const;
  // Removes the first entry with the key; the dictionary's object is marked
  // even when the key is absent.
  void Remove(std::string_view key) const;
  // The dictionary (array) under the key, a new empty one when the key is
  // absent or null; another kind is mvk::corrupt_data and nothing changes.
  // The dictionary's object is marked.
  Dictionary GetOrCreateDictionary(std::string_view key) const;
  Array GetOrCreateArray(std::string_view key) const;

  // Gives the stream new data, held in memory as they are: plain bytes,
  // whatever Filter says (the writer encodes them). Length becomes a direct
  // integer equal to the byte count (more than 2^31 - 1 bytes is
  // std::overflow_error before anything changes), and the dictionary gets
  // a new identity record, so that caches of what was built from the old
  // data do not answer for the new.
  void SetStreamData(const void* bytes, std::size_t length) const;

  // ---- Stream data. A reader tests payload().HasReplacedData() and
  // calls OpenReplacedStream when it holds, else OpenStream with
  // abbreviations accepted. Every stream returned owns what it reads and
  // outlives the dictionary handle.

  // The data of a stream (a dictionary followed by data in the file) as the
  // file stores them, still encoded and encrypted: Length bytes from the
  // data position (Length resolved), when "endstream" follows them. Else,
  // as other readers take them, the bytes before the next "endstream", and
  // the store notes the fault (no Length, one that is not a non-negative
  // integer or cannot be read, one that is wrong); without any "endstream"
  // a usable Length stands, cut at the end of the file. No data, or neither
  // a usable Length nor an "endstream": mvk::corrupt_data.
  mvk::owned_data_block_stream OpenRawStream() const;
  // The file's data decrypted and decoded through the filters Filter names,
  // each with its DecodeParms; with accept_abbreviations the keys F and DP
  // and the short filter names count too. Decryption comes before the
  // first filter, unless the chain names a Crypt filter, which decrypts
  // where it stands; metadata streams of a document that leaves its
  // metadata in the clear, and cross-reference streams, are not decrypted.
  // A filter this system lacks (Crypt too, in a document without
  // encryption) is mvk::unimplemented; a Filter or DecodeParms of the wrong
  // shape mvk::corrupt_data. A DCT or JPX decoder hands its image
  // interface to *image when image is given.
  mvk::owned_data_block_stream OpenStream(bool accept_abbreviations,
                                          render::ImageStream** image) const;
  // The file's data decrypted but not decoded: what OpenStream reads before
  // its first decode filter.
  mvk::owned_data_block_stream OpenDecryptedStream() const;
  // The replaced data run through the encoders Filter names, for the file
  // writer: only FlateDecode (and, with abbreviations, Fl) encodes, and a
  // chain of more than one filter is mvk::unimplemented; no filter, or an
  // empty chain, gives the data as held.
  mvk::owned_data_block_stream OpenEncodedReplacedStream(bool accept_abbreviations) const;
  // The names Filter holds (never its abbreviation F): none for an absent
  // or null Filter, one for a name, one per element of an array (each a
  // name, else mvk::corrupt_data); any other kind is mvk::corrupt_data.
  std::vector<std::string> GetFilterNames() const;
  // The data SetStreamData gave the stream that apply in the current
  // version, as a copy of their own; mvk::corrupt_data when there are none.
  // Readers take them instead of the file's when the payload
  // HasReplacedData.
  std::shared_ptr<mvk::data_store> GetReplacedData() const;
  // Those data as a stream, checked against Length (which must be the byte
  // count, else mvk::corrupt_data); later replacements do not disturb it.
  mvk::owned_data_block_stream OpenReplacedStream() const;

  // The entries in stored order as {key bytes, value as stored}. Iterators
  // see the element list of the version current when they were made.
  iterator begin() const;
  iterator end() const;
  // The number of complete entries.
  std::size_t size() const;

  ContainerImpl& payload() const;

 private:
  friend class Array;
  friend class Object;
  explicit Dictionary(const Object& handle) : Object(handle) {}
  // Puts a value under a key whose value is null: in place of an explicit
  // null or of a reference to a missing object, else appended with the
  // key. Answers the value's handle; the caller marks the dictionary.
  Object PlaceValue(std::string_view key, const ObjectValue* record) const;
};

class Dictionary::iterator {
 public:
  iterator() = default;
  iterator(Dictionary owner, const ObjectList::ElementList* elements, std::size_t index)
      : owner_(std::move(owner)), elements_(elements), index_(index) {}

  // A key that is not a name, or one without a value, is mvk::corrupt_data.
  std::pair<std::string_view, Object> operator*() const;
  iterator& operator++() {
    index_ += 2;
    return *this;
  }
  bool operator==(const iterator& other) const {
    return elements_ == other.elements_ && index_ == other.index_;
  }

 private:
  Dictionary owner_;
  const ObjectList::ElementList* elements_ = nullptr;
  std::size_t index_ = 0;
};

}  // namespace morvane::pdf::store
