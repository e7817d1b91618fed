// Test support only (used by the *_test.cpp files of the store and the layers above):
// stores whose objects are given in PDF syntax, so that tests state page
// trees, name trees and structure trees the way files write them.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A whole PDF file around the objects: header, each object at its place,
// a cross-reference table and a trailer naming object root as the catalog
// (trailer_extra is added to the trailer dictionary).
inline std::string BuildPdfFile(const std::map<std::int32_t, std::string>& objects,
                                std::int32_t root = 1, const std::string& trailer_extra = "") {
  std::string file = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  const std::int32_t size = objects.empty() ? 1 : objects.rbegin()->first + 1;
  std::vector<std::size_t> offsets(static_cast<std::size_t>(size), 0);
  for (const auto& [number, text] : objects) {
    offsets[static_cast<std::size_t>(number)] = file.size();
    file += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
  }
  const std::size_t xref = file.size();
  file += "xref\n0 " + std::to_string(size) + "\n";
  char entry[21];
  for (std::int32_t n = 0; n < size; ++n) {
    const std::size_t offset = offsets[static_cast<std::size_t>(n)];
    if (n == 0 || offset == 0) {
      std::snprintf(entry, sizeof entry, "%010d %05d f\r\n", 0, n == 0 ? 65535 : 0);
    } else {
      std::snprintf(entry, sizeof entry, "%010zu %05d n\r\n", offset, 0);
    }
    file += entry;
  }
  file += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root) + " 0 R " +
          trailer_extra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return file;
}

// A stream object: the dictionary's entries and the data, with its Length.
inline std::string StreamObject(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A store opened over the file BuildPdfFile makes of the objects.
inline std::unique_ptr<Store> OpenStore(const std::map<std::int32_t, std::string>& objects,
                                        std::int32_t root = 1) {
  const std::string file = BuildPdfFile(objects, root);
  auto data = std::make_shared<mvk::owned_memory_data_store>(file.data(), file.size());
  return std::make_unique<Store>(data);
}

}  // namespace morvane::pdf::store::testing
