// Dictionary: a handle whose value is known to be a dictionary, with the
// typed getters every engine layer reads dictionaries through. One policy
// for all of them: a value of the wrong kind is mvk::corrupt_data; an absent
// key (or a null value, or a reference that resolves to nothing) is an
// error, a default or an empty optional as the getter's name says;
// references are resolved unless the getter says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/store/inline_image_abbreviations.h"
#include "engine/store/object.h"
#include "engine/store/object_list.h"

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

  // Replaces the key's integer value (references resolved; another kind is
  // mvk::corrupt_data) for the current version, or appends the key and the
  // value when it is absent or null. Marks the changed object modified.
  void SetInteger(std::string_view key, std::int32_t value) const;

  // The entries in stored order as {key bytes, value as stored}. Iterators
  // see the element list of the version current when they were made.
  iterator begin() const;
  iterator end() const;
  // The number of complete entries.
  std::size_t size() const;

  ContainerImpl& payload() const;

 private:
  friend class Object;
  explicit Dictionary(const Object& handle) : Object(handle) {}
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
