#include "app/files/kn_search_index_rebuilder.h"

#include <mutex>

namespace app {

namespace {

std::mutex mutex;

std::shared_ptr<KNSearchIndexRebuilder>& Installed() {
  static auto* installed = new std::shared_ptr<KNSearchIndexRebuilder>(std::make_shared<KNSearchIndexRebuildRecorder>());
  return *installed;
}

}  // namespace

KNSearchIndexRebuilder& KNSearchIndexRebuilder::shared() {
  const std::lock_guard lock(mutex);
  // Installed ones are kept for the run by their installer; the recorder lives forever.
  return *Installed();
}

std::shared_ptr<KNSearchIndexRebuilder> KNSearchIndexRebuilder::install(std::shared_ptr<KNSearchIndexRebuilder> rebuilder) {
  const std::lock_guard lock(mutex);
  std::shared_ptr<KNSearchIndexRebuilder> previous = Installed();
  Installed() = rebuilder ? std::move(rebuilder) : std::make_shared<KNSearchIndexRebuildRecorder>();
  return previous;
}

}  // namespace app
