// Test support only (used by the *_test.cpp files of this folder): builds
// store values from a compact C++ description, so that tests can state the
// objects they need without PDF syntax.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_list.h"
#include "engine/store/store.h"

namespace morvane::pdf::store::testing {

struct Null {};
struct Name {
  std::string bytes;
};
struct Str {
  std::string bytes;
  bool hexadecimal = false;
};
struct Ref {
  std::int32_t number;
  std::int32_t generation = 0;
};
struct Int64 {
  std::int64_t value;
};
struct V;
struct Arr {
  std::vector<V> elements;
};
// Elements in stored order: keys need not be names, and the count may be
// odd, so that malformed dictionaries can be stated too.
struct Dict {
  std::vector<V> elements;
};

struct V {
  std::variant<Null, bool, std::int32_t, double, Int64, Name, Str, Ref, Arr, Dict> value;
  V() : value(Null{}) {}
  template <class T>
  V(T v) : value(std::move(v)) {}
  V(int v) : value(static_cast<std::int32_t>(v)) {}
  V(const char* name) : value(Name{name}) {}
};

inline void Append(ObjectList& list, IndirectObject* owner, const V& v, std::int64_t& serial) {
  mvk::transient_heap& arena = list.arena();
  if (std::holds_alternative<Null>(v.value)) {
    list.AppendNull();
  } else if (auto* b = std::get_if<bool>(&v.value)) {
    list.AppendBoolean(*b);
  } else if (auto* i = std::get_if<std::int32_t>(&v.value)) {
    list.AppendInteger(*i);
  } else if (auto* r = std::get_if<double>(&v.value)) {
    list.AppendReal(*r);
  } else if (auto* l = std::get_if<Int64>(&v.value)) {
    list.AppendInteger64(l->value);
  } else if (auto* n = std::get_if<Name>(&v.value)) {
    list.AppendByteString(ByteStringData::Copy(arena, n->bytes), true);
  } else if (auto* s = std::get_if<Str>(&v.value)) {
    ByteStringData* data = ByteStringData::Copy(arena, s->bytes);
    if (s->hexadecimal) data->SetHexadecimal();
    list.AppendByteString(data, false);
  } else if (auto* ref = std::get_if<Ref>(&v.value)) {
    list.AppendReference({ref->number, ref->generation});
  } else {
    const bool is_dictionary = std::holds_alternative<Dict>(v.value);
    const std::vector<V>& elements =
        is_dictionary ? std::get<Dict>(v.value).elements : std::get<Arr>(v.value).elements;
    ContainerImpl* payload =
        ContainerImpl::NewInHeap(arena, owner, {static_cast<std::uint64_t>(++serial), 0});
    for (const V& element : elements) Append(payload->elements(), owner, element, serial);
    list.AppendContainer(payload, is_dictionary);
  }
}

// An indirect object holding the value, as if parsed from a file: values
// under version 0, not logged.
inline std::shared_ptr<IndirectObject> MakeLoadedObject(Store* store, ObjectReference identity,
                                                        const V& value) {
  std::shared_ptr<IndirectObject> object = MakeSharedIndirectObject(store, identity);
  object->set_loading(true);
  std::int64_t serial = 1000;
  Append(object->top_level(), object.get(), value, serial);
  object->set_loading(false);
  return object;
}

// A loader serving fixed objects by number, counting its loads.
struct FixedObjects {
  std::vector<std::pair<ObjectReference, V>> objects;
  std::shared_ptr<int> loads = std::make_shared<int>(0);

  Store::ObjectLoader Loader() const {
    return [objects = objects, loads = loads](Store& store, ObjectReference reference) {
      ++*loads;
      for (const auto& [identity, value] : objects)
        if (identity.number == reference.number) return MakeLoadedObject(&store, identity, value);
      return std::shared_ptr<IndirectObject>();
    };
  }
};

// The value of a loaded object, as a handle.
inline Object MakeValue(Store& store, const V& value) {
  return Object::FromIndirectObject(&store, MakeLoadedObject(&store, {1, 0}, value));
}

}  // namespace morvane::pdf::store::testing
