#include "viewer/core/kn_analytics.h"

#include <time.h>

#include <cstdio>

namespace folivo {
namespace {

constexpr char kPrefix[] = "qnl.event.context.pdfviewer.";

const char* truth(bool value) { return value ? "True" : "False"; }

}  // namespace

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
  char text[32];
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
