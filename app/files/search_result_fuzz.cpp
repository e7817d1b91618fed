// libFuzzer harness of the identifiers the desktop's search box hands back
// for a picked result: the input is taken as the identifier itself and,
// Base64-encoded, as the archive inside one. Hostile text must decode to
// nothing or to a file of Documents, never crash, hang or allocate without
// bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/files/file_model_start.h"
#include "app/files/kn_spotlight_search_manager.h"
#include "platform/search/base64.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {

inline int RunSearchResultFuzzInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = [] {
    app::startFileModel();
    return true;
  }();
  (void)started;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string& documents = pods::BBDocumentsDirectoryPath();
  for (const std::string& identifier : {input, platform::search::Base64Encode(input)}) {
    const auto info = app::KNSpotlightSearchManager::fileInfoForIdentifier(identifier);
    if (info && info->path().compare(0, documents.size(), documents) != 0) __builtin_trap();
  }
  return 0;
}

}  // namespace app

// The tests run the inputs through RunSearchResultFuzzInput themselves.
#ifndef FOLIVO_SEARCH_RESULT_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return app::RunSearchResultFuzzInput(data, size);
}
#endif
