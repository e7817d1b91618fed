// The remote message shown as a full-window HTML page. The page is shown
// as a sealed document: its replaceable assets point at the client's
// cached copies, and the only links it may follow are "qnlinapp://cancel"
// and "qnlinapp://confirm?url=..." (the window's side refuses scripts and
// every network load).
#pragma once

#include <functional>
#include <string>

#include "pods/analytics-client/qnl_message.h"

namespace pods {

class QNLMessageFullScreen final : public QNLMessage {
 public:
  QNLMessageFullScreen() : QNLMessage(QNLMessageKind::kFullScreen) {}

  const std::string& html() const { return html_; }
  // The page with each asset entry's first text replaced by the cached
  // file of the first of its texts the cache holds, else its last text
  // when that is no remote address.
  std::string resolvedHTML() const;

  void show() override;
  // The page's navigation: false for every request; "qnlinapp" links act.
  bool shouldStartLoadWithRequest(const std::string& url);
  void dismissWithAnimation(bool animated);
  // The window found no screen to show the page over: the mark is cleared.
  void pageNotShown();

 protected:
  bool initWithMessageDictionary(const platform::settings::Dictionary& definition) override;

 private:
  std::string html_;
  std::function<void(bool animated)> dismiss_;
};

}  // namespace pods
