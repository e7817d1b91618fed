#include "viewer/core/kn_analytics.h"

#include <time.h>

#include <cstdio>
#include <mutex>

#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {
namespace {

constexpr char kPrefix[] = "qnl.event.context.pdfviewer.";

const char* truth(bool value) { return value ? "True" : "False"; }

}  // namespace

namespace {

struct CounterRow {
  const char* event;
  const char* key;
};

constexpr std::array<CounterRow, KNAnalytics::kCounterCount> kCounters{{
    {"Form Filled", "qnl.event.context.formsFilledCount"},
    {"Smart Zoom", "qnl.event.context.smartZoomCount"},
    {"Sticky Note Comment Added", "qnl.event.context.stickyNoteCommentCount"},
    {"Freehand Comment Added", "qnl.event.context.freehandCommentCount"},
    {"Signature Comment Added", "qnl.event.context.signatureCommentCount"},
    {"FreeText Comment Added", "qnl.event.context.freetextCommentCount"},
    {"Highlight Comment Added", "qnl.event.context.highlightCommentCount"},
    {"Underline Comment Added", "qnl.event.context.underlineCommentCount"},
    {"Strikeout Comment Added", "qnl.event.context.strikeoutCommentCount"},
    {"Form Field Text Appearance Generated", "qnl.event.context.formFieldTextAppearanceGenerationCount"},
    {"Form Field Image Appearance Generated", "qnl.event.context.formFieldImageAppearanceGenerationCount"},
}};

std::mutex& instanceMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

KNAnalytics::Factory& factorySlot() {
  static auto* factory = new KNAnalytics::Factory;
  return *factory;
}

}  // namespace

const char* KNAnalytics::counterEventName(int index) {
  return index >= 0 && index < kCounterCount ? kCounters[index].event : "";
}

const char* KNAnalytics::counterContextKey(int index) {
  return index >= 0 && index < kCounterCount ? kCounters[index].key : "";
}

void KNAnalytics::setFactory(Factory factory) {
  std::lock_guard lock(instanceMutex());
  factorySlot() = std::move(factory);
}

KNAnalytics& KNAnalytics::getInstance() {
  std::lock_guard lock(instanceMutex());
  static KNAnalytics* instance = nullptr;  // for the whole run
  if (!instance) {
    std::unique_ptr<KNAnalytics> made = factorySlot() ? factorySlot()() : nullptr;
    instance = made ? made.release() : new KNAnalytics;
  }
  return *instance;
}

void KNAnalytics::trackEventCounts() {
  for (int index = 0; index < kCounterCount; ++index) {
    const std::int32_t value = counters_[index].load();
    if (value != 0) trackEvent(kCounters[index].event, {{kCounters[index].key, std::to_string(value)}});
  }
}

void KNAnalytics::trackDocumentOpen(KNDocument& document) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KNDocumentAnalyticsData& data = document.getAnalyticsData();
  data.captureAtOpen(document);
  trackEvent("PDFViewer:Document Opened", documentOpenContextData(data));
}

void KNAnalytics::trackDocumentClose(KNDocument& document) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  trackEvent("PDFViewer:Document Closed", documentOpenContextData(document.getAnalyticsData()));
}

void KNAnalytics::resetCounters() {
  for (std::atomic<std::int32_t>& counter : counters_) counter.store(0);
}

void KNAnalytics::incrementCounter(int index) {
  if (index >= 0 && index < kCounterCount) counters_[index].fetch_add(1);
}

std::int32_t KNAnalytics::counter(int index) const {
  return index >= 0 && index < kCounterCount ? counters_[index].load() : 0;
}

void KNDocumentAnalyticsData::captureAtOpen(KNDocument& document) {
  hasBookmarks = document.hasBookmarks();
  const std::int64_t size = document.getFileSize();
  fileSize = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  isTagged = document.isTagged();
  isModifiable = document.isModifiable();
  pageCount = document.GetNumPages();
  securityType = document.getSecurityHandlerType();
  const nqdoc::DocumentInfo info = document.getDocumentInfo();
  creator = info.creator;
  producer = info.producer;
  creationDate = info.creationDate;
  pdfVersion = document.getHeaderPDFVersion();
  bool dynamic = false;
  const bool xfa = document.isXFAForm(&dynamic);
  documentType = analyticsDocumentType(dynamic && xfa, xfa, document.hasAcroFormFields(), document.isPortfolio());
}

void KNDocumentAnalyticsData::appendViewModeUsage(std::int32_t mode) {
  viewModeUsage.push_back({mode, false, 0});
}

void KNDocumentAnalyticsData::markViewModeUsageZoom(double zoom) {
  if (viewModeUsage.empty()) return;
  KNViewModeUsage& last = viewModeUsage.back();
  if (utils::isLessAtPrecision(last.zoom, zoom)) last.zoomedIn = true;
  last.zoom = zoom;
}

const char* analyticsDocumentType(bool dynamic_xfa, bool xfa, bool acroform_fields, bool portfolio) {
  if (dynamic_xfa) return "Dynamic XFA Form Document";
  if (xfa) return "Static XFA Form Document";
  if (acroform_fields) return "Acroform Document";
  if (portfolio) return "Portfolio";
  return "Standard Document";
}

const char* analyticsSecurityType(std::int32_t type) {
  return type == 0 ? "None" : type == 1 ? "Standard" : "Unknown";
}

std::string analyticsDate(std::int64_t seconds) {
  const time_t time = static_cast<time_t>(seconds);
  struct tm utc {};
  if (!::gmtime_r(&time, &utc)) return {};
  char text[80];  // room for any int the fields could hold
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

KNAnalyticsContext documentOpenContextData(const KNDocumentAnalyticsData& data) {
  KNAnalyticsContext context;
  const auto put = [&context](const char* key, std::string value) { context[std::string(kPrefix) + key] = std::move(value); };
  if (!data.creator.view().empty()) put("creator", std::string(data.creator.view()));
  if (!data.producer.view().empty()) put("producer", std::string(data.producer.view()));
  if (data.creationDate != 0) put("creation_date", analyticsDate(data.creationDate));
  if (data.pdfVersion)
    put("pdf_version", std::to_string(data.pdfVersion->major) + "." + std::to_string(data.pdfVersion->minor));
  put("security_type", analyticsSecurityType(data.securityType));
  put("document_type", data.documentType);
  put("file_size", std::to_string(data.fileSize / 1000));
  put("page_count", std::to_string(data.pageCount));
  put("has_bookmarks", truth(data.hasBookmarks));
  put("is_tagged", truth(data.isTagged));
  put("is_modifiable", truth(data.isModifiable));
  return context;
}

}  // namespace folivo
