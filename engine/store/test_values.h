// Test support only (used by the *_test.cpp files of this folder): builds
// store values from a compact C++ description, so that tests can state the
// objects they need without PDF syntax.
#pragma once

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_list.h"
#include "engine/store/store.h"
#include "tests/support/chunked_data.h"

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

// A value as compact text, for comparing parse results: 12, i64:12, r:1.5,
// true, null, /Name, (bytes), <hex bytes>, [a b], <</K v>>, 3 0 R; bytes
// outside printable ASCII as \xHH. A stream dictionary is followed by
// "stream@" and its data position.
inline std::string Describe(const Object& object);

inline std::string DescribeBytes(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

inline std::string Describe(const Object& object) {
  const ObjectValue& v = object.GetValue();
  switch (v.kind) {
    case ObjectKind::kNull:
      return "null";
    case ObjectKind::kBoolean:
      return v.boolean ? "true" : "false";
    case ObjectKind::kInteger:
      return std::to_string(v.integer);
    case ObjectKind::kInteger64:
      return "i64:" + std::to_string(*v.integer64);
    case ObjectKind::kReal: {
      char buffer[64];
      auto result = std::to_chars(buffer, buffer + sizeof buffer, v.real);
      return "r:" + std::string(buffer, result.ptr);
    }
    case ObjectKind::kName:
      return "/" + DescribeBytes(v.bytes->view());
    case ObjectKind::kString:
      return v.bytes->IsHexadecimal() ? "<" + DescribeBytes(v.bytes->view()) + ">"
                                      : "(" + DescribeBytes(v.bytes->view()) + ")";
    case ObjectKind::kReference:
      return std::to_string(v.reference->number) + " " + std::to_string(v.reference->generation) +
             " R";
    case ObjectKind::kArray: {
      std::string out = "[";
      Array array = object.AsArray();
      for (std::size_t i = 0; i < array.size(); ++i)
        out += (i ? " " : "") + Describe(array.GetUnresolved(i));
      return out + "]";
    }
    case ObjectKind::kDictionary: {
      std::string out = "<<";
      const ObjectList::ElementList& elements = v.container->elements().GetElements();
      for (std::size_t i = 0; i < elements.size(); ++i)
        out += (i ? " " : "") +
               Describe(Object::FromElement(object, elements[i], false, object.context()));
      out += ">>";
      if (v.container->HasStream())
        out += "stream@" + std::to_string(v.container->stream_position());
      return out;
    }
    default:
      return "kind" + std::to_string(static_cast<int>(v.kind));
  }
}

// What a reader of the stream sees in the current version: the in-memory
// data, or "file" when the data are still the file's.
inline std::string StreamData(const Dictionary& stream) {
  if (!stream.payload().HasReplacedData()) return "file";
  return folivo::testing::DrainStream(stream.OpenReplacedStream());
}

}  // namespace morvane::pdf::store::testing
