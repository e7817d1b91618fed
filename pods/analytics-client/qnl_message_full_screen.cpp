/*
 * Validates a full-window HTML message, points its assets at cached files and acts on the links
 * its page follows. show() marks the message, resolves the page and hands it to the bridge with
 * callbacks for navigation and for failing to appear. The bridge returns a function that closes
 * the page, kept until a cancel or confirm link uses it or the page turns out not to have been
 * shown.
 */
#include "pods/analytics-client/qnl_message_full_screen.h"

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/app_only_func_bridge.h"
#include "pods/analytics-client/qnl_message_alert.h"
#include "pods/analytics-client/remote_file_cache.h"

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

namespace {

std::string ReplaceAllInPage(std::string text, const std::string& from, const std::string& to) {
  // An entry's first text may be empty, and an empty pattern is found at every position, so the
  // loop would keep inserting without end.
  if (from.empty()) return text;
  // Moves on past the inserted text, so a replacement that contains the pattern is not replaced
  // again: "a" to "aa" turns "a" into "aa" and stops.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The value of one query item ("url=..." among others), decoded.
std::optional<std::string> QueryItem(const std::string& query, const std::string& name) {
  std::size_t start = 0;
  // The last item sets start to one past the size, which ends the loop; the equality lets an empty
  // last item still be examined.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string item = query.substr(start, end - start);
    const std::size_t equals = item.find('=');
    // With no equals sign, substr takes the whole item, so a bare "url" yields an empty value
    // rather than nothing. In "a=1&url=x%20y", asking for "url" gives "x y".
    if (QNLURLDecode(item.substr(0, equals)) == name)
      return equals == std::string::npos ? std::string() : QNLURLDecode(item.substr(equals + 1));
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

bool QNLMessageFullScreen::initWithMessageDictionary(const Dictionary& definition) {
  if (!QNLMessage::initWithMessageDictionary(definition)) return false;
  if (payload().empty()) {
    QNLLogWarning("Messages - \"payload\" is invalid for full screen message creation: " + messageId());
    return false;
  }
  const auto html = payload().find("html");
  if (html == payload().end() || !html->second.is_string() || html->second.string()->empty()) {
    QNLLogWarning("Messages - \"html\" is required for full screen message creation: " + messageId());
    return false;
  }
  html_ = *html->second.string();
  if (const auto assets = payload().find("assets"); assets != payload().end()) {
    std::vector<std::vector<std::string>> entries;
    // The assets key is optional, but once present it must be an array of arrays of strings; a
    // single wrong element rejects the message.
    bool valid = static_cast<bool>(assets->second.array());
    if (valid) {
      for (const Value& entry : **assets->second.array()) {
        if (!entry.array()) {
          valid = false;
          break;
        }
        std::vector<std::string> texts;
        for (const Value& text : **entry.array()) {
          if (!text.is_string()) {
            valid = false;
            break;
          }
          texts.push_back(*text.string());
        }
        // The inner break only leaves the texts of one entry; this one ends the outer loop too.
        if (!valid) break;
        entries.push_back(std::move(texts));
      }
    }
    if (!valid) {
      QNLLogWarning("Messages - \"assets\" is malformed for full screen message: " + messageId());
      return false;
    }
    setAssets(std::move(entries));
  }
  return true;
}

// The first text of an entry is both the pattern sought in the page and the first candidate for
// the cache. With "logo", "" and "small.png" and nothing cached, "logo" is replaced by
// "small.png".
std::string QNLMessageFullScreen::resolvedHTML() const {
  std::string page = html_;
  for (const auto& entry : assets()) {
    if (entry.empty()) continue;
    std::string chosen;
    for (const std::string& text : entry) {
      if (text.empty()) continue;
      if (const auto path = QNLCachedFilePath(text, kQNLMessageAssetsFolder)) {
        chosen = "file://" + *path;
        break;
      }
    }
    if (chosen.empty()) {
      chosen = entry.back();
      // A remote address would be fetched by the page: left as written,
      // and the window loads nothing from the network.
      if (chosen.empty() || chosen.starts_with("http")) continue;
    }
    page = ReplaceAllInPage(std::move(page), entry.front(), chosen);
  }
  return page;
}

void QNLMessageFullScreen::show() {
  auto self = std::static_pointer_cast<QNLMessageFullScreen>(shared_from_this());
  setDisplayedMessage(self);
  QNLFullScreenPage page;
  page.html = resolvedHTML();
  page.assetFolder = QNLDownloadCacheDirectory() + "/" + kQNLMessageAssetsFolder;
  // The page's callbacks hold the message weakly, so they do not prolong its life; the mark and
  // the keep-alive reference do that. A callback that comes after the message is gone does
  // nothing, and navigation is refused.
  std::weak_ptr<QNLMessageFullScreen> weak = self;
  page.shouldStartLoad = [weak](const std::string& url) {
    const auto message = weak.lock();
    return message && message->shouldStartLoadWithRequest(url);
  };
  // Found on the main loop to have no window: as an alert that cannot show.
  page.notShown = [weak] {
    if (const auto message = weak.lock()) message->pageNotShown();
  };
  dismiss_ = QNLAppOnlyFuncBridge::presentFullScreenPage(page);
  // No closing function means that nothing was presented, so the message is neither tracked as
  // triggered nor kept alive.
  if (!dismiss_) {
    clearDisplayedMarkIfMine();
    return;
  }
  QNLMessage::show();
}

bool QNLMessageFullScreen::shouldStartLoadWithRequest(const std::string& url) {
  static constexpr char kScheme[] = "qnlinapp://";
  if (!url.starts_with(kScheme)) return false;
  // sizeof counts the terminating zero, hence the minus one: 12 bytes for the 11 characters of the
  // scheme.
  std::string rest = url.substr(sizeof kScheme - 1);
  std::string query;
  if (const std::size_t mark = rest.find('?'); mark != std::string::npos) {
    query = rest.substr(mark + 1);
    rest.resize(mark);
  }
  // Drops a path after the command, so "confirm/?url=x" still reads as "confirm". The query was
  // cut off first, so slashes inside it play no part.
  if (const std::size_t slash = rest.find('/'); slash != std::string::npos) rest.resize(slash);
  if (rest == "cancel") {
    dismissWithAnimation(true);
    canceled();
  } else if (rest == "confirm") {
    dismissWithAnimation(true);
    // Link and id are copied out before clickedThrough releases the message, and the background
    // task uses only these copies. A confirm without a link still counts as a click.
    const auto target = QueryItem(query, "url");
    const std::string id = messageId();
    clickedThrough();
    if (target && !target->empty())
      platform::dispatch::DispatchQueue::Global().Async(
          [link = *target, id] { QNLOpenMessageURL(QNLExpandTrackingTokens(link, id)); }, "open message link");
  }
  return false;
}

// Undoes what show() set up, without tracking a view as canceled() would. Without the release, the
// message would go on owning itself with no page left to answer it.
void QNLMessageFullScreen::pageNotShown() {
  dismiss_ = nullptr;
  clearDisplayedMarkIfMine();
  release();
}

void QNLMessageFullScreen::dismissWithAnimation(bool animated) {
  // Moved out before the call, so the page is closed at most once and a later dismissal has
  // nothing to run.
  if (auto dismiss = std::move(dismiss_)) dismiss(animated);
  // A moved-from std::function is left in an unspecified state, so it is emptied explicitly for
  // the test above to hold next time.
  dismiss_ = nullptr;
}

}  // namespace pods
