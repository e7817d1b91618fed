// The value record of the object store: a kind tag and an 8-byte payload.
// Records live in the arena of the indirect object that owns them and never
// change once installed in a node; an edit installs a new record for the
// new version. The value readers here are the one place that decides which
// kinds a number reader accepts.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/base/transient_heap.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::store {

class ByteStringData;
class ContainerImpl;
class IndirectObject;

// The tags are fixed: other layers and the PDF writer switch on them. A
// stream is a dictionary whose payload records where its data begins.
enum class ObjectKind : std::uint32_t {
  kNull = 0,
  kBoolean = 1,
  kInteger = 2,  // fits 32 bits
  kReal = 3,
  kName = 4,    // decoded, without the slash
  kString = 5,  // decoded and decrypted bytes
  kArray = 6,
  kDictionary = 7,  // also a stream's dictionary
  kReference = 8,
  kInteger64 = 9,        // more than 32 significant bits
  kInMemoryObject = 10,  // an indirect object the object cache does not hold
};

struct ObjectValue {
  ObjectKind kind = ObjectKind::kNull;
  union {
    std::int64_t raw = 0;
    std::int32_t boolean;  // 0 or 1
    std::int32_t integer;
    double real;
    ByteStringData* bytes;     // name, string
    ContainerImpl* container;  // array, dictionary
    ObjectReference* reference;
    std::int64_t* integer64;
    std::shared_ptr<IndirectObject>* object;  // in-memory indirect object
  };

  // Kind 2 only (a 64-bit integer too is mvk::corrupt_data).
  std::int32_t GetInteger() const;
  // Kinds 2 and 9.
  std::int64_t GetInteger64() const;
  // Kinds 2 and 3.
  double GetNumber() const;

  bool IsNumber() const { return kind == ObjectKind::kInteger || kind == ObjectKind::kReal; }
  bool IsContainer() const { return kind == ObjectKind::kArray || kind == ObjectKind::kDictionary; }

  // A new record in the arena, of the kind, with a zero payload.
  static ObjectValue* New(mvk::transient_heap& arena, ObjectKind kind);
};
static_assert(sizeof(ObjectValue) == 16);

// Cells of the payloads that do not fit in 8 bytes.
std::int64_t* NewInteger64Cell(mvk::transient_heap& arena, std::int64_t value);
ObjectReference* NewReferenceCell(mvk::transient_heap& arena, ObjectReference reference);
// Holds a share of the object until the arena is released.
std::shared_ptr<IndirectObject>* NewInMemoryObjectCell(mvk::transient_heap& arena,
                                                       std::shared_ptr<IndirectObject> object);

}  // namespace morvane::pdf::store
