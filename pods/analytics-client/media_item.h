// One watched audio or video item: the settings the app opens it with, the
// playback snapshots (QNLMediaState) made at every event, and the open item
// itself with its milestone lists, thresholds and one-second monitor loop.
// Each event shifts the current snapshot to the previous one and makes a
// new one from the offset given; the tracker compares the two to decide
// what to report. Everything but the monitor loop runs on the media queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"

namespace pods {

struct QNLMediaSettings {
  bool segmentByMilestones = false;
  bool segmentByOffsetMilestones = false;
  bool isMediaAd = false;
  double length = 0;  // seconds; 0 or less: live
  std::string channel;
  std::string name;
  std::string playerName;
  std::string playerID;
  std::string milestones;        // percent, comma-separated
  std::string offsetMilestones;  // seconds, comma-separated
  std::uint64_t trackSeconds = 0;
  std::uint64_t completeCloseOffsetThreshold = 0;
  double parentPodPosition = 0;
  std::string CPM;
  std::string parentName;
  std::string parentPod;
};

QNLMediaSettings QNLMediaSettingsMake(const std::string& name, double length,
                                      const std::string& player_name, const std::string& player_id);
QNLMediaSettings QNLMediaAdSettingsMake(const std::string& name, double length,
                                        const std::string& player_name,
                                        const std::string& parent_name,
                                        const std::string& parent_pod, double parent_pod_position,
                                        const std::string& cpm);

enum QNLMediaEventType : std::uint64_t {
  QNLMediaEventTypeClose = 0,
  QNLMediaEventTypePlay = 1,
  QNLMediaEventTypeStop = 2,
  QNLMediaEventTypeMonitor = 3,
  QNLMediaEventTypeTrack = 4,
  QNLMediaEventTypeComplete = 5,
  QNLMediaEventTypeClick = 7,
};

struct QNLMediaState {
  bool ad = false;
  bool clicked = false;
  bool complete = false;
  bool eventFirstTime = false;
  double length = 0;  // -1: live
  double offset = 0;
  double percent = 0;
  double timePlayed = 0;
  double timePlayedSinceTrack = 0;
  double timestamp = 0;  // whole seconds since 1970
  double openTime = 0;
  std::string name;
  std::string playerName;
  std::string mediaEvent;
  std::string segment;
  std::uint64_t milestone = 0;
  std::uint64_t offsetMilestone = 0;
  std::uint64_t segmentNum = 0;
  std::uint64_t eventType = QNLMediaEventTypeClose;
};

// The event's name; an unknown type is named "CLOSE".
std::string QNLMediaEventName(std::uint64_t type);
// "%d" of the floor, for lengths, positions and times played; out of
// range values are held at the ends rather than overflowing.
std::string QNLMediaWholeSeconds(double seconds);
// Neither closed nor stopped.
bool QNLMediaStateIsActive(const QNLMediaState& state);

class QNLMediaItem {
 public:
  // Posts one monitor tick (offset -1) for the item's name to the tracker.
  using Tick = std::function<void(const std::string& name)>;
  using Callback = std::function<void(const QNLMediaState&)>;

  // The settings' name, player name and length as the tracker cleaned them.
  QNLMediaItem(const QNLMediaSettings& settings, Tick tick);
  ~QNLMediaItem();
  QNLMediaItem(const QNLMediaItem&) = delete;
  QNLMediaItem& operator=(const QNLMediaItem&) = delete;

  void playWithOffset(double offset);
  void monitorWithOffset(double offset);
  void stopWithOffset(double offset);
  void clickWithOffset(double offset);
  void completeWithOffset(double offset);
  void close();
  void startMonitor();
  void stopMonitor();
  // The state the app's callback receives.
  QNLMediaState getReportMediaState() const;
  bool isLive() const { return length == -1; }
  bool isCurrentOffsetPastCompleteThreshold() const;
  void setMilestonesString(const std::string& text);
  void setOffsetMilestonesString(const std::string& text);
  // The loop is off in tests, which post the ticks themselves.
  static void setMonitorLoopEnabled(bool on);

  bool segmentByMilestones = false;
  bool segmentByOffsetMilestones = false;
  bool completeTracked = false;
  bool mediaAd = false;
  bool itemClosed = false;
  bool trackCalled = false;
  Callback callback;
  std::string name;
  std::string playerName;
  std::string playerID;
  std::string channel;
  double length = -1;
  std::optional<QNLMediaState> currentMediaState;
  std::optional<QNLMediaState> previousMediaState;
  std::uint64_t trackCount = 0;
  std::vector<std::string> firstEventList;
  std::vector<std::int64_t> milestones;
  std::vector<std::int64_t> offsetMilestones;
  double openTime = 0;
  std::uint64_t lastTrackSegmentNumber = 0;
  std::uint64_t completeCloseOffsetThreshold = 0;
  std::uint64_t trackSecondsThreshold = 0;
  std::string parentName;
  std::string parentPod;
  std::string CPM;
  double parentPodPosition = 0;

 private:
  void updateCurrentMediaState(double offset, std::uint64_t type);
  void monitor();

  Tick tick_;
  // Written on the media queue, read by the loop; the loop waits on the
  // condition so a stop ends it at once instead of after its second.
  std::atomic<bool> canceled_{true};
  std::mutex monitor_mutex_;
  std::condition_variable monitor_wake_;
  std::unique_ptr<platform::dispatch::DispatchQueue> monitorThread_;
};

}  // namespace pods
