#include "viewer/core/localized_string.h"

#include <optional>

#include "platform/files/files.h"
#include "viewer/core/kn_app.h"

namespace folivo {
namespace {

const platform::files::ResourceBundle* installedBundle() {
  static const std::optional<platform::files::ResourceBundle> installed =
      platform::files::ResourceBundle::Named("PDFViewerResources");
  return installed ? &*installed : nullptr;
}

}  // namespace

const platform::files::ResourceBundle* viewerResourceBundle() {
  if (KNApp::IsRegistered())
    if (const platform::files::ResourceBundle* held = KNApp::Get().resourceBundle()) return held;
  return installedBundle();
}

std::string localizedString(const char* key) {
  if (!key) return {};
  const platform::files::ResourceBundle* bundle = viewerResourceBundle();
  if (!bundle) return std::string(key);
  std::string text = bundle->LocalizedString(key);
  // An application object holding another folder (a test's, or one
  // without strings) still shows the installed texts rather than keys.
  const platform::files::ResourceBundle* installed = installedBundle();
  if (text == key && installed && installed != bundle && installed->folder() != bundle->folder())
    text = installed->LocalizedString(key);
  return text;
}

}  // namespace folivo
