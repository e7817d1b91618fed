/*
 * Gives access to one process-wide holder of the current rebuilder, with a factory that supplies a
 * recorder when none is installed, so callers of shared() need no null check.
 */
#include "app/files/kn_search_index_rebuilder.h"

#include "app/files/kn_installed.h"

namespace app {

namespace {

KNInstalled<KNSearchIndexRebuilder>& InstalledRebuilder() {
  // Made at first use and never deleted, so it outlasts static objects that may still call it at
  // exit.
  static auto* installed =
      new KNInstalled<KNSearchIndexRebuilder>([]() -> std::shared_ptr<KNSearchIndexRebuilder> {
        return std::make_shared<KNSearchIndexRebuildRecorder>();
      });
  return *installed;
}

}  // namespace

KNSearchIndexRebuilder& KNSearchIndexRebuilder::shared() { return InstalledRebuilder().get(); }

std::shared_ptr<KNSearchIndexRebuilder> KNSearchIndexRebuilder::install(
    std::shared_ptr<KNSearchIndexRebuilder> rebuilder) {
  return InstalledRebuilder().install(std::move(rebuilder));
}

}  // namespace app
