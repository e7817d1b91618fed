// The scan module's resources: its bundle "ZFKScaniOS_Resources" (found
// once per process), its string table with one accessor per key, and the
// camera screen's auto-crop preference.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"
#include "pods/building-blocks/prefs.h"

namespace pods {

class ZFKScanResources {
 public:
  // The bundle, looked up once; nothing when it is absent.
  static const std::optional<platform::files::ResourceBundle>& bundle();
  // The text of key in the user's language; the key itself when the table
  // lacks it; empty without the bundle.
  static std::string stringForKey(std::string_view key);
  // The same lookup in a given bundle (or none).
  static std::string stringForKey(const std::optional<platform::files::ResourceBundle>& bundle,
                                  std::string_view key);
};

#define FOLIVO_SCAN_STRING_KEYS(X) \
  X(STR_CAMERA_IN_USE) \
  X(STR_CAMERA_REQUIRES_FULLSCREEN) \
  X(STR_UNEXPECTED_CAMERA_ERROR) \
  X(STR_CAMERA_NOT_AUTHORIZED) \
  X(STR_ERROR_INITIALIZING_CAMERA) \
  X(STR_NO_CAMERA) \
  X(STR_CAMERA_IMAGES_UNREADABLE) \
  X(STR_FLASH_MODE_AUTO) \
  X(STR_FLASH_MODE_OFF) \
  X(STR_FLASH_MODE_ON) \
  X(STR_BACK_BUTTON_NAME) \
  X(STR_FRONT_CAMERA_BUTTON) \
  X(STR_LIVE_HINT_LOOKING_FOR_DOCUMENT) \
  X(STR_LIVE_HINT_READY_TO_CAPTURE) \
  X(STR_LIVE_HINT_MOVE_CLOSER) \
  X(STR_LIVE_HINT_HOLD_STRAIGHT) \
  X(STR_AUTO_CROP_ON) \
  X(STR_AUTO_CROP_OFF) \
  X(STR_ADD_OPTION_CAMERA) \
  X(STR_ADD_OPTION_TAKE_PHOTO) \
  X(STR_ADD_OPTION_PHOTO_LIBRARY) \
  X(STR_ADD_OPTION_CANCEL) \
  X(STR_FILE_NAME_FORMAT) \
  X(STR_GENERATE_PDF_TITLE) \
  X(STR_GENERATE_PAGE_DETAIL) \
  X(STR_PAGE_POSITION) \
  X(STR_PAGE) \
  X(STR_PAGES) \
  X(STR_CANCEL_CONFIRMATION) \
  X(STR_CANCEL_TITLE) \
  X(STR_REVIEW_DELETE_CONFIRMATION) \
  X(STR_REVIEW_DELETE_TITLE) \
  X(STR_CANCEL_BUTTON_TITLE) \
  X(STR_DELETE_BUTTON_TITLE) \
  X(STR_ERROR_TITLE_CAPTURE_IMAGE) \
  X(STR_ERROR_DISK_FULL) \
  X(STR_BUTTON_TITLE_OK) \
  X(STR_DUPLICATE_ALERT_MESSAGE) \
  X(STR_DUPLICATE_ALERT_TITLE) \
  X(STR_ATTENTION) \
  X(STR_SMALL_AREA_TITLE) \
  X(STR_SMALL_AREA_MESSAGE) \
  X(STR_IMPORTING_IMAGE) \
  X(STR_IMPORTING_ERROR) \
  X(STR_MAX_SELECT_MASSAGE) \
  X(STR_FILENAME_ILLEGAL_ALERT_TITLE) \
  X(STR_FILENAME_TOO_LONG_ALERT_MESSAGE) \
  X(STR_FILENAME_CONTAINS_BAD_CHARACTERS) \
  X(STR_CLEAN_OPTION_ORIGINAL) \
  X(STR_CLEAN_OPTION_COLOR) \
  X(STR_CLEAN_OPTION_BLACKWHITE) \
  X(STR_CLEAN_OPTION_WHITEBOARD) \
  X(STR_ACTION_BUTTON_ATTACH) \
  X(STR_ADD_PHOTO_ACCESSIBILITY) \
  X(STR_REORDER_ACCESSIBILITY) \
  X(STR_CROP_ACCESSIBILITY) \
  X(STR_ROTATE_ACCESSIBILITY) \
  X(STR_CLEAN_ACCESSIBILITY) \
  X(STR_DELETE_ACCESSIBILITY) \
  X(STR_CANCEL_SCAN_ACCESSIBILITY) \
  X(STR_CAPTURE_ACCESSIBILITY) \
  X(STR_FLASH_ACCESSIBILITY) \
  X(STR_AUTO_CROP_ACCESSIBILITY) \
  X(STR_REVIEW_PAGES_ACCESSIBILITY) \
  X(STR_CAMERA_PREVIEW_ACCESSIBILITY) \
  X(STR_REVIEW_NO_PAGES) \
  X(STR_REVIEW_ADD_PHOTO) \
  X(STR_REVIEW_ADD_TITLE) \
  X(STR_REVIEW_REORDER_TITLE) \
  X(STR_REVIEW_CROP_TITLE) \
  X(STR_REVIEW_ROTATE_TITLE) \
  X(STR_REVIEW_CLEAN_TITLE) \
  X(STR_REVIEW_SAVE_TITLE) \
  X(STR_REVIEW_DONE_TITLE) \
  X(STR_FINISH_TITLE) \
  X(STR_FINISH_NAME_ACCESSIBILITY) \
  X(STR_FINISH_SHARE) \
  X(STR_FINISH_SAVE_TO_CLOUD) \
  X(STR_FINISH_NEW_SCAN) \
  X(STR_ORGANIZE_TITLE) \
  X(STR_PHOTOS_TITLE) \
  X(STR_RECENT_DOCUMENTS_TITLE) \
  X(STR_ALBUMS_ACCESSIBILITY) \
  X(STR_ALL_PHOTOS) \
  X(STR_PHOTOS_NOT_AUTHORIZED)

class ZFKScanStrings {
 public:
#define FOLIVO_SCAN_STRING_ACCESSOR(key) \
  static std::string key() { return ZFKScanResources::stringForKey(#key); }
  FOLIVO_SCAN_STRING_KEYS(FOLIVO_SCAN_STRING_ACCESSOR)
#undef FOLIVO_SCAN_STRING_ACCESSOR

  // Every key, in the table's order.
  static const std::vector<std::string>& allKeys();
  // Every what in text becomes with, by plain substitution (placeholders
  // such as "$PAGE_COUNT$").
  static void replaceAll(std::string& text, const std::string& what, const std::string& with);
};

// Whether the camera screen crops automatically (stored as "scanAutoCrop";
// true unless a number says otherwise).
inline const BBPref<PrefKind::kBoolean> kScanAutoCrop{"scanAutoCrop", true};
inline bool get_scanAutoCrop() { return kScanAutoCrop.get(); }
inline void set_scanAutoCrop(bool on) { kScanAutoCrop.set(on); }

}  // namespace pods
