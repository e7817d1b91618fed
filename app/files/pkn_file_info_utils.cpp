/*
 * Derives what lists and viewers need from a path or name: a local file info, an icon, and whether
 * a conversion service applies. An icon request goes from imageForFileWithName to the name
 * chooser, then to a process-wide cache that reads and decodes a PNG from the resources folder on
 * first use. An image that cannot be chosen, read or decoded comes back as null, so callers need a
 * fallback.
 */
#include "app/files/pkn_file_info_utils.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "app/files/current_date.h"
#include "app/files/file_open_utils.h"
#include "app/files/file_open_utils_constants.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_password_protected_files_manager.h"
#include "platform/files/files.h"
#include "pods/emm/emm_application.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {

namespace {

// Searching backwards from position 0 tests the start alone instead of scanning the whole text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size test comes first because the subtraction is unsigned and would wrap for a suffix
  // longer than the text.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Lowercased(std::string text) {
  // Changes ASCII letters alone, so the result does not depend on the locale and the bytes of
  // other UTF-8 characters pass through.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::shared_ptr<PKNLocalFileInfo> PKNFileInfoUtils::fileInfoForPath(const std::string& path,
                                                                    std::optional<platform::settings::Date> display_date,
                                                                    bool can_throw_exception) {
  struct stat info {};
  const bool readable = ::stat(path.c_str(), &info) == 0;
  if (!readable && can_throw_exception) throw PKNInvalidFilePathException();
  std::optional<platform::settings::Date> date = display_date;
  std::uint64_t size = 0;
  // When stat fails and throwing is off, the info is still made, with size 0 and whatever date the
  // caller gave.
  if (readable) {
    // A date from the caller wins over the modification time. Nanoseconds become the fraction: 100
    // s and 500000000 ns give 100.5.
    if (!date) date = platform::settings::Date{static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9};
    size = static_cast<std::uint64_t>(info.st_size);
  }
  return PKNLocalFileInfo::Make(pods::lastPathComponent(path), path, date, size);
}

std::optional<std::string> PKNFileInfoUtils::imageNameForFileWithName(const std::string& name, std::int64_t icon_type) {
  if (icon_type != PKNFileIconTypeFileBrowser && icon_type != PKNFileIconTypeProgressView) return std::nullopt;
  const bool browser = icon_type == PKNFileIconTypeFileBrowser;
  const std::string extension = Lowercased(pods::pathExtension(name));
  const std::string mime = pods::mimeTypeForPath(name).value_or("");
  // Tested before the type, so a protected file shows the lock whatever its extension.
  if (KNPasswordProtectedFilesManager::shared().isPasswordProtectedFile(pods::trimmedPathFromFullPath(name)))
    return browser ? "m_ftpdflock" : "m_loadpdflock";
  using C = FileOpenUtilsConstants;
  // The first match wins, with known extensions tried before the MIME type. A kind of "img" gives
  // "m_ftimg" in the browser and "m_loadimg" in the progress view.
  const char* kind = nullptr;  // the part after "m_ft" / "m_load"
  if (extension == C::pdfExtension)
    kind = "pdf";
  else if (extension == C::docxExtension)
    kind = "doc";
  else if (extension == C::pptxExtension)
    kind = "ptt";
  else if (extension == C::xlsxExtension)
    kind = "xls";
  else if (mime.empty())
    kind = nullptr;
  else if (StartsWith(mime, C::imageMimeType))
    kind = "img";
  else if (StartsWith(mime, C::textMimeType))
    kind = "txt";
  else if (EndsWith(mime, C::powerPointMimeType))
    kind = "ptt";
  else if (EndsWith(mime, C::excelMimeType))
    kind = "xls";
  else if (mime == C::wordMimeType)
    kind = "doc";
  else if (EndsWith(mime, C::xmlMimeType))
    kind = "txt";
  if (!kind) return "m_ftgen";
  return std::string(browser ? "m_ft" : "m_load") + kind;
}

std::shared_ptr<const platform::ui::Image> PKNFileInfoUtils::imageNamed(const std::string& image_name) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const platform::ui::Image>> images;
  // Held during the file read as well, so two threads asking for the same name cannot both load
  // it.
  const std::lock_guard lock(mutex);
  auto [it, made] = images.try_emplace(image_name);
  if (made) {
    std::ifstream in(platform::files::ResourcesFolder() + "/images/" + image_name + ".png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A null result is cached too, so a missing or damaged image is not tried again in this
    // process.
    it->second = imageFromPNG(png);
  }
  return it->second;
}

std::shared_ptr<const platform::ui::Image> PKNFileInfoUtils::imageForFileWithName(const std::string& name,
                                                                                 std::int64_t icon_type) {
  const std::optional<std::string> image_name = imageNameForFileWithName(name, icon_type);
  return image_name ? imageNamed(*image_name) : nullptr;
}

std::shared_ptr<const platform::ui::Image> PKNFileInfoUtils::imageFromPNG(const std::string& png) {
  if (png.empty()) return nullptr;
  try {
    platform::Image pixels = platform::Image::Decode(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    if (pixels.empty()) return nullptr;
    return std::make_shared<const platform::ui::Image>(std::move(pixels));
  } catch (const std::exception&) {
    return nullptr;  // a damaged thumbnail or image: the caller's fallback
  }
}

bool PKNFileInfoUtils::fileWithNameSupportsService(const std::string& name, KNFileServiceType service) {
  if (service != KNFileServiceTypeOlvex && service != KNFileServiceTypeDravo) return false;
  const auto feature = std::dynamic_pointer_cast<KNEMMFeatureTrevix>(pods::EMMApplication::shared().feature());
  if (!feature) return false;
  const bool pdf = FileOpenUtils::shared().isPDFFile(name);
  // Olvex takes PDF files and Dravo the rest, so a name passes for at most one of them, and then
  // only while that service is enabled.
  return service == KNFileServiceTypeOlvex ? pdf && feature->olvexIsEnabled() : !pdf && feature->dravoIsEnabled();
}

}  // namespace app
