// libFuzzer harness of what a staging server sends and names: the input is
// a directory listing body, split into names that are checked as path
// components, prefixed as download paths and turned into cache places; the
// first line is also judged as a bundle identifier. Hostile
// bodies must end in refusals, never in a crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/file-staging/zfk_file_staging_actions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  static pods::ZFKFileStagingActions* actions = [] {
    // A cache in the temporary folder: the harness touches no user folder.
    pods::ZFKFileStagingFileCache::Options cache;
    cache.folder = (std::filesystem::temp_directory_path() / "folivo-fuzz-staging").string();
    pods::ZFKFileStagingOptions options;
    options.cache = new pods::ZFKFileStagingFileCache(std::move(cache));
    options.allowed_hosts = std::vector<std::string>{};
    return new pods::ZFKFileStagingActions("org.folivo.fuzz", options);
  }();
  const std::vector<std::string> names = pods::ZFKFileStagingActions::namesOfListing(body);
  for (const std::string& name : names) {
    if (!pods::isSinglePathComponent(name)) continue;
    const std::string path = pods::ZFKFileStagingActions::assurePath(name);
    (void)actions->localPathFor("staging.example", path);
  }
  const std::string first = names.empty() ? std::string() : names.front();
  (void)platform::files::IsReverseDNSName(first);
  return 0;
}
