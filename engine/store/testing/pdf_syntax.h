// Test support only (used by the *_test.cpp files of the store and the layers above):
// stores whose objects are given in PDF syntax, so that tests state page
// trees, name trees and structure trees the way files write them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::store::testing {

// Object {number, generation} with the value written in PDF syntax, parsed
// as if loaded from a file: version 0, unlogged, strings in their written
// form, streams with a data position.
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

// A store without file data whose objects are loaded from their syntax.
class SyntaxStore {
 public:
  explicit SyntaxStore(std::map<std::int32_t, std::string> objects) {
    UseSyntaxObjects(store_, std::move(objects));
  }

  Store& store() { return store_; }
  Object Get(std::int32_t number) { return store_.GetObject({number, 0}); }
  Dictionary Dict(std::int32_t number) { return Get(number).AsDictionary(); }

 private:
  Store store_;
};

// A whole PDF file around the objects: header, each object at its place,
// a cross-reference table and a trailer naming object root as the catalog
// (trailer_extra is added to the trailer dictionary).
inline std::string BuildPdfFile(const std::map<std::int32_t, std::string>& objects,
                                std::int32_t root = 1, const std::string& trailer_extra = "") {
  TestPdf pdf("", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  for (const auto& [number, text] : objects) pdf.Object(number, text);
  const std::int32_t size = objects.empty() ? 1 : objects.rbegin()->first + 1;
  pdf.FullTable(size, "/Root " + std::to_string(root) + " 0 R " + trailer_extra);
  return pdf.bytes();
}

// A store opened over the file BuildPdfFile makes of the objects.
inline std::unique_ptr<Store> OpenStore(const std::map<std::int32_t, std::string>& objects,
                                        std::int32_t root = 1) {
  return OpenBytes(BuildPdfFile(objects, root));
}

}  // namespace morvane::pdf::store::testing
