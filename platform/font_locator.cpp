#include "platform/font_locator.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <string>

namespace platform {

namespace {

// fontconfig's default configuration, loaded once and released (with the
// library's own state) at exit; its look-ups are not meant to run
// concurrently on one configuration.
std::mutex& FontconfigMutex() {
  static std::mutex mutex;
  return mutex;
}

class FontconfigSession {
 public:
  FontconfigSession() : config_(FcInitLoadConfigAndFonts()) {}
  ~FontconfigSession() {
    if (config_) FcConfigDestroy(config_);
    FcFini();
  }
  FcConfig* config() const { return config_; }

 private:
  FcConfig* config_;
};

}  // namespace

std::optional<std::string> FindOpenTypeFontFile(std::string_view postscript_name) {
  std::lock_guard guard(FontconfigMutex());
  static FontconfigSession session;
  FcConfig* const config = session.config();
  if (!config) return std::nullopt;
  const std::string name(postscript_name);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_POSTSCRIPT_NAME, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  std::optional<std::string> found;
  for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
    FcChar8* file = nullptr;
    FcChar8* ps = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetString(fonts->fonts[i], FC_POSTSCRIPT_NAME, 0, &ps) != FcResultMatch)
      continue;
    const std::string path(reinterpret_cast<const char*>(file));
    if (name == reinterpret_cast<const char*>(ps) && path.size() > 4 &&
        path.compare(path.size() - 4, 4, ".otf") == 0)
      found = path;
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace platform
