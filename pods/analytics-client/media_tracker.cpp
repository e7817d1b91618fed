/*
 * Turns player calls into playback states and hits. Each playback call posts a task that finds the
 * item on the media queue, lets it build its new state, and reports that state to the app's
 * callback before choosing a hit. A callback that calls track() sets the item's trackCalled mark,
 * and the task then leaves the hit to it. Otherwise a hit goes out at once, or a queued
 * trackProgress() decides whether there is news worth one. All hits end in sendHit(), which
 * restarts the count of unsent play time.
 */
#include "pods/analytics-client/media_tracker.h"

#include <cmath>
#include <mutex>

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/track_actions.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

std::mutex& MediaMutex() {
  static std::mutex mutex;
  return mutex;
}
// Read and replaced only under MediaMutex(), by sharedInstance() and resetForTesting().
QNLMedia*& MediaInstance() {
  static QNLMedia* instance = nullptr;
  return instance;
}

// The key of an ad item, or of any other.
std::string MediaKey(const QNLMediaItem& item, const std::string& field) {
  return (item.mediaAd ? "a.media.ad." : "a.media.") + field;
}

bool IsSegmenting(const QNLMediaItem& item) {
  return item.segmentByMilestones || item.segmentByOffsetMilestones;
}

// Compares the last two states, so only a rise counts: 0 to 25 is news, while 25 to 25, or 50 back
// to 25, is not. The current state is read unchecked, so callers must first make sure there is
// one, as trackItem() and trackProgress() do.
bool MilestoneGrew(const QNLMediaItem& item) {
  return item.previousMediaState &&
         item.currentMediaState->milestone > item.previousMediaState->milestone;
}
bool OffsetMilestoneGrew(const QNLMediaItem& item) {
  return item.previousMediaState &&
         item.currentMediaState->offsetMilestone > item.previousMediaState->offsetMilestone;
}

// The tracker's tasks capture it as a plain pointer, which is why resetForTesting() drains the
// queue before deleting it.
void PostMedia(std::function<void()> task, const char* name) {
  QNLMediaTrackingQueue().Async(std::move(task), name);
}

}  // namespace

QNLMedia& QNLMedia::sharedInstance() {
  std::lock_guard lock(MediaMutex());
  if (!MediaInstance()) MediaInstance() = new QNLMedia();
  return *MediaInstance();
}

// The pointer is detached under the lock, but the wait happens after the lock is released: a
// callback still running on the queue may call sharedInstance(), which needs the same mutex.
void QNLMedia::resetForTesting() {
  QNLMedia* old;
  {
    std::lock_guard lock(MediaMutex());
    old = MediaInstance();
    MediaInstance() = nullptr;
  }
  if (!old) return;
  old->waitUntilIdle();
  // The items (and their monitor queues) go on the media queue, where they live.
  QNLMediaTrackingQueue().Sync([old] { old->items_.clear(); });
  delete old;
}

// Each search restarts at the front, so a marker formed by an earlier erase is found too. Line
// breaks go first, so one in the middle of "--**--" cannot hide it. The result holds none of the
// three, and cleaning it again changes nothing.
std::string QNLMedia::cleanName(std::string name) {
  for (const std::string gone : {"\n", "\r", "--**--"})
    for (std::size_t at; (at = name.find(gone)) != std::string::npos;) name.erase(at, gone.size());
  return name;
}

bool QNLMedia::isOpen(const std::string& name) {
  bool open = false;
  QNLMediaTrackingQueue().Sync([&] { open = find(cleanName(name)) != nullptr; });
  return open;
}

void QNLMedia::waitUntilIdle() {
  // Twice: the operations queued so far, then the checks they queued.
  QNLMediaTrackingQueue().Sync([] {});
  QNLMediaTrackingQueue().Sync([] {});
}

void QNLMedia::setHitSinkForTesting(HitSink sink) {
  QNLMediaTrackingQueue().Sync([&] { sink_ = std::move(sink); });
}

// Expects a cleaned name, since the table is keyed by those. The returned pointer shares
// ownership, so a task can go on using the item after it has left the table.
QNLMedia::Item QNLMedia::find(const std::string& name) const {
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

// Erases by identity, not just by name: a late progress check for a replaced item must not remove
// the new item opened under the same name.
void QNLMedia::remove(const Item& item) {
  const auto it = items_.find(item->name);
  if (it != items_.end() && it->second == item) items_.erase(it);
}

// The callback runs synchronously on the media queue, so a track() call inside it has set
// trackCalled by the time this returns.
void QNLMedia::report(const Item& item) {
  if (item->callback) item->callback(item->getReportMediaState());
}

void QNLMedia::openMediaWith(const QNLMediaSettings& given, QNLMediaItem::Callback callback) {
  PostMedia(
      [this, given, callback = std::move(callback)] {
        if (given.name.empty()) {
          QNLLogWarning(
              "Analytics - QNLMediaSettings is required with a valid name. Media item not opened");
          return;
        }
        if (given.isMediaAd && given.parentName.empty()) {
          QNLLogWarning(
              "Analytics - Media ad requires parent name, please specify a parent name. Media item "
              "not opened");
          return;
        }
        QNLMediaSettings settings = given;
        settings.name = cleanName(settings.name);
        // Zero, negative and NaN lengths all fail the comparison and become -1.
        settings.length = settings.length > 0 ? settings.length : -1;
        settings.playerName = cleanName(settings.playerName);
        if (settings.playerName.empty()) settings.playerName = "Not_Specified";
        // The old item of this name gets its last report and hit before the new one takes its
        // place in the table.
        if (Item old = find(settings.name)) {
          finish(old);
          remove(old);
        }
        if (!settings.playerID.empty()) {
          for (const auto& [name, item] : items_) {
            if (item->playerID != settings.playerID) continue;
            // A copy is needed because the loop's item refers to the pointer inside the map, which
            // remove() destroys. The erase also invalidates the loop's position, hence the break.
            const Item old = item;
            finish(old);
            remove(old);
            break;
          }
        }
        // The tick carries a name, not the item, so the item holds no reference to itself, and a
        // tick for an item since removed finds nothing.
        auto item = std::make_shared<QNLMediaItem>(settings, [](const std::string& name) {
          QNLMedia::sharedInstance().monitor(name, -1);
        });
        item->callback = callback;
        // The key refers to the string inside the item; moving the pointer leaves that string
        // where it is.
        items_.insert_or_assign(item->name, std::move(item));
      },
      "media open");
}

// Ends an item that another is replacing. The last hit goes out only if play time is still unsent
// or the item is complete, so an item that was never played sends nothing here, unlike in close().
void QNLMedia::finish(const Item& item) {
  item->close();
  const std::uint64_t count = item->trackCount;
  report(item);
  const auto& state = item->currentMediaState;
  if (state && (state->timePlayedSinceTrack > 0 || state->complete) && item->trackCount == count)
    trackItem(item, {});
}

void QNLMedia::close(const std::string& name) {
  PostMedia(
      [this, name = cleanName(name)] {
        const Item item = find(name);
        if (!item) return;
        // Cleared first, so that after the report the mark can only come from this event's
        // callback.
        item->trackCalled = false;
        item->close();
        report(item);
        if (item->trackCalled) {
          // The app's own hit, queued from the callback, forgets the item.
          item->itemClosed = true;
          return;
        }
        trackItem(item, {});
        remove(item);
      },
      "media close");
}

void QNLMedia::play(const std::string& name, double offset) {
  if (!std::isfinite(offset)) return;
  PostMedia(
      [this, name = cleanName(name), offset] {
        const Item item = find(name);
        if (!item) return;
        // A repeated play of an active item is ignored: no state, no report, no hit.
        if (item->currentMediaState && QNLMediaStateIsActive(*item->currentMediaState)) return;
        item->trackCalled = false;
        item->playWithOffset(offset);
        report(item);
        if (!item->trackCalled) {
          // An earlier state means playback is resuming. Having moved to another segment with time
          // played is worth a hit at once; otherwise the progress check decides. With no earlier
          // state this is the first play, which sends the start hit.
          if (item->previousMediaState) {
            if (item->currentMediaState->segmentNum != item->lastTrackSegmentNumber &&
                item->currentMediaState->timePlayed > 0)
              trackItem(item, {});
            else
              queueProgress(item);
          } else {
            Dictionary data;
            addItemContext(item, data);
            addSegmentContext(item, data);
            data[MediaKey(*item, "view")] = Value("true");
            sendHit(item, std::move(data), true);
          }
        }
        // Playing from the very end leaves nothing to follow. A progress check queued above still
        // runs, as it holds the item itself.
        if (item->currentMediaState->percent >= 100) remove(item);
        item->trackCalled = false;
      },
      "media play");
}

void QNLMedia::monitor(const std::string& name, double offset) {
  PostMedia(
      [this, name, offset] {
        const Item item = find(name);
        if (!item) return;
        // A tick is skipped while a requested hit is still waiting, so that the tick cannot send
        // the play time first.
        if (item->currentMediaState && QNLMediaStateIsActive(*item->currentMediaState) &&
            !item->trackCalled) {
          item->monitorWithOffset(offset);
          report(item);
          if (item->currentMediaState && !item->trackCalled) queueProgress(item);
        }
        item->trackCalled = false;
      },
      "media monitor tick");
}

// Stop, complete and click: the item's own event, its report, then the
// hit that follows unless the app's callback already asked for one (a
// stop's is the progress hit, the others' an action hit).
void QNLMedia::event(const std::string& name, double offset, void (QNLMediaItem::*apply)(double), bool progress,
                     const char* task) {
  if (!std::isfinite(offset)) return;
  PostMedia(
      [this, name = cleanName(name), offset, apply, progress] {
        const Item item = find(name);
        if (!item) return;
        item->trackCalled = false;
        ((*item).*apply)(offset);
        report(item);
        // Without an earlier state the item was not playing before this event, so no hit follows.
        // A mark left set here is cleared by the queued track() task.
        if (!item->previousMediaState || item->trackCalled) return;
        if (progress)
          queueProgress(item);
        else
          trackItem(item, {});
      },
      task);
}

void QNLMedia::stop(const std::string& name, double offset) {
  event(name, offset, &QNLMediaItem::stopWithOffset, true, "media stop");
}

void QNLMedia::complete(const std::string& name, double offset) {
  event(name, offset, &QNLMediaItem::completeWithOffset, false, "media complete");
}

void QNLMedia::click(const std::string& name, double offset) {
  event(name, offset, &QNLMediaItem::clickWithOffset, false, "media click");
}

void QNLMedia::track(const std::string& given, const Dictionary& data) {
  const std::string name = cleanName(given);
  // Marked before the hit is queued, so the operation whose callback asked
  // for it leaves the hit to the app.
  const auto mark = [this, &name] {
    if (const Item item = find(name)) item->trackCalled = true;
  };
  // Inside a callback the code is already on the media queue, where waiting for that queue would
  // block it forever, so the mark is set directly.
  if (QNLMediaTrackingQueue().IsCurrent())
    mark();
  else
    QNLMediaTrackingQueue().Sync(mark);
  PostMedia(
      [this, name, data] {
        const Item item = find(name);
        if (!item) return;
        if (item->currentMediaState) trackItem(item, data);
        // close() left the item in the table for this hit to find; now it can go.
        if (item->itemClosed) remove(item);
        item->trackCalled = false;
      },
      "media track");
}

// The check reads the item's states when it runs, not as they were when it was queued.
void QNLMedia::queueProgress(const Item& item) {
  PostMedia([this, item] { trackProgress(item); }, "media progress");
}

void QNLMedia::addItemContext(const Item& item, Dictionary& data) const {
  data["a.contentType"] = Value(item->mediaAd ? "videoAd" : "video");
  if (!item->channel.empty()) data["a.media.channel"] = Value(item->channel);
  data[MediaKey(*item, "name")] = Value(item->name);
  data[MediaKey(*item, "playerName")] = Value(item->playerName);
  if (!item->isLive()) data[MediaKey(*item, "length")] = Value(QNLMediaWholeSeconds(item->length));
  // For an ad, "a.media.name" is the content it plays in, while its own name sits under
  // "a.media.ad.name".
  if (item->mediaAd && !item->parentName.empty()) {
    data["a.media.name"] = Value(cleanName(item->parentName));
    if (!item->parentPod.empty()) data["a.media.ad.pod"] = Value(item->parentPod);
    if (item->parentPodPosition > 0)
      data["a.media.ad.podPosition"] = Value(QNLMediaWholeSeconds(item->parentPodPosition));
  }
}

// Also records the current segment as tracked, which decides "segmentView" next time. Example with
// milestones 25, 50 and 75: on reaching 25 the current segment is 2, the last tracked and previous
// ones are 1, so the hit says segmentView, segmentNum 1 and "M:0-25", and 2 is remembered.
void QNLMedia::addSegmentContext(const Item& item, Dictionary& data) {
  if (!IsSegmenting(*item) || !item->currentMediaState) return;
  const QNLMediaState& current = *item->currentMediaState;
  const QNLMediaState* reported = &current;
  if (item->previousMediaState) {
    if (current.segmentNum != item->lastTrackSegmentNumber || current.complete)
      data[MediaKey(*item, "segmentView")] = Value("true");
    // The segment just left, when this event crossed into another.
    if (item->previousMediaState->segmentNum != current.segmentNum)
      reported = &*item->previousMediaState;
  }
  if (reported->segmentNum != 0)
    data[MediaKey(*item, "segmentNum")] = Value(std::to_string(reported->segmentNum));
  data[MediaKey(*item, "segment")] = Value(reported->segment);
  item->lastTrackSegmentNumber = current.segmentNum;
}

void QNLMedia::trackItem(const Item& item, const Dictionary& extra) {
  // The app's data goes in first, so the tracker's own keys win where both set one.
  Dictionary data = extra;
  addItemContext(item, data);
  addSegmentContext(item, data);
  // Fewer than two states means no start hit has described this playback yet. This covers a close
  // without play, and a track() from the first play's callback, which stands in for the start hit.
  if (!item->previousMediaState || !item->currentMediaState) {
    data[MediaKey(*item, "view")] = Value("true");
    sendHit(item, std::move(data), true);
    return;
  }
  const QNLMediaState& current = *item->currentMediaState;
  if (current.complete) {
    // An item can stay complete over several hits, but only the first says so.
    if (!item->completeTracked) {
      data[MediaKey(*item, "complete")] = Value("true");
      item->completeTracked = true;
    }
    if (current.percent >= 100) remove(item);
  }
  if (current.eventType == QNLMediaEventTypeClick) data[MediaKey(*item, "clicked")] = Value("true");
  if (OffsetMilestoneGrew(*item))
    data[MediaKey(*item, "offsetMilestone")] = Value(std::to_string(current.offsetMilestone));
  if (MilestoneGrew(*item))
    data[MediaKey(*item, "milestone")] = Value(std::to_string(current.milestone));
  if (current.timePlayedSinceTrack > 0)
    data[MediaKey(*item, "timePlayed")] = Value(QNLMediaWholeSeconds(current.timePlayedSinceTrack));
  sendHit(item, std::move(data), false);
}

void QNLMedia::trackProgress(const Item& item) {
  if (!item->currentMediaState) return;
  Dictionary data;
  addItemContext(item, data);
  addSegmentContext(item, data);
  const QNLMediaState& current = *item->currentMediaState;
  bool news = false;
  if (current.complete) {
    if (!item->completeTracked) {
      data[MediaKey(*item, "complete")] = Value("true");
      item->completeTracked = true;
      news = true;
    }
    if (current.percent >= 100) remove(item);
  }
  if (OffsetMilestoneGrew(*item)) {
    data[MediaKey(*item, "offsetMilestone")] = Value(std::to_string(current.offsetMilestone));
    news = true;
  }
  if (MilestoneGrew(*item)) {
    data[MediaKey(*item, "milestone")] = Value(std::to_string(current.milestone));
  } else if (!news) {
    // Without news, a hit is due only once enough play time has gathered; a threshold of 0 turns
    // that off. With 10, ticks at 1 to 9 seconds send nothing and the one at 10 does. trackItem()
    // builds its own data, so the data gathered here is dropped.
    if (item->trackSecondsThreshold != 0 &&
        current.timePlayedSinceTrack >= static_cast<double>(item->trackSecondsThreshold))
      trackItem(item, {});
    return;
  }
  data[MediaKey(*item, "timePlayed")] = Value(QNLMediaWholeSeconds(current.timePlayedSinceTrack));
  sendHit(item, std::move(data), false);
}

void QNLMedia::sendHit(const Item& item, Dictionary data, bool first) {
  data["&&pev3"] = Value(item->mediaAd ? "videoAd" : "video");
  data["&&pe"] = Value(first ? "m_s" : "m_i");
  if (first && !item->CPM.empty()) data["a.media.ad.CPM"] = Value(item->CPM);
  if (sink_)
    sink_(data);
  else
    QNLTrackInternalAction("Media", data, QNLUnixTimeNow(), false);
  // The next hit counts from here. This must come after the callers have read the time, as they
  // read it from this same state.
  if (item->currentMediaState) item->currentMediaState->timePlayedSinceTrack = 0;
  ++item->trackCount;
}

}  // namespace pods
