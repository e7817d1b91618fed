// libFuzzer harness of what the scan app hands over: the URL of a request
// (its scheme and query read, the return URL checked) and the container
// path it names. Hostile text must give nothing, never a crash, a hang or
// a path outside the container.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/integration/kn_app_integration_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  using Utils = app::KNAppIntegrationUtils;
  (void)Utils::schemeOfURL(input);
  (void)Utils::isReturnURLValid(input);
  const auto query = Utils::queryParamsFromURL(input);
  static const std::string container = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-fuzz-container-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    if (!made) std::abort();
    std::filesystem::create_directories(pattern + "/sub");
    return std::string(made);
  }();
  const auto relative = query.find(Utils::relativePath());
  const auto file = Utils::fileInContainer(container, relative != query.end() ? relative->second : input);
  // Whatever it names is inside the container.
  if (file && file->compare(0, container.size() + 1, container + "/") != 0) std::abort();
  return 0;
}
