// The analytics events of picked files and their picker, and where they go:
// a sink the app's analytics installs at start (until then, and when the
// user has not agreed to analytics there, they go nowhere). Events carry
// the file's provider and an error as "DOMAIN:CODE", never a location.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/error.h"

namespace app {

struct KNDocumentPickerAnalytics {
  static constexpr const char* DOCUMENT_PICKER_ACCESS_UNABLE = "Document Picker:Access Unable";
  static constexpr const char* DOCUMENT_PICKER_BOOKMARK_RETRIEVAL_ERROR = "Document Picker:Bookmark Retrieval Error";
  static constexpr const char* DOCUMENT_PICKER_BOOKMARK_GENERATION_ERROR = "Document Picker:Bookmark Generation Error";
  static constexpr const char* DOCUMENT_PICKER_FILE_OPEN_FILE_MODIFIED_EXTERNALLY =
      "Document Picker:File Open:File Modified Externally";
  static constexpr const char* DOCUMENT_PICKER_FILE_OPEN_FILE_DELETED_EXTERNALLY =
      "Document Picker:File Open:File Deleted Externally";
  static constexpr const char* DOCUMENT_PICKER_FILE_OPEN_UNABLE_TO_LOAD = "Document Picker:File Open:Unable to Load";
  static constexpr const char* DOCUMENT_PICKER_FILE_OPEN_UNABLE_TO_COPY = "Document Picker:File Open:Unable to Copy";
  static constexpr const char* DOCUMENT_PICKER_FILE_SAVE_CANCEL = "Document Picker:File Save:Cancel";
  static constexpr const char* DOCUMENT_PICKER_FILE_SAVE_UNABLE_TO_SAVE = "Document Picker:File Save:Unable to Save";
  static constexpr const char* DOCUMENT_PICKER_FILE_SAVE_UNABLE_TO_READ = "Document Picker:File Save:Unable to Read";
  static constexpr const char* DOCUMENT_PICKER_FILE_SAVE_UNABLE_TO_WRITE = "Document Picker:File Save:Unable to Write";
  static constexpr const char* DOCUMENT_PICKER_FILE_OPEN_SUCCESS = "Document Picker:File Open:Success";
  static constexpr const char* DOCUMENT_PICKER_PICKER_CANCEL = "Document Picker:Picker:Cancel";
  static constexpr const char* MY_DOCUMENTS_SOURCE_SELECTED_DOCPICKER = "My Documents:Source Selected:DocPicker";
  static constexpr const char* DOCUMENT_SOURCE_TYPE_DOCUMENT_PICKER = "Document Picker";
  static constexpr const char* DOCUMENT_SOURCE_DOCPICKER = "DocPicker";
  static constexpr const char* PROVIDER_ICLOUD = "iCloud";
  static constexpr const char* PROVIDER_BOX = "Box";
  static constexpr const char* PROVIDER_ONEDRIVE = "OneDrive";
  static constexpr const char* PROVIDER_UNKNOWN = "Unknown";

  // An event with its provider and error text (none for a plain event).
  using Sink = std::function<void(const std::string& event, const std::optional<std::string>& provider,
                                  const std::optional<std::string>& error)>;
  // Answers the sink it replaces. Any thread.
  static Sink setSink(Sink sink);

  static void trackEvent(const std::string& event);
  static void trackDocumentPickerEvent(const std::string& event, const std::optional<std::string>& provider,
                                       const std::optional<platform::Error>& error);
  // "DOMAIN:CODE".
  static std::string errorText(const platform::Error& error);
};

}  // namespace app
