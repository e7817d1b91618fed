// The string constants of the file utilities and the file-type icons.
#pragma once

namespace app {

// Names shared by the file utilities and the icons. The values follow no single form: some MIME
// constants are a whole type, as application/msword, others just a fragment, as image or excel,
// which can't equal a full type such as image/png.
struct FileOpenUtilsConstants {
  static constexpr const char* notificationThumbnailForFileBrowserUpdated =
      "FileOpenUtilsConstants.notificationThumbnailForFileBrowserUpdated";
  // The user-info key of that notification: the document's path (a std::string).
  static constexpr const char* thumbnailForFileBrowserUpdatedFilename = "thumbnailForFileBrowserUpdatedFilename";
  static constexpr const char* imageMimeType = "image";
  static constexpr const char* textMimeType = "text";
  static constexpr const char* wordMimeType = "application/msword";
  static constexpr const char* powerPointMimeType = "powerpoint";
  static constexpr const char* excelMimeType = "excel";
  static constexpr const char* xmlMimeType = "xml";
  static constexpr const char* pdfExtension = "pdf";
  static constexpr const char* docxExtension = "docx";
  static constexpr const char* pptxExtension = "pptx";
  static constexpr const char* xlsxExtension = "xlsx";
  // Carries its dot, so it can be appended to a bare name; pdfExtension above has none.
  static constexpr const char* pdfFileExtension = ".pdf";
  static constexpr const char* jpgExtension = "jpg";
  // These three are single folder names below the temporary folder. A slash in one would make
  // tempDirectoryWithLastPathComponent return an empty path.
  static constexpr const char* tempDirForOptimisation = "optimisation_temp_dir";
  static constexpr const char* tempDirForOptimisationWhileSharing = "optimisation_temp_dir_sharing";
  static constexpr const char* tempDirForFlattening = "flattening_temp_dir";
};

}  // namespace app
