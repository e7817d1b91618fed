/*
 * Turns playback events with an offset into snapshots that say how far an item has been watched
 * and what the event amounts to. Every accepted event goes through updateCurrentMediaState, which
 * shifts the current snapshot to the previous one and derives position, milestones, segment, time
 * played and event name from the two. The public event methods only decide whether an event is
 * allowed in the present state and whether the monitor loop starts or stops. The loop itself
 * touches no snapshot: about once a second it calls the tick function with the item's name. Only
 * the cancel flag, under its mutex and condition, links it to the event methods.
 */
#include "pods/analytics-client/media_item.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/settings/value.h"
#include "pods/analytics-client/analytics_helpers.h"

namespace pods {

namespace {

// One switch for all items, read when a monitor starts; turning it off does not end a loop already
// running.
std::atomic<bool>& MonitorLoopEnabled() {
  static std::atomic<bool> enabled{true};
  return enabled;
}

// The pieces of a comma-separated list that pass the filter, once each,
// ascending and after a leading 0; nothing for an empty text.
std::vector<std::int64_t> ParseMilestones(const std::string& text,
                                          const std::function<bool(std::int64_t)>& keep) {
  std::vector<std::int64_t> list;
  if (text.empty()) return list;
  // The leading 0 gives every position from the start on an entry to fall under, so the first
  // segment has a beginning. A text with no usable piece still yields {0}, which is not empty and
  // so keeps segmenting on.
  list.push_back(0);
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further comma, find returns npos, and min turns that into the end of the text.
    // After a trailing comma, start equals the size, which substr still accepts, and the empty
    // piece is left to the filter.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::int64_t value =
        platform::settings::LeadingInteger(std::string_view(text).substr(start, comma - start));
    if (keep(value) && std::find(list.begin(), list.end(), value) == list.end())
      list.push_back(value);
    start = comma + 1;
  }
  std::sort(list.begin(), list.end());
  return list;
}

// The last index whose value is at most the position.
std::optional<std::size_t> LastPassed(const std::vector<std::int64_t>& list, double position) {
  // Relies on the ascending order: for {0, 25, 50, 75} and 60 the last match is index 2. An empty
  // list gives no index.
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (static_cast<double>(list[i]) <= position) index = i;
  return index;
}

}  // namespace

// Everything not passed keeps its default, so milestones, segments and thresholds stay off until
// the app sets them.
QNLMediaSettings QNLMediaSettingsMake(const std::string& name, double length,
                                      const std::string& player_name,
                                      const std::string& player_id) {
  QNLMediaSettings settings;
  settings.name = name;
  settings.length = length;
  settings.playerName = player_name;
  settings.playerID = player_id;
  return settings;
}

QNLMediaSettings QNLMediaAdSettingsMake(const std::string& name, double length,
                                        const std::string& player_name,
                                        const std::string& parent_name,
                                        const std::string& parent_pod, double parent_pod_position,
                                        const std::string& cpm) {
  QNLMediaSettings settings;
  settings.isMediaAd = true;
  settings.name = name;
  settings.length = length;
  settings.playerName = player_name;
  settings.parentName = parent_name;
  settings.parentPod = parent_pod;
  settings.parentPodPosition = parent_pod_position;
  settings.CPM = cpm;
  return settings;
}

std::string QNLMediaEventName(std::uint64_t type) {
  switch (type) {
    case QNLMediaEventTypePlay:
      return "PLAY";
    case QNLMediaEventTypeStop:
      return "STOP";
    case QNLMediaEventTypeMonitor:
      return "MONITOR";
    case QNLMediaEventTypeTrack:
      return "TRACK";
    case QNLMediaEventTypeComplete:
      return "COMPLETE";
    case QNLMediaEventTypeClick:
      return "CLICK";
    default:
      return "CLOSE";
  }
}

std::string QNLMediaWholeSeconds(double seconds) {
  // NaN has to go first, as clamp would let it through and converting it to an integer is
  // undefined. The limit of 9.0e18 lies below the largest long long, about 9.22e18, so the cast
  // always fits.
  if (std::isnan(seconds)) return "0";
  constexpr double kLimit = 9.0e18;
  return std::to_string(static_cast<long long>(std::floor(std::clamp(seconds, -kLimit, kLimit))));
}

bool QNLMediaStateIsActive(const QNLMediaState& state) {
  return state.eventType != QNLMediaEventTypeClose && state.eventType != QNLMediaEventTypeStop;
}

// Any length that is not above 0 becomes -1, the one value isLive tests for. The length must be
// set before the offset milestones are parsed, because their filter compares against it.
QNLMediaItem::QNLMediaItem(const QNLMediaSettings& settings, Tick tick)
    : name(settings.name),
      playerName(settings.playerName),
      playerID(settings.playerID),
      channel(settings.channel),
      length(settings.length > 0 ? settings.length : -1),
      openTime(QNLNow()),
      completeCloseOffsetThreshold(settings.completeCloseOffsetThreshold),
      trackSecondsThreshold(settings.trackSeconds),
      tick_(std::move(tick)),
      monitorThread_(
          std::make_unique<platform::dispatch::DispatchQueue>("com.quendal.media.mediaitem")) {
  setMilestonesString(settings.milestones);
  setOffsetMilestonesString(settings.offsetMilestones);
  // Segmenting needs a list to cut by, so the flag is dropped when the text was empty.
  segmentByMilestones = settings.segmentByMilestones && !milestones.empty();
  segmentByOffsetMilestones = settings.segmentByOffsetMilestones && !offsetMilestones.empty();
  mediaAd = settings.isMediaAd;
  if (mediaAd) {
    parentName = settings.parentName;
    parentPod = settings.parentPod;
    parentPodPosition = settings.parentPodPosition;
    CPM = settings.CPM;
  }
}

QNLMediaItem::~QNLMediaItem() {
  // Cancelling comes first: the join below would otherwise wait for a loop that has no reason to
  // end.
  stopMonitor();
  // Joins the loop (and ends any queued behind it) while the mutex lives.
  monitorThread_.reset();
}

void QNLMediaItem::setMilestonesString(const std::string& text) {
  milestones = ParseMilestones(text, [](std::int64_t value) { return value >= 1 && value <= 100; });
}

void QNLMediaItem::setOffsetMilestonesString(const std::string& text) {
  // A live item has no end to compare with, so every positive offset stays. With a length of 300,
  // "10,600" becomes {0, 10}.
  offsetMilestones = ParseMilestones(text, [this](std::int64_t value) {
    return value > 0 && (isLive() || static_cast<double>(value) <= length);
  });
}

void QNLMediaItem::setMonitorLoopEnabled(bool on) { MonitorLoopEnabled() = on; }

bool QNLMediaItem::isCurrentOffsetPastCompleteThreshold() const {
  if (isLive()) return true;
  const double offset = currentMediaState ? currentMediaState->offset : 0;
  // With a length of 100 and a threshold of 5, closing at 96 counts as complete because 96 is at
  // least 95.
  return offset >= length - static_cast<double>(completeCloseOffsetThreshold);
}

void QNLMediaItem::updateCurrentMediaState(double offset, std::uint64_t type) {
  // The shift comes first, as everything below compares against the previous snapshot. The new one
  // is built aside and stored only at the end.
  previousMediaState = std::move(currentMediaState);
  QNLMediaState state;
  state.name = name;
  state.length = length;
  state.playerName = playerName;
  state.openTime = openTime;
  state.timestamp = static_cast<double>(QNLUnixTimeNow());
  state.clicked = type == QNLMediaEventTypeClick;
  state.ad = mediaAd;
  const QNLMediaState* previous = previousMediaState ? &*previousMediaState : nullptr;

  // A tick gives no position: it is extrapolated from the last one.
  if (offset < 0 && previous) offset = state.timestamp - previous->timestamp + previous->offset;
  // The cap comes after the extrapolation, which can run past the end. What is still negative,
  // such as a first play at -4, or not a number starts at 0.
  if (length > 0 && offset >= length) offset = length;
  if (offset < 0 || std::isnan(offset)) offset = 0;
  state.offset = offset;
  if (!isLive()) {
    state.percent = std::min(offset / length * 100, 100.0);
    state.complete = state.percent >= 100;
  }

  // For offsets {0, 10, 30}, a length of 95.7 and a position of 40, the index is 2: segment number
  // 3, "O:30-95". Past the last offset a live item ends in "E".
  if (const auto i = LastPassed(offsetMilestones, state.offset)) {
    state.offsetMilestone = static_cast<std::uint64_t>(offsetMilestones[*i]);
    if (segmentByOffsetMilestones) {
      state.segmentNum = *i + 1;
      const std::string end = *i + 1 < offsetMilestones.size()
                                  ? std::to_string(offsetMilestones[*i + 1])
                              : isLive() ? std::string("E")
                                         : QNLMediaWholeSeconds(length);
      state.segment = "O:" + std::to_string(offsetMilestones[*i]) + "-" + end;
    }
  }
  // Runs after the offset segments, so when both kinds are switched on the percent segment
  // overwrites the other.
  if (!isLive()) {
    if (const auto i = LastPassed(milestones, state.percent)) {
      state.milestone = static_cast<std::uint64_t>(milestones[*i]);
      if (segmentByMilestones) {
        state.segmentNum = *i + 1;
        const std::string end =
            *i + 1 < milestones.size() ? std::to_string(milestones[*i + 1]) : "100";
        state.segment = "M:" + std::to_string(milestones[*i]) + "-" + end;
      }
    }
  }

  if (previous) {
    // A play starts from wherever the app moved to: a jump is not watching.
    const double delta = type != QNLMediaEventTypePlay && state.offset > previous->offset
                             ? state.offset - previous->offset
                             : 0;
    state.timePlayed = previous->timePlayed + delta;
    state.timePlayedSinceTrack = previous->timePlayedSinceTrack + delta;
  }

  state.eventType = type;
  state.mediaEvent = QNLMediaEventName(type);
  // eventType keeps what was asked for; only the name changes, by rank: the end, a percent
  // milestone, an offset milestone, then the seconds threshold, where 0 means off. A first event
  // has no previous snapshot and so cannot pass a milestone.
  if (type != QNLMediaEventTypeClose) {
    if (state.percent >= 100) {
      state.mediaEvent = "CLOSE";
    } else if (previous) {
      if (state.milestone > previous->milestone)
        state.mediaEvent = "MILESTONE";
      else if (state.offsetMilestone > previous->offsetMilestone)
        state.mediaEvent = "OFFSET_MILESTONE";
      else if (trackSecondsThreshold != 0 &&
               state.timePlayedSinceTrack >= static_cast<double>(trackSecondsThreshold))
        state.mediaEvent = "SECONDS";
    }
  }

  // The milestone's number is part of the key, so 25 and 50 each have a first time, while reaching
  // 25 again after seeking back does not.
  std::string key = state.mediaEvent;
  if (key == "MILESTONE") key += " " + std::to_string(state.milestone);
  if (key == "OFFSET_MILESTONE") key += " " + std::to_string(state.offsetMilestone);
  if (std::find(firstEventList.begin(), firstEventList.end(), key) == firstEventList.end()) {
    state.eventFirstTime = true;
    firstEventList.push_back(key);
  }
  currentMediaState = std::move(state);
}

void QNLMediaItem::playWithOffset(double offset) {
  if (currentMediaState && QNLMediaStateIsActive(*currentMediaState)) return;
  updateCurrentMediaState(offset, QNLMediaEventTypePlay);
  // A play that already lands on the end gets no loop, as there is nothing left to watch.
  if (!currentMediaState->complete) startMonitor();
}

void QNLMediaItem::monitorWithOffset(double offset) {
  // Also drops a tick that arrives after a stop or close, which would otherwise move the position
  // on by extrapolation.
  if (!currentMediaState || !QNLMediaStateIsActive(*currentMediaState)) return;
  updateCurrentMediaState(offset, QNLMediaEventTypeMonitor);
  if (currentMediaState->complete) stopMonitor();
}

void QNLMediaItem::stopWithOffset(double offset) {
  if (!currentMediaState || !QNLMediaStateIsActive(*currentMediaState)) return;
  stopMonitor();
  updateCurrentMediaState(offset, QNLMediaEventTypeStop);
}

void QNLMediaItem::clickWithOffset(double offset) {
  if (!currentMediaState) return;
  updateCurrentMediaState(offset, QNLMediaEventTypeClick);
}

void QNLMediaItem::completeWithOffset(double offset) {
  updateCurrentMediaState(offset, QNLMediaEventTypeComplete);
  // Tested before the flag is forced below: here it is true only if the position reached the end.
  // A completion declared at 50 of 100 leaves the loop running.
  if (currentMediaState->complete) stopMonitor();
  currentMediaState->complete = true;
}

void QNLMediaItem::close() {
  if (!currentMediaState || currentMediaState->eventType == QNLMediaEventTypeClose) return;
  stopMonitor();
  // A stopped item has not moved since its stop: it closes where it stopped
  // rather than at a position extrapolated over the pause.
  const double offset =
      currentMediaState->eventType == QNLMediaEventTypeStop ? currentMediaState->offset : -1;
  updateCurrentMediaState(offset, QNLMediaEventTypeClose);
  // Must follow the update, as the threshold is compared with the offset at which the item has
  // just closed.
  if (isCurrentOffsetPastCompleteThreshold()) currentMediaState->complete = true;
}

QNLMediaState QNLMediaItem::getReportMediaState() const {
  if (!currentMediaState) return {};
  QNLMediaState report = *currentMediaState;
  if (previousMediaState) {
    const bool milestone_grew = report.milestone > previousMediaState->milestone;
    const bool offset_grew = report.offsetMilestone > previousMediaState->offsetMilestone;
    // In a report 0 means that this event passed no new milestone. Going from 10 to 30 percent
    // over a milestone at 25 reports 25 with the segment just left, "M:0-25"; going on to 35
    // reports 0.
    if (!milestone_grew) report.milestone = 0;
    if (!offset_grew) report.offsetMilestone = 0;
    if (!milestone_grew || !offset_grew) {
      report.segment = previousMediaState->segment;
      report.segmentNum = previousMediaState->segmentNum;
    }
  }
  return report;
}

void QNLMediaItem::startMonitor() {
  canceled_ = false;
  if (!MonitorLoopEnabled()) return;
  monitorThread_->Async([this] { monitor(); }, "media monitor");
}

void QNLMediaItem::stopMonitor() {
  {
    // Setting the flag under the mutex keeps it from falling between the loop's check and its
    // wait, where the wake-up would be lost and the loop would sleep out its second.
    std::lock_guard lock(monitor_mutex_);
    canceled_ = true;
  }
  monitor_wake_.notify_all();
}

void QNLMediaItem::monitor() {
  std::unique_lock lock(monitor_mutex_);
  while (!canceled_) {
    // The first tick comes a second after the start, not at once. True means cancelled, false that
    // the second has passed.
    if (monitor_wake_.wait_for(lock, std::chrono::seconds(1), [this] { return canceled_.load(); }))
      break;
    // The mutex is released during the tick so that a stop never has to wait for the callback; the
    // loop condition then looks at the flag again.
    lock.unlock();
    tick_(name);
    lock.lock();
  }
}

}  // namespace pods
