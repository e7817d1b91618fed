// Local paths as file informations, and the file-type icons every storage
// source shows (local, temporary, picked, cloud and Dropbox files alike):
// a locked PDF for a document recorded as password-protected, else by
// extension (pdf, docx, pptx, xlsx), else by the media type GIO gives the
// name, else the generic icon. The icons are the app's images
// (resources/images/NAME.png), read once each.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/files/pkn_local_file_info.h"
#include "platform/ui/image.h"

namespace app {

enum PKNFileIconType : std::int64_t { PKNFileIconTypeFileBrowser = 0, PKNFileIconTypeProgressView = 1 };

// Raised by fileInfoForPath when asked to and the entry's attributes cannot be read.
class PKNInvalidFilePathException : public std::runtime_error {
 public:
  PKNInvalidFilePathException() : std::runtime_error("Invalid file path on APFS") {}
  static constexpr const char* name() { return "InvalidFilePathException"; }
};

class PKNFileInfoUtils {
 public:
  static std::string invalidFilePathExceptionName() { return PKNInvalidFilePathException::name(); }
  static std::string invalidFilePathExceptionReason() { return "Invalid file path on APFS"; }

  // The date is the given one, else the modification date; where the
  // attributes cannot be read (and no exception is asked for) the date is
  // now and the size 0.
  static std::shared_ptr<PKNLocalFileInfo> fileInfoForPath(const std::string& path,
                                                           std::optional<platform::settings::Date> display_date,
                                                           bool can_throw_exception);
  static std::shared_ptr<PKNLocalFileInfo> fileInfoForPath(const std::string& path,
                                                           std::optional<platform::settings::Date> display_date) {
    return fileInfoForPath(path, display_date, false);
  }
  static std::shared_ptr<PKNLocalFileInfo> fileInfoForPath(const std::string& path, bool can_throw_exception) {
    return fileInfoForPath(path, std::nullopt, can_throw_exception);
  }

  // The icon's image name for a file name or path; nothing for another kind.
  // Whether a file of this name (not a folder) may go to a conversion
  // service: a PDF may be exported, any other file made into a PDF, each
  // while its managed switch is on. By the name, since a cloud file's local
  // copy may not be there yet.
  static bool fileWithNameSupportsService(const std::string& name, KNFileServiceType service);
  static std::optional<std::string> imageNameForFileWithName(const std::string& name, std::int64_t icon_type);
  // That image; null for another kind or a missing image.
  static std::shared_ptr<const platform::ui::Image> imageForFileWithName(const std::string& name,
                                                                         std::int64_t icon_type);
  static std::shared_ptr<const platform::ui::Image> imageNamed(const std::string& image_name);
  static std::shared_ptr<const platform::ui::Image> fileBrowserImageForFileWithName(const std::string& name) {
    return imageForFileWithName(name, PKNFileIconTypeFileBrowser);
  }
  static std::shared_ptr<const platform::ui::Image> progressViewImageForFileWithName(const std::string& name) {
    return imageForFileWithName(name, PKNFileIconTypeProgressView);
  }
  // A PNG thumbnail as an icon; null when it does not decode.
  static std::shared_ptr<const platform::ui::Image> imageFromPNG(const std::string& png);
};

}  // namespace app
