// For tests: the viewer's analytics object replaced by one that records
// every event (from any thread), put back at the end of the scope.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "viewer/core/kn_analytics.h"

namespace folivo::testing {

class RecordedAnalytics {
 public:
  using Event = std::pair<std::string, KNAnalyticsContext>;
  RecordedAnalytics() : previous_(KNAnalytics::replaceInstanceForTesting(std::make_unique<Recorder>(*this))) {}
  ~RecordedAnalytics() { KNAnalytics::replaceInstanceForTesting(std::move(previous_)); }
  RecordedAnalytics(const RecordedAnalytics&) = delete;
  RecordedAnalytics& operator=(const RecordedAnalytics&) = delete;

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const Event& event : events()) names.push_back(event.first);
    return names;
  }
  // The context of the last event of that name (empty without one).
  KNAnalyticsContext last(const std::string& name) const {
    const std::vector<Event> all = events();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->first == name) return it->second;
    return {};
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  class Recorder final : public KNAnalytics {
   public:
    explicit Recorder(RecordedAnalytics& owner) : owner_(owner) {}
    void trackEvent(const std::string& name, const KNAnalyticsContext& context) override {
      std::lock_guard lock(owner_.mutex_);
      owner_.events_.emplace_back(name, context);
    }

   private:
    RecordedAnalytics& owner_;
  };

  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::unique_ptr<KNAnalytics> previous_;
};

}  // namespace folivo::testing
