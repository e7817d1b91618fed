/*
 * Sends each message to the breadcrumb log, or to a test's sink when one is set, with one mutex
 * guarding the sink.
 */
#include "services/workflows/kn_workflows_log.h"

#include <mutex>

#include "pods/building-blocks/breadcrumb_log.h"

namespace folivo {

namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(const std::string&)>& Sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

}  // namespace

void KNWorkflowsLog(const std::string& message) {
  {
    // Held while the sink runs, so a sink must not log or replace itself.
    std::lock_guard<std::mutex> guard(SinkMutex());
    if (Sink()) {
      Sink()(message);
      return;
    }
  }
  pods::BBBreadcrumbLog::shared().logAsync(true, true, message);
}

void KNSetWorkflowsLogSinkForTesting(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> guard(SinkMutex());
  Sink() = std::move(sink);
}

}  // namespace folivo
