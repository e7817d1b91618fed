// What the viewer learns of a document for its usage reports: the facts
// captured once it has opened (on the engine thread), and their context
// data as the open event carries them, a map of "qnl.event.context."
// keys to texts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "docapi/nq/string.h"
#include "viewer/core/kn_document.h"

namespace folivo {

using KNAnalyticsContext = std::map<std::string, std::string>;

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

  // Engine thread, once the document opened and its permissions are known.
  void captureAtOpen(KNDocument& document);
};

// The document type's text, tested in this order.
const char* analyticsDocumentType(bool dynamic_xfa, bool xfa, bool acroform_fields, bool portfolio);
// "None", "Standard" or "Unknown".
const char* analyticsSecurityType(std::int32_t type);
// "YYYY-MM-DDTHH:MM:SSZ".
std::string analyticsDate(std::int64_t seconds);
// The open event's context: creator, producer, creation date and version
// only when known; the rest always.
KNAnalyticsContext documentOpenContextData(const KNDocumentAnalyticsData& data);

}  // namespace folivo
