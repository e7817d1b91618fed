// What the open document's file tells the document screen: its file was
// changed or removed by another program. Posted with the file information
// as sender; observers move their work to the main loop themselves.
#pragma once

namespace app {

struct PKNDocLoaderManagerReaderNotifications {
  static constexpr const char* notificationDocumentExternallyModified =
      "PKNDocLoaderManagerReaderNotifications.notificationDocumentExternallyModified";
  static constexpr const char* notificationDocumentExternallyDeleted =
      "PKNDocLoaderManagerReaderNotifications.notificationDocumentExternallyDeleted";
};

}  // namespace app
