// IndirectObject: one loaded or created indirect object of a store. Its
// arena holds every value record, payload, node and container of the
// object, and goes with it; handles to any value inside keep the whole
// object alive. Objects are shared: the object cache owns the loaded ones,
// plain shared pointers the others.
#pragma once

#include <cstdint>
#include <memory>

#include <optional>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/buffered_stream.h"
#include "engine/store/object_list.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::security {
class Decrypter;
}

namespace morvane::pdf::store {

class Store;

// How an indirect object is parsed from a stream.
struct ObjectParseOptions {
  // The object the caller looks for; none for a value without identity (a
  // trailer found by the repair scan): no header is read then.
  std::optional<ObjectReference> expected;
  // Stored in the identity records of the object's top-level containers.
  std::int32_t tag = 0;
  // Accepts a header with another object number than the expected one.
  bool accept_any_number = false;
  // Reads "n g obj" first; without it the identity is the expected one and
  // the value starts at the cursor (objects inside an object stream).
  bool parse_header = true;
  bool no_log = false;
  // Added to stream positions to form the identity records of containers;
  // by default the stream's position where the parse starts. Objects of an
  // object stream are placed beyond every file position, so that their
  // containers' identities differ from those of objects parsed in the file.
  std::optional<std::uint64_t> base_offset;
};

class IndirectObject {
 public:
  enum State : std::int32_t { kAsRead = 0, kCreated = 1, kModified = 2 };

  // Arena parameters of every indirect object: a small object holds one
  // small block; a large one grows by doubling blocks, its containers' node
  // chunks placed in them rather than allocated one by one.
  static constexpr std::size_t kArenaBlockSize = 1024;
  static constexpr std::size_t kArenaLargeThreshold = 1024;
  static constexpr std::size_t kArenaMaxBlockSize = 16384;

  // An object with an empty top-level list; the caller appends its value.
  // no_log suppresses change logging (objects the file writer makes).
  IndirectObject(Store* store, ObjectReference identity, bool no_log = false);
  // Parses the object at the stream's cursor: its header when asked (the
  // object number must be the expected one unless any is accepted; the
  // generation is kept as read), then exactly one value; nothing after the
  // value is read. Syntax errors are mvk::corrupt_data (or invalid_token).
  IndirectObject(MorvaneContext& context, data_io::BufferedStream& stream, Store* store,
                 const ObjectParseOptions& options);
  ~IndirectObject();
  IndirectObject(const IndirectObject&) = delete;
  IndirectObject& operator=(const IndirectObject&) = delete;

  mvk::transient_heap& arena() { return arena_; }
  Store* store() const { return store_; }
  ObjectList& top_level() { return top_level_; }
  // The node of the object's value: the last node of its top-level list.
  ObjectImpl* GetValueNode() { return top_level_.LastNode(); }

  // The owning store's current version; 0 without a store.
  std::uint64_t CurrentVersion() const;

  std::int32_t number() const { return number_; }
  std::int32_t generation() const { return generation_; }
  ObjectReference reference() const { return {number_, generation_}; }
  void set_identity(ObjectReference identity) {
    number_ = identity.number;
    generation_ = identity.generation;
  }

  State state() const { return state_; }
  void set_state(State state) { state_ = state; }

  // Objects outside the object cache that are not versioned: their values
  // always go under version 0 and are not logged.
  bool outside_cache() const { return outside_cache_; }
  void set_outside_cache(bool value) { outside_cache_ = value; }
  bool no_log() const { return no_log_; }
  // Set while the object is being parsed: values go under version 0 and
  // are not logged.
  bool loading() const { return loading_; }
  void set_loading(bool value) { loading_ = value; }

  // Objects that stand for the file's structure, not its content (a
  // trailer, a cross-reference stream's dictionary): no save writes them as
  // ordinary objects, even when an edit of the trailer reaches the set of
  // changed objects.
  bool not_written() const { return not_written_; }
  void set_not_written() { not_written_ = true; }

  security::Decrypter* decrypter() const { return decrypter_; }
  void set_decrypter(security::Decrypter* decrypter) { decrypter_ = decrypter; }

  // Set while the store's owner-keyed change log holds records of this
  // object; the store clears it when it forgets them.
  bool has_owner_log_records() const { return has_owner_log_records_; }
  void set_has_owner_log_records(bool value) { has_owner_log_records_ = value; }

 private:
  // Declared first: the arena outlives the lists whose nodes it holds.
  mvk::transient_heap arena_;
  Store* store_;
  ObjectList top_level_;
  security::Decrypter* decrypter_ = nullptr;
  bool outside_cache_ = false;
  std::int32_t number_;
  std::int32_t generation_;
  State state_ = kAsRead;
  bool no_log_;
  bool loading_ = false;
  bool not_written_ = false;
  bool has_owner_log_records_ = false;
};

// A shared object allocated with its control block through the engine heap.
std::shared_ptr<IndirectObject> MakeSharedIndirectObject(Store* store, ObjectReference identity,
                                                         bool no_log = false);

std::shared_ptr<IndirectObject> MakeSharedIndirectObject(MorvaneContext& context,
                                                         data_io::BufferedStream& stream,
                                                         Store* store,
                                                         const ObjectParseOptions& options);

// An object without store whose value is one null: what loading answers for
// a number that is absent or free.
std::shared_ptr<IndirectObject> NullIndirectObject();

}  // namespace morvane::pdf::store
