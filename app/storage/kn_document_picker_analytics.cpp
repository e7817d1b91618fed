/*
 * Passes each event to the one sink installed for the process, kept under a mutex; while none is
 * installed, events are dropped.
 */
#include "app/storage/kn_document_picker_analytics.h"

#include <mutex>

namespace app {

namespace {

std::mutex& SinkMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

KNDocumentPickerAnalytics::Sink& InstalledSink() {
  static auto* sink = new KNDocumentPickerAnalytics::Sink;
  return *sink;
}

void Send(const std::string& event, const std::optional<std::string>& provider, const std::optional<std::string>& error) {
  KNDocumentPickerAnalytics::Sink sink;
  {
    // The sink is copied under the lock and called after its release, so a sink may itself call
    // setSink without a deadlock. A sink just replaced can still get an event already under way.
    const std::lock_guard lock(SinkMutex());
    sink = InstalledSink();
  }
  if (sink) sink(event, provider, error);
}

}  // namespace

KNDocumentPickerAnalytics::Sink KNDocumentPickerAnalytics::setSink(Sink sink) {
  const std::lock_guard lock(SinkMutex());
  std::swap(sink, InstalledSink());
  return sink;
}

void KNDocumentPickerAnalytics::trackEvent(const std::string& event) { Send(event, std::nullopt, std::nullopt); }

void KNDocumentPickerAnalytics::trackDocumentPickerEvent(const std::string& event, const std::optional<std::string>& provider,
                                                         const std::optional<platform::Error>& error) {
  Send(event, provider, error ? std::optional<std::string>(errorText(*error)) : std::nullopt);
}

// Domain "NSPOSIXErrorDomain" with code 2 gives "NSPOSIXErrorDomain:2".
std::string KNDocumentPickerAnalytics::errorText(const platform::Error& error) {
  return error.domain() + ":" + std::to_string(error.code());
}

}  // namespace app
