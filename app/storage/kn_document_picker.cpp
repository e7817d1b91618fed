/*
 * Shows the desktop's chooser from a view and routes its answer through the shared picker: a URI
 * is counted and handed to the viewer, and no URI is counted as a cancel.
 */
#include "app/storage/kn_document_picker.h"

#include "app/files/kn_document_viewer.h"
#include "app/storage/kn_document_picker_analytics.h"
#include "app/storage/pkn_coordinated_file_info.h"
#include "app/strings/kn_string.h"
#include "platform/ui/document_picker.h"

namespace app {

KNDocumentPicker& KNDocumentPicker::shared() {
  static auto* picker = new KNDocumentPicker;
  return *picker;
}

bool KNDocumentPicker::presentFromView(platform::ui::View& view, const std::string& title) {
  return platform::ui::DocumentPicker::Present(view, title.empty() ? KNString::IDS_DOCUMENT_PICKER_LABEL() : title,
                                               [](const std::optional<std::string>& uri) {
                                                 // The callback captures nothing and goes through
                                                 // shared(), so it does not depend on the view still
                                                 // being there when the answer comes.
                                                 if (uri) KNDocumentPicker::shared().documentPickerDidPickDocumentAtURL(*uri);
                                                 else KNDocumentPicker::shared().documentPickerWasCancelled();
                                               });
}

void KNDocumentPicker::documentPickerDidPickDocumentAtURL(const std::string& uri) {
  const auto info = PKNCoordinatedFileInfo::initWithURL(uri);
  // Sent before the viewer is asked to load, so the event tells that a file was picked, not how
  // its load ended.
  KNDocumentPickerAnalytics::trackDocumentPickerEvent(KNDocumentPickerAnalytics::DOCUMENT_PICKER_FILE_OPEN_SUCCESS,
                                                      info->providerType(), std::nullopt);
  KNDocumentViewer::shared().loadAndOpenDocWithFileInfo(info, 0);
}

void KNDocumentPicker::documentPickerWasCancelled() {
  KNDocumentPickerAnalytics::trackEvent(KNDocumentPickerAnalytics::DOCUMENT_PICKER_PICKER_CANCEL);
}

}  // namespace app
