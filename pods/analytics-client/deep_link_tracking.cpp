#include "pods/analytics-client/deep_link_tracking.h"

#include <atomic>
#include <mutex>

#include "platform/dispatch/dispatch_queue.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/app_only_func_bridge.h"
#include "pods/analytics-client/lifecycle.h"
#include "pods/analytics-client/track_actions.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

std::mutex& LinkMutex() {
  static std::mutex mutex;
  return mutex;
}
std::optional<Dictionary>& PendingLink() {
  static std::optional<Dictionary> pending;
  return pending;
}
platform::dispatch::Semaphore& LinkSemaphore() {
  static auto* semaphore = new platform::dispatch::Semaphore(0);
  return *semaphore;
}
std::atomic<int> links_being_prepared{0};

std::optional<Dictionary> TakePending() {
  std::lock_guard lock(LinkMutex());
  std::optional<Dictionary> taken = std::move(PendingLink());
  PendingLink().reset();
  return taken;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

Dictionary QNLAnalyticsTrackQuendalLink::parseQuendalLink(const std::string& url) {
  Dictionary data;
  const std::size_t question = url.find('?');
  if (question == std::string::npos) return data;
  const std::size_t hash = url.find('#', question);
  const std::string query = url.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
  // Split first, then decode: an encoded "&" or "=" is part of its value.
  for (const std::string& item : Split(query, '&')) {
    const std::vector<std::string> parts = Split(item, '=');
    if (parts.size() < 2 || parts.front().empty() || parts.back().empty()) continue;
    std::string name = QNLURLDecode(parts.front());
    if (name.starts_with("ctx"))
      name = name.substr(3);
    else if (name.starts_with("qnl"))
      name = "a.acquisition.custom." + name.substr(3);
    data.insert_or_assign(name, Value(QNLURLDecode(parts.back())));
  }
  return data;
}

void QNLAnalyticsTrackQuendalLink::prepareQuendalLinkTracking(const std::string& url) {
  ++links_being_prepared;
  if (!QNLAppOnlyFuncBridge::isRunningOnBackground()) QNLLifecycleStart();
  const Dictionary data = url.empty() ? Dictionary{} : parseQuendalLink(url);
  if (data.count("a.deeplink.id")) {
    {
      std::lock_guard lock(LinkMutex());
      PendingLink() = data;
    }
    LinkSemaphore().Signal();
  }
  --links_being_prepared;
}

void QNLAnalyticsTrackQuendalLink::trackQuendalLink(const std::string& url) {
  prepareQuendalLinkTracking(url);
  QNLAnalyticsProcessingQueue().Async(
      [] {
        if (std::optional<Dictionary> data = TakePending()) {
          LinkSemaphore().Wait(0);
          QNLTrackInternalAction("QuendalLink", *data, QNLUnixTimeNow());
        }
      },
      "track deep link");
}

std::optional<Dictionary> QNLAnalyticsTrackQuendalLink::consumeQuendalLinkData() {
  // Nothing being prepared and nothing signalled: nothing can come.
  if (!LinkSemaphore().Wait(links_being_prepared > 0 ? 0.5 : 0)) return std::nullopt;
  return TakePending();
}

}  // namespace pods
