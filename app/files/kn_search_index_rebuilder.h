// What the folder watcher and the launch ask of the documents search
// index: a rebuild after Documents changed. The desktop integration
// installs the index; until it does, a recorder counts the requests.
#pragma once

#include <atomic>
#include <memory>

namespace app {

class KNSearchIndexRebuilder {
 public:
  virtual ~KNSearchIndexRebuilder() = default;
  // The installed index, else the recorder.
  static KNSearchIndexRebuilder& shared();
  // Installs one (null: the recorder again); answers the previous one.
  static std::shared_ptr<KNSearchIndexRebuilder> install(std::shared_ptr<KNSearchIndexRebuilder> rebuilder);

  // Main loop; no completion is asked for.
  virtual void resetAndBuildSpotlightIndex() = 0;
};

class KNSearchIndexRebuildRecorder final : public KNSearchIndexRebuilder {
 public:
  void resetAndBuildSpotlightIndex() override { ++requests_; }
  int requests() const { return requests_.load(); }

 private:
  std::atomic<int> requests_{0};
};

}  // namespace app
