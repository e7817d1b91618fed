// Store: the object store of one PDF document. It owns the cache of loaded
// indirect objects and resolves references through it, keeps the change
// logs of edits, and holds the document's current version: the version
// every read of this store's values selects. The version belongs to the
// store, not to the process, so that documents edited at the same time on
// engine threads that hand the engine to each other mid-work each read
// their own state.
//
// A store made without file data holds only objects created in memory; the
// open of a file fills in how objects are loaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/base/versioned_store.h"
#include "engine/store/change_log.h"
#include "engine/store/object.h"
#include "engine/store/object_cache.h"
#include "engine/store/object_reference.h"
#include "engine/store/object_value.h"

namespace morvane::pdf::security {
class Decrypter;
}

namespace morvane::pdf::store {

class Dictionary;
class IndirectObject;

class Store : public transactions::VersionedStore {
 public:
  // Loads the object a reference names: what a cache miss runs.
  using ObjectLoader = std::function<std::shared_ptr<IndirectObject>(Store&, ObjectReference)>;

  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The version reads of this store select: the newest value not above it.
  std::uint64_t GetCurrentVersion() const {
    return current_version_.load(std::memory_order_acquire);
  }
  // Set by the document's transaction manager (undo, redo, new edits).
  void SetCurrentVersion(std::uint64_t version) override {
    current_version_.store(version, std::memory_order_release);
  }
  // Forgets what edits wrote for versions at or above the given one: the
  // values, element lists and stream data of undone transactions that a
  // new transaction replaces.
  void DiscardVersionsFrom(std::uint64_t version) override;

  // The value of the referenced object, or the shared null node when the
  // generation does not match. Load failures propagate and cache nothing;
  // deep recursion ends in mvk::stack_too_deep_exception.
  ObjectImplPtr ResolveReference(ObjectReference reference);
  // The same with the engine context attached.
  Object GetObject(ObjectReference reference);

  // The cached object of a number, loaded on a miss.
  std::shared_ptr<IndirectObject> GetIndirectObject(ObjectReference reference, bool touch);
  // The shared pointer under which the cache holds this very object; empty
  // when it is outside the cache or another object has its number.
  std::shared_ptr<IndirectObject> GetCachedIndirectObject(const IndirectObject* object);

  // How objects are loaded on a cache miss. Without a loader every number
  // not created in memory is absent and loads as null.
  void SetObjectLoader(ObjectLoader loader) { loader_ = std::move(loader); }
  std::shared_ptr<IndirectObject> LoadIndirectObject(ObjectReference reference);

  // The object of that number, created with an empty value of the kind when
  // the cache holds no object for it. A new object is marked created and the
  // store modified.
  std::shared_ptr<IndirectObject> CreateIndirectObject(ObjectReference reference, ObjectKind kind);
  // Caches a new object built in memory under its number, marked created,
  // with its values logged; answers the object the cache then holds.
  std::shared_ptr<IndirectObject> AddCreatedObject(std::shared_ptr<IndirectObject> object);

  // New numbered objects, each under a number no object of the store has
  // had: {n, 0} of an empty dictionary; n of an empty stream (in-memory
  // data, Length 0).
  ObjectReference AddNewDictionaryObject();
  std::int32_t NewStreamObject();
  // The next such number: past the highest number known, and held by no
  // object of the cache or the file.
  std::int32_t NewObjectNumber();
  // A free-standing object (not numbered, not versioned, never marked)
  // holding a deep copy of the value (see ObjectCopier); its handle.
  Object NewIndirectObject(const Object& value);
  // A free-standing empty dictionary: scratch dictionaries of painting.
  Dictionary NewUncachedDictionary();

  // Objects kept loaded while containers of theirs hold in-memory objects.
  void Pin(const std::shared_ptr<IndirectObject>& object);
  // Drops one count of the object's pin; the last releases it. Nothing for
  // free-standing objects and objects not pinned.
  void ReleasePin(const IndirectObject& object);
  std::size_t PinCount(std::int32_t number) const;

  // The decrypter of an object read from the file, placed in its arena;
  // null while the store has no security handler.
  security::Decrypter* MakeDecrypter(ObjectReference reference, mvk::transient_heap& arena);

  ChangeLog& GetChangeLog() { return change_log_; }
  ObjectCache& GetObjectCache() { return object_cache_; }

  // Set by every marked change; the document layer tells unsaved changes
  // by it.
  bool IsModified() const { return modified_; }
  void SetModified(bool modified) override { modified_ = modified; }

  // New objects take the numbers above it (skipping any number the file or
  // the cache turns out to hold). The open sets it from the trailer's Size.
  std::int32_t GetHighestObjectNumber() const { return highest_object_number_; }
  void SetHighestObjectNumber(std::int32_t number) { highest_object_number_ = number; }
  void NoteObjectNumber(std::int32_t number) {
    if (number > highest_object_number_) highest_object_number_ = number;
  }
  // The identity serial of the next container made in memory.
  std::int64_t NextSerial() { return ++serial_; }

 private:
  bool IsNumberInUse(std::int32_t number);

  std::atomic<std::uint64_t> current_version_{0};
  ObjectCache object_cache_;
  ObjectLoader loader_;
  std::int32_t highest_object_number_ = 0;
  std::int64_t serial_ = 0;
  bool modified_ = false;
  std::map<std::int32_t, std::pair<std::shared_ptr<IndirectObject>, std::size_t>> pins_;
  // Declared last, destroyed first: its records hold cached objects.
  ChangeLog change_log_;
};

}  // namespace morvane::pdf::store
