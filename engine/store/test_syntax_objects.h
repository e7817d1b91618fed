// Test support only (used by the *_test.cpp files of this folder): a
// store's objects given in PDF syntax and parsed on demand, as if loaded
// from a file, so that edit tests start from values the parser made
// (version 0, unlogged, strings in their written form, streams with a data
// position).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"

namespace morvane::pdf::store::testing {

// Object {number, generation} with the value written in PDF syntax.
inline std::shared_ptr<IndirectObject> ParseObject(Store* store, ObjectReference reference,
                                                   const std::string& value) {
  const std::string text = std::to_string(reference.number) + " " +
                           std::to_string(reference.generation) + " obj\n" + value + "\nendobj\n";
  std::shared_ptr<mvk::data_store> data =
      mvk::make_engine_shared<mvk::owned_memory_data_store>(text.data(), text.size());
  data_io::BufferedDataStore stream(data, 0);
  ObjectParseOptions options;
  options.expected = reference;
  return MakeSharedIndirectObject(GetMorvaneContext(), stream, store, options);
}

// Serves the objects (generation 0) to the store's loads, and sets the
// store's highest object number as an open would from a trailer whose Size
// is one past the highest number given.
inline void UseSyntaxObjects(Store& store, std::map<std::int32_t, std::string> objects) {
  const std::int32_t highest = objects.empty() ? 0 : objects.rbegin()->first;
  store.SetObjectLoader([objects = std::move(objects)](Store& s, ObjectReference reference) {
    auto it = objects.find(reference.number);
    if (it == objects.end()) return std::shared_ptr<IndirectObject>();
    return ParseObject(&s, {reference.number, 0}, it->second);
  });
  store.SetHighestObjectNumber(highest);
}

}  // namespace morvane::pdf::store::testing
