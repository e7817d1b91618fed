// Test support only (used by the *_test.cpp files of this folder): engine
// documents over whole PDF files built in memory from their objects.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/document/document.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/store.h"
#include "engine/store/testing/pdf_syntax.h"

namespace mvk::pdf::testing {

inline std::unique_ptr<document> OpenDocument(const std::map<std::int32_t, std::string>& objects,
                                              std::int32_t root = 1) {
  const std::string file = morvane::pdf::store::testing::BuildPdfFile(objects, root);
  auto data = std::make_shared<owned_memory_data_store>(file.data(), file.size());
  return std::make_unique<document>(make_engine_unique<morvane::pdf::store::Store>(data));
}

}  // namespace mvk::pdf::testing
