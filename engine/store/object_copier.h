// ObjectCopier: deep copies of store values. A copy holds new records,
// payloads and containers of its own, in the arena of the object that
// receives it; nothing of it is shared with the source but in-memory
// objects within one store.
//
// Two uses. Within one store, a value is copied into a new free-standing
// object (Store::NewIndirectObject): the copy goes on referring to the same
// objects as the source and keeps a stream's place in the file.
// Between stores (a page taken from another document), every object the
// copied value refers to is copied too, once, into a new numbered object of
// the target store, and the references are rewritten to the copies'
// numbers; cycles (Parent, Prev and Next links) end at objects already
// copied. References the caller maps beforehand (MapReference) are
// rewritten without copying their objects: a copied page's Parent is the
// target's page tree node, not a copy of the source's tree.
//
// Every copied container gets an identity record of its own, so that caches
// keyed by identity (fonts, display lists) never take one copy for another.
// A stream whose data still live in the source's file takes them along as
// the file stores them, still encoded, with a Length of their count; the
// copy reads and decodes them as the file's would be. Objects of encrypted
// files are not copied (mvk::unimplemented). A copy that fails half-way
// leaves the objects it has made; the transaction layer undoes them with
// the rest of the edit.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "engine/store/object.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::store {

class ContainerImpl;
class IndirectObject;
class ObjectList;
class Store;

class ObjectCopier {
 public:
  // Copies objects of source into new objects of target (which may be the
  // same store: the copies are then new objects with new numbers).
  ObjectCopier(Store& source, Store& target);
  ObjectCopier(const ObjectCopier&) = delete;
  ObjectCopier& operator=(const ObjectCopier&) = delete;

  // A new free-standing object of the value's store holding a copy of the
  // value (its number and generation when the value is an indirect
  // object's own); a top-level reference or in-memory object copies as
  // null, and a top-level string is written as a literal string.
  static Object CopyToFreeStanding(Store& store, const Object& value);
  // The same for the clone a copy save writes in place of an indirect
  // object: the value must be the object's own (else mvk::unimplemented).
  // The clone keeps the object's number and generation, so an encrypted
  // document's object is cloned too: its strings are held decrypted and go
  // back encrypted under the same key, its stream data are the file's, read
  // through a decrypter of its own.
  static Object CloneIndirect(Store& store, const Object& value);

  // The reference under which the target holds the copy of a source
  // object, copying it and what it refers to on first use; none when the
  // reference resolves to nothing (references to it copy as null).
  std::optional<ObjectReference> CopyObject(ObjectReference source);
  // A new numbered object of the target holding a copy of the value, with
  // the objects it refers to copied as above.
  ObjectReference CopyValue(const Object& value);
  // Copies will refer to `to` wherever the source refers to `from`.
  void MapReference(ObjectReference from, ObjectReference to);

 private:
  ObjectCopier(Store& store);

  // A free-standing copy of the value in its own store, under the value's
  // identity (with a decrypter of the copy's own) when asked.
  static Object FreeStandingCopy(Store& store, const Object& value, bool keep_identity);

  // Appends a copy of value to list, whose owner is target. stream: the
  // handle of value when it is an indirect object's own, through which
  // stream data still in the source's file are read.
  void AppendCopy(ObjectList& list, IndirectObject& target, const ObjectValue& value,
                  bool top_level, const Object* stream = nullptr);
  ContainerImpl* CopyContainer(ContainerImpl& source, IndirectObject& target, const Object* stream);
  // The target reference of a source reference, reserving a number and
  // queueing the object on first sight.
  std::optional<ObjectReference> Remap(ObjectReference source);
  // Copies the queued objects until none is left.
  void CopyPending();
  // A new object of the target numbered n, holding a copy of value.
  void CreateCopy(std::int32_t number, const Object& value);

  struct ReferenceLess {
    bool operator()(ObjectReference a, ObjectReference b) const {
      return a.number != b.number ? a.number < b.number : a.generation < b.generation;
    }
  };

  Store& source_;
  Store& target_;
  // Off for free-standing copies within a store: references stay.
  bool remap_;
  std::map<ObjectReference, std::optional<ObjectReference>, ReferenceLess> map_;
  std::deque<std::pair<ObjectReference, std::int32_t>> pending_;
};

}  // namespace morvane::pdf::store
