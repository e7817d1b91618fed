/*
 * Sends analytics events for local file operations and decides from a file's name whether a web
 * view can preview it. The decision takes the extension to a media type through the system, and
 * the media type to an identifier through one static table. The list of previewable identifiers is
 * built from that same table, so adding a row extends both the lookup and the list.
 */
#include "app/browser/pkn_file_browser_utils.h"

#include <algorithm>
#include <cctype>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/files/pkn_local_file_info.h"
#include "platform/files/files.h"

namespace app {

namespace {

// The platform's type identifiers and the media types that stand for
// them: a media type is the identifier's when it equals one of its
// types or begins with one of its prefixes (ending in ".").
struct TypeIdentifier {
  const char* identifier;
  std::vector<std::string_view> media_types;
};

// Rows are tried from the top and the first match wins, so a broad prefix belongs below narrower
// types. A row without media types is listed as previewable but is never the result of a name
// lookup.
const std::vector<TypeIdentifier>& typeIdentifiers() {
  static const std::vector<TypeIdentifier> table = {
      {"public.jpeg", {"image/jpeg", "image/pjpeg"}},
      {"public.tiff", {"image/tiff"}},
      {"public.png", {"image/png"}},
      {"com.compuserve.gif", {"image/gif"}},
      {"com.microsoft.bmp", {"image/bmp", "image/x-bmp", "image/x-ms-bmp"}},
      {"public.utf8-plain-text", {"text/plain"}},
      {"public.utf16-plain-text", {}},
      {"public.rtf", {"application/rtf", "text/rtf"}},
      {"org.openxmlformats.openxml", {"application/vnd.openxmlformats-officedocument."}},
      {"com.microsoft.powerpoint.ppt", {"application/vnd.ms-powerpoint"}},
      {"com.microsoft.excel.xls", {"application/vnd.ms-excel"}},
      {"com.microsoft.word.doc", {"application/msword"}},
  };
  return table;
}

bool mediaTypeIs(std::string_view media_type, std::string_view pattern) {
  // The Office pattern ends in a dot, so it covers the document, sheet and slide types that
  // continue after it. A media type shorter than the pattern is compared whole and does not match,
  // as substr stops at its end.
  if (!pattern.empty() && pattern.back() == '.') return media_type.substr(0, pattern.size()) == pattern;
  return media_type == pattern;
}

}  // namespace

// Allocated once and never deleted, so it can still be used while other static objects are
// destroyed at exit.
PKNFileBrowserUtils& PKNFileBrowserUtils::shared() {
  static auto* utils = new PKNFileBrowserUtils();
  return *utils;
}

void PKNFileBrowserUtils::logAnalyticsForFileInfoArray(const std::vector<PKNFileInfoPtr>& files,
                                                       const std::string& single_event,
                                                       const std::string& batch_event) const {
  // The first file stands for the whole selection. The cast also gives null for a null first
  // entry, which then sends nothing.
  if (files.empty() || !std::dynamic_pointer_cast<PKNLocalFileInfo>(files.front())) return;
  trackEvent(files.size() == 1 ? single_event : batch_event);
}

void PKNFileBrowserUtils::trackEvent(const std::string& event) const { KNZFKAnalytics::Track(event); }

const std::vector<std::string>& PKNFileBrowserUtils::webViewPreviewTypeIdentifiers() {
  static const std::vector<std::string> identifiers = [] {
    std::vector<std::string> out;
    for (const auto& type : typeIdentifiers()) out.emplace_back(type.identifier);
    return out;
  }();
  return identifiers;
}

std::string PKNFileBrowserUtils::typeIdentifierForFileName(std::string_view name) {
  // The folder part is cut off first, or the dot in "/a.b/readme" would be taken for the start of
  // an extension.
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  // Refuses "readme", ".hidden" and "name.", which have no dot, a leading dot only, or nothing
  // after the dot.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) return {};
  std::string extension(last.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::optional<std::string> media_type = platform::files::MediaTypeForExtension(extension);
  if (!media_type) return {};
  for (const auto& type : typeIdentifiers())
    for (std::string_view pattern : type.media_types)
      if (mediaTypeIs(*media_type, pattern)) return type.identifier;
  return {};
}

bool PKNFileBrowserUtils::isWebViewPreviewSupportedForNonPDFFile(std::string_view name) const {
  const std::string identifier = typeIdentifierForFileName(name);
  if (identifier.empty()) return false;
  const auto& identifiers = webViewPreviewTypeIdentifiers();
  return std::find(identifiers.begin(), identifiers.end(), identifier) != identifiers.end();
}

}  // namespace app
