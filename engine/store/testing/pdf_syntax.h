// Test support only (used by the *_test.cpp files of the store and the layers above):
// stores whose objects are given in PDF syntax, so that tests state page
// trees, name trees and structure trees the way files write them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"

namespace morvane::pdf::store::testing {

// Parses one value written in PDF syntax as the object {number, 0}.
inline std::shared_ptr<IndirectObject> ParseObject(Store& store, std::int32_t number,
                                                   const std::string& text) {
  auto data = std::make_shared<mvk::owned_memory_data_store>(text.data(), text.size());
  data_io::BufferedDataStore stream(data, 0);
  ObjectParseOptions options;
  options.expected = ObjectReference{number, 0};
  options.parse_header = false;
  return MakeSharedIndirectObject(GetMorvaneContext(), stream, &store, options);
}

// A store without file data whose objects are loaded from their syntax.
class SyntaxStore {
 public:
  explicit SyntaxStore(std::map<std::int32_t, std::string> objects)
      : objects_(std::make_shared<std::map<std::int32_t, std::string>>(std::move(objects))) {
    store_.SetObjectLoader([objects = objects_](Store& store, ObjectReference r) {
      auto it = objects->find(r.number);
      if (it == objects->end()) return std::shared_ptr<IndirectObject>();
      return ParseObject(store, r.number, it->second);
    });
  }

  Store& store() { return store_; }
  Object Get(std::int32_t number) { return store_.GetObject({number, 0}); }
  Dictionary Dict(std::int32_t number) { return Get(number).AsDictionary(); }

 private:
  std::shared_ptr<std::map<std::int32_t, std::string>> objects_;
  Store store_;
};

}  // namespace morvane::pdf::store::testing
