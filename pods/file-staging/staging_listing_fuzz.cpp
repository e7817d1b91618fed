// libFuzzer harness of what a staging server sends and names: the input is
// a directory listing body, split into names that are checked as path
// components, prefixed as download paths and turned into cache places; the
// first line also serves as a bundle identifier and an app group. Hostile
// bodies must end in refusals, never in a crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pods/building-blocks/file_utilities.h"
#include "pods/file-staging/zfk_file_staging_actions.h"
#include "pods/file-staging/zfk_file_staging_shared_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  static pods::ZFKFileStagingActions* actions = [] {
    pods::ZFKFileStagingOptions options;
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
  (void)pods::ZFKFileStagingSharedContainer::sharedContainerForOutboxWithApplicationGroupIdentifier("", first);
  (void)pods::ZFKFileStagingSharedContainer::sharedContainerForApplicationWithApplicationGroupIdentifier(first, "a.b");
  return 0;
}
