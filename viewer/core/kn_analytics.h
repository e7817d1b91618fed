// What the viewer learns of a document for its usage reports: the facts
// captured once it has opened, the structure statistics of up to five
// pages the user looked at, the view modes read in (all on the engine
// thread), and their context data as the open and close events carry
// them, maps of "qnl.event.context." keys to texts.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docapi/nq/string.h"
#include "viewer/core/kn_document.h"

namespace folivo {

using KNAnalyticsContext = std::map<std::string, std::string>;

// How a document was viewed: a mode it was shown in, whether the user
// zoomed in while in it, and the last zoom reported (none yet: the first
// one reported is where the mode started).
struct KNViewModeUsage {
  std::int32_t viewMode = 4;
  bool zoomedIn = false;
  double zoom = 0;
  bool zoomReported = false;
};

// One page the user looked at: the document API's statistics of its
// inferred structure, its size after rotation, and two facts.
struct KNPageAnalyticsSample {
  nqdoc::PageID page;
  nqdoc::InferredStructureStats stats{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false};
  double pageWidth = 0;
  double pageHeight = 0;
  bool hasFontResources = false;
  bool hasComments = false;
};

struct KNDocumentAnalyticsData {
  bool hasBookmarks = false;
  bool isTagged = false;
  bool isModifiable = false;
  std::uint64_t fileSize = 0;
  std::int32_t pageCount = 0;
  // 0 none, 1 the standard handler, other values unnamed; 4 until open.
  std::int32_t securityType = 4;
  nq::String creator;
  nq::String producer;
  // Seconds since 1970 (UTC); 0 when the document has none.
  std::int64_t creationDate = 0;
  // The file header's version, when it has one.
  std::optional<KNPDFVersion> pdfVersion;
  // "Dynamic XFA Form Document", "Static XFA Form Document", "Acroform
  // Document", "Portfolio" or "Standard Document".
  std::string documentType = "Standard Document";

  static constexpr std::size_t kMaxPageSamples = 5;
  // The first distinct pages that became current, in that order.
  std::vector<KNPageAnalyticsSample> pageSamples;
  // One record per view mode the document was put in, in order (engine
  // thread).
  std::vector<KNViewModeUsage> viewModeUsage;

  // Engine thread, once the document opened and its permissions are known.
  void captureAtOpen(KNDocument& document);
  // Samples the page unless a sample of its index exists or five do; a
  // page the document does not hold is not sampled. What the page's
  // content does not give stays zero (engine thread).
  void addPageSample(KNDocument& document, const nqdoc::PageID& page);
  // A record of the mode, not zoomed in (engine thread).
  void appendViewModeUsage(std::int32_t mode);
  // The first zoom a record hears is where its mode started; a later one
  // larger than the last (to four decimals) marks it zoomed in. Nothing
  // without a record (engine thread).
  void markViewModeUsageZoom(double zoom);
};

// The viewer's analytics object: eleven counters of user actions (any
// thread, atomic) and the events sent through the platform's trackEvent.
// One per process, made on first use by the platform's factory (without
// one, events go nowhere).
class KNAnalytics {
 public:
  static constexpr int kCounterCount = 11;
  // The counter's event name and context key.
  static const char* counterEventName(int index);
  static const char* counterContextKey(int index);

  using Factory = std::function<std::unique_ptr<KNAnalytics>()>;
  // Before the first getInstance (the platform's start-up).
  static void setFactory(Factory factory);
  static KNAnalytics& getInstance();

  virtual ~KNAnalytics() = default;
  // Nothing for an empty name. Any thread: the platform's object hands
  // what comes from another thread to the main loop, in order.
  virtual void trackEvent(const std::string& name, const KNAnalyticsContext& context) {}
  // One event per counter that is not 0, in index order; the counters
  // keep their values.
  virtual void reportCounters();

  // "PDFViewer:Document Opened" with the open context and the view mode
  // shown, "PDFViewer:Document Closed" with the close and open contexts.
  // view_mode: what the document's view manager shows (read on the UI
  // thread when the work was posted). Off the UI thread only (a fatal
  // assertion otherwise).
  void trackDocumentOpen(KNDocument& document, std::int32_t view_mode);
  void trackDocumentClose(KNDocument& document, std::int32_t view_mode);
  static KNAnalyticsContext getDocumentOpenContextData(KNDocument& document);
  static KNAnalyticsContext getDocumentCloseContextData(KNDocument& document, std::int32_t view_mode);

  // Tests: puts another object in place, answering the one it replaces.
  static std::unique_ptr<KNAnalytics> replaceInstanceForTesting(std::unique_ptr<KNAnalytics> analytics);

  void resetCounters();
  // Out of range: nothing.
  void incrementCounter(int index);
  std::int32_t counter(int index) const;

 private:
  std::array<std::atomic<std::int32_t>, kCounterCount> counters_{};
};

// The document type's text, tested in this order.
const char* analyticsDocumentType(bool dynamic_xfa, bool xfa, bool acroform_fields, bool portfolio);
// "None", "Standard" or "Unknown".
const char* analyticsSecurityType(std::int32_t type);
// "YYYY-MM-DDTHH:MM:SSZ".
std::string analyticsDate(std::int64_t seconds);
// "C", "S", "R", "2", "2C" or "Unknown".
const char* analyticsViewModeCode(std::int32_t mode);
// The open event's context: creator, producer, creation date and version
// only when known; the rest always.
KNAnalyticsContext documentOpenContextData(const KNDocumentAnalyticsData& data);
// The close event's context: the mode shown, each statistic of the samples
// as "INDEX:VALUE" items joined with commas (keys only when there are
// samples), the two facts of any sample, and the modes read in with
// whether each was zoomed in (only when there was one). index_of gives a
// sample's page index now.
KNAnalyticsContext documentCloseContextData(const KNDocumentAnalyticsData& data, std::int32_t view_mode,
                                            const std::function<std::int32_t(const nqdoc::PageID&)>& index_of);

}  // namespace folivo
