// ContainerImpl: the payload of an array or a dictionary (a stream is a
// dictionary whose payload records where its data begins in the file). It
// lives in the owning indirect object's arena with its destructor
// registered there. Dictionary key look-up is here, because every typed
// getter rests on it: a linear walk with a length check before the byte
// comparison, first match wins, and every structural fault found on the way
// is mvk::corrupt_data.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/store/object_list.h"

namespace mvk {
class unowned_memory_data_store;
}

namespace morvane::pdf::store {

class IndirectObject;
class ObjectImpl;
struct ObjectValue;

// What caches key their entries with: {position key, tag}. Parsed
// containers get {base offset + position after "<<" or "[", parser tag};
// containers made in memory {serial, -1}.
struct IdentityRecord {
  std::uint64_t position = 0;
  std::int32_t tag = 0;

  bool operator==(const IdentityRecord&) const = default;
};

class ContainerImpl {
 public:
  using EngineString = std::basic_string<char, std::char_traits<char>, mvk::allocator<char>>;
  using SideObjects =
      std::map<EngineString, std::shared_ptr<IndirectObject>, std::less<>,
               mvk::allocator<std::pair<const EngineString, std::shared_ptr<IndirectObject>>>>;

  // A new empty container in the arena, its destructor registered there;
  // identity is its record for version 0.
  static ContainerImpl* NewInHeap(mvk::transient_heap& arena, IndirectObject* owner,
                                  IdentityRecord identity);

  // A new empty container made in memory: its identity record for version
  // 0 is {the owner's store's next serial, -1}.
  static ContainerImpl* NewInMemory(mvk::transient_heap& arena, IndirectObject* owner);

  ContainerImpl(mvk::transient_heap& arena, IndirectObject* owner, IdentityRecord identity);
  ContainerImpl(const ContainerImpl&) = delete;
  ContainerImpl& operator=(const ContainerImpl&) = delete;

  IndirectObject* owner() const { return owner_; }
  ObjectList& elements() { return elements_; }

  // The file position of the stream data after the "stream" keyword and its
  // end of line; 0 when the dictionary is not followed by data.
  std::uint64_t stream_position() const { return stream_position_; }
  void set_stream_position(std::uint64_t position) { stream_position_ = position; }
  // Whether the dictionary has data of a file: in this store's file, or
  // copied from another store's.
  bool HasStream() const { return stream_position_ != 0 || copied_data_ != nullptr; }

  // A stream copied from another store's file: the data as that file
  // stored them (still encoded), held in the owner's arena and read as the
  // file's data would be. Null for every other container.
  mvk::unowned_memory_data_store* copied_data() const { return copied_data_; }
  void set_copied_data(mvk::unowned_memory_data_store* data) { copied_data_ = data; }

  // The identity record of the newest version not above the given one.
  IdentityRecord IdentityForVersion(std::uint64_t version) const;
  void SetIdentity(std::uint64_t version, IdentityRecord identity);

  // Stream data set in memory, by the version that set them; the bytes
  // and the store over them live in the owner's arena.
  void SetReplacedData(std::uint64_t version, mvk::unowned_memory_data_store* data);
  // Whether the stream reads its data from memory in the owner's current
  // version: some replacement was made at or below it.
  bool HasReplacedData() const;
  // The replacement of the newest version not above the owner's current
  // one; null when there is none.
  mvk::unowned_memory_data_store* FindReplacedData() const;

  // Forgets the stream data and identity records of versions in
  // [first, last), except the identity a container was made with (version
  // 0's).
  void DropVersions(std::uint64_t first, std::uint64_t last);
  // Moves the stream data and identity records of every version v at or
  // above from to version v - from + to (see ChangeLog::Renumber).
  void RenumberVersions(std::uint64_t from, std::uint64_t to);

  // The node of element i of the current element list; mvk::corrupt_data
  // when i is not below the element count.
  ObjectImpl* GetElementNode(std::size_t index);

  // Key look-up in a dictionary value: the node of the value after the
  // first key equal to key, or the shared null node when the key is absent.
  // mvk::corrupt_data when the value is not a dictionary, a key is not a
  // name, the matched key has no value, or the walk ends at a value
  // position (an odd element count).
  static ObjectImpl* FindValueNode(const ObjectValue& value, std::string_view key);
  // The same where either of two keys matches.
  static ObjectImpl* FindValueNode(const ObjectValue& value, std::string_view key,
                                   std::string_view other_key);

  // In-memory indirect objects attached to dictionary keys; look-up falls
  // back on them when a key's value is null.
  static std::shared_ptr<IndirectObject> FindSideObject(const ContainerImpl& payload,
                                                        std::string_view key);
  void AttachSideObject(std::string_view key, std::shared_ptr<IndirectObject> object);

 private:
  std::uint64_t stream_position_ = 0;
  mvk::unowned_memory_data_store* copied_data_ = nullptr;
  IndirectObject* owner_;
  ObjectList elements_;
  SideObjects side_objects_;
  // Identity records by version: the first (normally version 0) inline, any
  // later ones after it in ascending order.
  std::pair<std::uint64_t, IdentityRecord> first_identity_;
  std::vector<std::pair<std::uint64_t, IdentityRecord>,
              mvk::allocator<std::pair<std::uint64_t, IdentityRecord>>>
      later_identities_;
  // Stream data replacements in ascending order of version.
  std::vector<std::pair<std::uint64_t, mvk::unowned_memory_data_store*>,
              mvk::allocator<std::pair<std::uint64_t, mvk::unowned_memory_data_store*>>>
      replacements_;
};

}  // namespace morvane::pdf::store
