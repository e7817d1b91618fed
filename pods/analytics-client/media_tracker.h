// The media tracker: the table of open media items, and the app's media
// calls (open, play, stop, complete, click, close, app-requested hits) and
// the items' monitor ticks turned into playback states, reports to the
// app's callback and "Media" internal-action hits. Every call returns at
// once; the work runs on the media queue, in call order. An offset that is
// no finite number is ignored. Hits go the way of
// every other hit, so nothing leaves without consent.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/settings/value.h"
#include "pods/analytics-client/media_item.h"

namespace pods {

class QNLMedia {
 public:
  // Receives each hit's context data instead of the analytics queue (tests).
  using HitSink = std::function<void(const platform::settings::Dictionary& data)>;

  static QNLMedia& sharedInstance();
  static void resetForTesting();
  static std::string cleanName(std::string name);

  void openMediaWith(const QNLMediaSettings& settings, QNLMediaItem::Callback callback);
  void close(const std::string& name);
  void play(const std::string& name, double offset);
  void stop(const std::string& name, double offset);
  void complete(const std::string& name, double offset);
  void click(const std::string& name, double offset);
  void track(const std::string& name, const platform::settings::Dictionary& data);
  void monitor(const std::string& name, double offset);

  // Whether an item of that (cleaned) name is open.
  bool isOpen(const std::string& name);
  // Waits for the work queued so far and the checks it queued (tests, tools).
  void waitUntilIdle();
  void setHitSinkForTesting(HitSink sink);

 private:
  using Item = std::shared_ptr<QNLMediaItem>;
  QNLMedia() = default;
  Item find(const std::string& name) const;
  void remove(const Item& item);
  void event(const std::string& name, double offset, void (QNLMediaItem::*apply)(double), bool progress,
             const char* task);
  void report(const Item& item);
  void finish(const Item& item);
  void trackItem(const Item& item, const platform::settings::Dictionary& data);
  void trackProgress(const Item& item);
  void queueProgress(const Item& item);
  void addItemContext(const Item& item, platform::settings::Dictionary& data) const;
  void addSegmentContext(const Item& item, platform::settings::Dictionary& data);
  void sendHit(const Item& item, platform::settings::Dictionary data, bool first);

  // Only on the media queue.
  std::map<std::string, Item> items_;
  HitSink sink_;
};

}  // namespace pods
