// Test support: an application side of the analytics client that records
// the alerts, pages, notifications and links the remote messages ask for,
// and answers them when the test says so.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pods/analytics-client/app_only_func_bridge.h"

namespace pods::testing {

// Stands in for the application side and keeps what the client asks to show or open, so that a
// test can look at it afterwards. Requests are stored under one mutex, and the accessors hand out
// copies taken under the same mutex. No alert is answered by itself: the test fetches the alert
// and calls its answer.
class RecordingApplication final : public QNLApplicationOnlyFunctionality {
 public:
  struct Alert {
    QNLMessageAlertContent content;
    std::function<void(bool)> answer;
  };

  // When false, an alert reports presented(false) and a page gets no dismiss function; neither is
  // recorded.
  bool can_present = true;
  bool screen_reader = false;

  void openURL(const std::string& url) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
  }
  bool isScreenReaderRunning() override { return screen_reader; }
  void presentMessageAlert(const QNLMessageAlertContent& content, std::function<void(bool)> presented,
                           std::function<void(bool)> answer) override {
    if (!can_present) {
      presented(false);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      alerts_.push_back({content, std::move(answer)});
    }
    // Called once the lock is released, so the callback can read the recorder without locking the
    // same mutex twice.
    presented(true);
  }
  std::function<void(bool)> presentFullScreenPage(const QNLFullScreenPage& page) override {
    if (!can_present) return nullptr;
    std::lock_guard lock(mutex_);
    pages_.push_back(page);
    // Holds a plain pointer to the recorder, which must outlive the function. Calls are counted,
    // not pages: dismissing one page twice gives 2.
    return [this](bool) {
      std::lock_guard lock(mutex_);
      ++dismissed_;
    };
  }
  void scheduleLocalNotification(const QNLLocalNotificationContent& notification) override {
    std::lock_guard lock(mutex_);
    notifications_.push_back(notification);
  }

  // As a copy, an alert can be answered with no lock held.
  std::vector<Alert> alerts() {
    std::lock_guard lock(mutex_);
    return alerts_;
  }
  std::vector<QNLFullScreenPage> pages() {
    std::lock_guard lock(mutex_);
    return pages_;
  }
  std::vector<QNLLocalNotificationContent> notifications() {
    std::lock_guard lock(mutex_);
    return notifications_;
  }
  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  int dismissed() {
    std::lock_guard lock(mutex_);
    return dismissed_;
  }

 private:
  std::mutex mutex_;
  std::vector<Alert> alerts_;
  std::vector<QNLFullScreenPage> pages_;
  std::vector<QNLLocalNotificationContent> notifications_;
  std::vector<std::string> opened_;
  int dismissed_ = 0;
};

}  // namespace pods::testing
