/*
 * Turns what the viewer learns of a document into the texts of its usage events, and counts user
 * actions for events of their own. A KNDocumentAnalyticsData record takes the facts at open, then
 * page samples and view modes as the document is read. documentOpenContextData and
 * documentCloseContextData make string maps from that record alone, apart from the page indexes
 * the close one asks for through index_of. The track functions fetch the record, build the map and
 * hand it to the virtual trackEvent. One mutex guards both the factory and the process-wide
 * instance, while the counters are atomics and take no lock.
 */
#include "viewer/core/kn_analytics.h"

#include <time.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>

#include "engine/document/document.h"
#include "engine/document/page_boxes.h"

#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {
namespace {

// Goes before the keys of the open and close events. The counter keys in the table below have no
// "pdfviewer." part and are written out whole.
constexpr char kPrefix[] = "qnl.event.context.pdfviewer.";

const char* truth(bool value) { return value ? "True" : "False"; }

}  // namespace

namespace {

struct CounterRow {
  const char* event;
  const char* key;
};

// A row's position is the counter's number, the same index as in counters_, so moving a row
// changes what callers' indexes count. The array's length is kCounterCount: a row too many does
// not compile, while one too few leaves null texts at the end.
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

// Made on first use and never deleted, so the mutex still exists for code that runs during static
// destruction.
std::mutex& instanceMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

KNAnalytics::Factory& factorySlot() {
  static auto* factory = new KNAnalytics::Factory;
  return *factory;
}

}  // namespace

// An index outside 0 to 10 gives an empty text, not null, so callers can compare or print the
// answer without a check.
const char* KNAnalytics::counterEventName(int index) {
  return index >= 0 && index < kCounterCount ? kCounters[index].event : "";
}

const char* KNAnalytics::counterContextKey(int index) {
  return index >= 0 && index < kCounterCount ? kCounters[index].key : "";
}

// Only stores the factory. An instance already made stays, so a factory set later has no effect
// unless the instance slot is emptied again.
void KNAnalytics::setFactory(Factory factory) {
  std::lock_guard lock(instanceMutex());
  factorySlot() = std::move(factory);
}

// Answers the slot itself by reference so that callers can fill or swap it. They must hold
// instanceMutex while they do, since nothing is locked here.
KNAnalytics*& instanceSlot() {
  static KNAnalytics* instance = nullptr;  // for the whole run
  return instance;
}

KNAnalytics& KNAnalytics::getInstance() {
  std::lock_guard lock(instanceMutex());
  KNAnalytics*& instance = instanceSlot();
  if (!instance) {
    // No factory, or one that answers null, falls back to a plain KNAnalytics, whose trackEvent
    // does nothing. The factory runs with the mutex held, so it must not call getInstance or
    // setFactory: one thread cannot lock a std::mutex twice.
    std::unique_ptr<KNAnalytics> made = factorySlot() ? factorySlot()() : nullptr;
    instance = made ? made.release() : new KNAnalytics;
  }
  return *instance;
}

// Ownership moves both ways: the slot takes the new object and the caller owns the old one, so
// references from an earlier getInstance last only as long as the caller keeps it. A null argument
// empties the slot, and the next getInstance makes an object again.
std::unique_ptr<KNAnalytics> KNAnalytics::replaceInstanceForTesting(std::unique_ptr<KNAnalytics> analytics) {
  std::lock_guard lock(instanceMutex());
  std::unique_ptr<KNAnalytics> previous(instanceSlot());
  instanceSlot() = analytics.release();
  return previous;
}

void KNAnalytics::reportCounters() {
  for (int index = 0; index < kCounterCount; ++index) {
    // Loaded once, so the test against 0 and the text sent agree even when another thread counts
    // in between.
    const std::int32_t value = counters_[index].load();
    if (value != 0) trackEvent(kCounters[index].event, {{kCounters[index].key, std::to_string(value)}});
  }
}

KNAnalyticsContext KNAnalytics::getDocumentOpenContextData(KNDocument& document) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  return documentOpenContextData(document.getAnalyticsData());
}

KNAnalyticsContext KNAnalytics::getDocumentCloseContextData(KNDocument& document, std::int32_t view_mode) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  // The indexes are asked for only within this call, so the lambda may hold the document by
  // reference.
  return documentCloseContextData(document.getAnalyticsData(), view_mode,
                                  [&document](const nqdoc::PageID& page) { return document.getPageIndex(page); });
}

void KNAnalytics::trackDocumentOpen(KNDocument& document, std::int32_t view_mode) {
  KNAnalyticsContext context = getDocumentOpenContextData(document);
  // Added here and not in the open context, because the close event carries that context too. The
  // opening mode is thus in the opened event only.
  context[std::string(kPrefix) + "session_open_reading_mode"] = analyticsViewModeCode(view_mode);
  trackEvent("PDFViewer:Document Opened", context);
}

void KNAnalytics::trackDocumentClose(KNDocument& document, std::int32_t view_mode) {
  KNAnalyticsContext context = getDocumentCloseContextData(document, view_mode);
  // std::map::merge keeps the entry already present when keys clash, so a close value would win.
  // The two contexts share no key as they are built here.
  context.merge(getDocumentOpenContextData(document));
  trackEvent("PDFViewer:Document Closed", context);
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
  // A negative size becomes 0 before the cast; as an unsigned 64-bit number, -1 would turn into
  // 18446744073709551615.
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
  // The dynamic flag counts only together with xfa, so it cannot turn a document without XFA into
  // a dynamic form.
  documentType = analyticsDocumentType(dynamic && xfa, xfa, document.hasAcroFormFields(), document.isPortfolio());
}

void KNDocumentAnalyticsData::addPageSample(KNDocument& document, const nqdoc::PageID& page) {
  const PageIndex index = document.getPageIndex(page);
  // Tested before anything is read from the page, so a sixth page or one the document does not
  // hold costs no parsing.
  if (index < 0 || pageSamples.size() >= kMaxPageSamples) return;
  // Samples are matched by the index their page has now, asked for afresh, and not by comparing
  // the PageID values.
  for (const KNPageAnalyticsSample& sample : pageSamples)
    if (document.getPageIndex(sample.page) == index) return;
  KNPageAnalyticsSample sample;
  sample.page = page;
  nqdoc::Document* api = document.GetDocument();
  // A hostile page costs its own facts only: they stay zero.
  try {
    // bad_alloc is itself a std::exception, so here and below it is caught first and passed on.
    // Otherwise running out of memory would be taken for a bad page.
    sample.stats = api->getInferredStructureStats(page);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  // The page's own boxes, read from the file: the layout's geometry of a
  // page not yet laid out (a linearized file read page by page) is empty.
  try {
    if (std::shared_ptr<mvk::pdf::document>* record = api->getEngineDocument(); record && *record) {
      morvane::pdf::store::Dictionary dictionary = (*record)->store().GetPageDictionary(index);
      const morvane::Rectangle box = morvane::pdf::document::GetPageCropBox(dictionary);
      // An odd rotation swaps the sides: a box 200 wide and 300 high is then stored as width 300
      // and height 200.
      const bool turned = morvane::pdf::document::GetPageRotation(dictionary) % 2 == 1;
      sample.pageWidth = turned ? box.height : box.width;
      sample.pageHeight = turned ? box.width : box.height;
      const morvane::pdf::store::Object resources =
          morvane::pdf::document::GetInheritedAttribute(dictionary, "Resources", false);
      // The size is already stored by now, so a failure while reading the resources loses only the
      // font fact.
      if (resources.GetKind() == morvane::pdf::store::ObjectKind::kDictionary)
        sample.hasFontResources = resources.AsDictionary().GetOptionalDictionary("Font").has_value();
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  try {
    sample.hasComments = !api->getPageCommentSummaries(page, false).empty();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  // The sample is kept even when all three reads failed. It then takes one of the five places and
  // is reported with zeros under its index.
  pageSamples.push_back(std::move(sample));
}

void KNDocumentAnalyticsData::appendViewModeUsage(std::int32_t mode) {
  viewModeUsage.push_back({mode, false, 0, false});
}

void KNDocumentAnalyticsData::markViewModeUsageZoom(double zoom) {
  // NaN and infinity are dropped before they can become the last zoom, which the next comparison
  // depends on.
  if (viewModeUsage.empty() || !std::isfinite(zoom)) return;
  KNViewModeUsage& last = viewModeUsage.back();
  // The zoom a mode opens at is not the user zooming in.
  if (last.zoomReported && utils::isLessAtPrecision(last.zoom, zoom)) last.zoomedIn = true;
  // Stored even when smaller, so each zoom is compared with the one before it, not with the first
  // or the largest: 1.0, 0.5, 0.75 marks the mode at 0.75.
  last.zoom = zoom;
  last.zoomReported = true;
}

// The first true flag decides, so a portfolio that also has form fields is an "Acroform Document".
const char* analyticsDocumentType(bool dynamic_xfa, bool xfa, bool acroform_fields, bool portfolio) {
  if (dynamic_xfa) return "Dynamic XFA Form Document";
  if (xfa) return "Static XFA Form Document";
  if (acroform_fields) return "Acroform Document";
  if (portfolio) return "Portfolio";
  return "Standard Document";
}

const char* analyticsViewModeCode(std::int32_t mode) {
  switch (mode) {
    case 1: return "C";
    case 2: return "S";
    case 3: return "R";
    case 5: return "2";
    case 6: return "2C";
    // Mode 4, which KNViewModeUsage starts with, has no code of its own and ends here.
    default: return "Unknown";
  }
}

const char* analyticsSecurityType(std::int32_t type) {
  return type == 0 ? "None" : type == 1 ? "Standard" : "Unknown";
}

std::string analyticsDate(std::int64_t seconds) {
  const time_t time = static_cast<time_t>(seconds);
  struct tm utc {};
  // gmtime_r answers null when the year does not fit in an int; the date is then an empty text.
  if (!::gmtime_r(&time, &utc)) return {};
  char text[80];  // room for any int the fields could hold
  // tm_year counts from 1900 and tm_mon from 0: 124 and 1 with day 29 print as 2024-02-29.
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
  // Whole thousands of bytes, cut and not rounded: 999 gives "0" and 1999 gives "1".
  put("file_size", std::to_string(data.fileSize / 1000));
  put("page_count", std::to_string(data.pageCount));
  put("has_bookmarks", truth(data.hasBookmarks));
  put("is_tagged", truth(data.isTagged));
  put("is_modifiable", truth(data.isModifiable));
  return context;
}

namespace {

// NaN and infinity would print as words, so they go out as "0.0000".
std::string fixed4(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", std::isfinite(value) ? value : 0.0);
  return text;
}

}  // namespace

KNAnalyticsContext documentCloseContextData(const KNDocumentAnalyticsData& data, std::int32_t view_mode,
                                            const std::function<std::int32_t(const nqdoc::PageID&)>& index_of) {
  KNAnalyticsContext context;
  const auto key = [](const char* name) { return std::string(kPrefix) + name; };
  context[key("session_close_reading_mode")] = analyticsViewModeCode(view_mode);
  using Sample = KNPageAnalyticsSample;
  using Text = std::string (*)(const Sample&);
  // One row per statistic key. The lambdas capture nothing, which is what lets them convert to the
  // plain function pointer Text. The loop below treats the rows alike, so another statistic needs
  // only another row.
  const std::pair<const char*, Text> statistics[] = {
      {"num_paragraphs", [](const Sample& s) { return std::to_string(s.stats.paragraphCount); }},
      {"page_area", [](const Sample& s) { return fixed4(s.stats.pageArea); }},
      {"figures_area", [](const Sample& s) { return fixed4(s.stats.figuresArea); }},
      {"orthogonal_line_figures_area", [](const Sample& s) { return fixed4(s.stats.orthogonalLineFiguresArea); }},
      {"num_glyphs", [](const Sample& s) { return std::to_string(s.stats.glyphCount); }},
      {"num_visible_glyphs", [](const Sample& s) { return std::to_string(s.stats.visibleGlyphCount); }},
      {"mean_paragraph_size", [](const Sample& s) { return std::to_string(s.stats.meanParagraphSize); }},
      {"num_periods", [](const Sample& s) { return std::to_string(s.stats.periodCount); }},
      {"num_column_of_numbers", [](const Sample& s) { return std::to_string(s.stats.numberColumnCount); }},
      {"widgets_area", [](const Sample& s) { return fixed4(s.stats.widgetsArea); }},
      {"num_text_shows", [](const Sample& s) { return std::to_string(s.stats.textShowCount); }},
      {"num_drop_shadows", [](const Sample& s) { return std::to_string(s.stats.dropShadowCount); }},
      {"is_reflowable", [](const Sample& s) { return std::string(truth(s.stats.reflowable)); }},
      {"document_size", [](const Sample& s) { return fixed4(s.pageWidth) + "x" + fixed4(s.pageHeight); }},
  };
  for (const auto& [name, text] : statistics) {
    std::string items;
    for (const Sample& sample : data.pageSamples) {
      if (!items.empty()) items += ",";
      // Samples of pages 0 and 3 with 12 and 7 paragraphs give "0:12,3:7". The index is asked for
      // now, so it need not be the one the page had when it was sampled.
      items += std::to_string(index_of(sample.page)) + ":" + text(sample);
    }
    if (!items.empty()) context[key(name)] = std::move(items);
  }
  // Without samples both stay false, and their keys are still written as "False", unlike the
  // statistics.
  bool fonts = false, comments = false;
  for (const Sample& sample : data.pageSamples) {
    fonts = fonts || sample.hasFontResources;
    comments = comments || sample.hasComments;
  }
  context[key("is_scan_font_resources")] = truth(fonts);
  context[key("has_comments")] = truth(comments);
  std::string modes;
  for (const KNViewModeUsage& usage : data.viewModeUsage) {
    if (!modes.empty()) modes += ",";
    // One item per record, not per distinct mode: going from 1 to 2 and back to 1 without zooming
    // gives "C:False,S:False,C:False".
    modes += std::string(analyticsViewModeCode(usage.viewMode)) + ":" + truth(usage.zoomedIn);
  }
  if (!modes.empty()) context[key("zoomed_in_viewmode")] = std::move(modes);
  return context;
}

}  // namespace folivo
