// Small services of the file browser: the analytics event of an operation
// on local files (the single-file or the batch event), and whether a file
// that is not a PDF can be previewed in a web view, by its type (the
// platform's type identifiers, as the system's media types stand for
// them here).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/files/pkn_file_info.h"

namespace app {

class PKNFileBrowserUtils {
 public:
  static PKNFileBrowserUtils& shared();

  // One event to the app's analytics (nothing before the app made them).
  void trackEvent(const std::string& event) const;
  // Nothing for no files or when the first is not a local file; else the
  // single event for one file and the batch event for more.
  void logAnalyticsForFileInfoArray(const std::vector<PKNFileInfoPtr>& files, const std::string& single_event,
                                    const std::string& batch_event) const;

  // The type identifiers a web view previews, in the order tested.
  static const std::vector<std::string>& webViewPreviewTypeIdentifiers();
  // The identifier of the file's type by its extension (any case), as the
  // system's media type for it gives; empty when there is none.
  static std::string typeIdentifierForFileName(std::string_view name);
  bool isWebViewPreviewSupportedForNonPDFFile(std::string_view name) const;

 private:
  PKNFileBrowserUtils() = default;
};

}  // namespace app
