// Test support only: a log that runnables write what became of them into
// (from any thread), and an application object with fixed answers that
// records the errors it is asked to show.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "viewer/core/kn_app.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_runnable.h"

namespace folivo::testing {

class RunnableLog {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Writes "LABEL ran" or "LABEL cancelled".
class LoggedRunnable : public KNRunnable {
 public:
  LoggedRunnable(KNDocument* document, RunnableType type, std::string label, RunnableLog& log)
      : KNRunnable(document), type_(type), label_(std::move(label)), log_(log) {}
  void operator()() override { log_.add(label_ + " ran"); }
  void canceledBeforeExecution() override { log_.add(label_ + " cancelled"); }
  RunnableType getRunnableType() const override { return type_; }

 private:
  RunnableType type_;
  std::string label_;
  RunnableLog& log_;
};

// Errors shown are recorded as "ID/KIND", their details beside them.
class TestApp : public KNApp {
 public:
  explicit TestApp(double dpi = 160, bool gpu = false) : KNApp(gpu), dpi_(dpi) {}
  KNScreenSize getScreenSize() override { return {1024, 768}; }
  double getScreenDPI() override { return dpi_; }
  bool isTablet() override { return tablet; }
  PDFViewMode getPDFViewMode() override { return PDFViewMode::Continuous; }
  bool isNightMode() override { return false; }
  nq::String getPlatformName() override { return nq::String("Linux"); }
  std::string getDeviceModel() override { return "x86_64"; }
  std::string getOSVersion() override { return "6"; }
  std::string GetAppVersion() override { return "1"; }
  void setPDFViewMode(PDFViewMode) override {}
  void setNightMode(bool) override {}
  void displayErrorDialog(KNDocument*, std::int32_t id, std::int32_t kind, const nq::String& detail) override {
    errors.push_back(std::to_string(id) + "/" + std::to_string(kind));
    details.emplace_back(detail.view());
  }
  void emailFile(KNDocument*, const nq::String&) override {}
  std::string getAttachmentsDownloadDirectory() override { return attachmentsFolder; }
  bool isReadOnlyPath(const std::string& path) override { return path.rfind("/readonly/", 0) == 0; }
  bool isDocumentModifiable(KNDocument*) override { return modifiable; }
  bool isTilePreCachingSuppressed() override { return suppressPreCaching; }

  std::vector<std::string> errors;
  std::vector<std::string> details;
  std::string attachmentsFolder = "/tmp";
  bool modifiable = true;
  bool suppressPreCaching = false;
  bool tablet = false;

 private:
  double dpi_;
};

// Night mode as the app reads it: the preference.
class NightPreferenceApp final : public TestApp {
 public:
  NightPreferenceApp() : TestApp(72) {}
  bool isNightMode() override { return KNPrefs::shared().get_nightMode(); }
};

}  // namespace folivo::testing
