/*
 * Looks up the app's texts by key in a cached resource bundle and fills their placeholders in a
 * separate step. The key getters and the source installed for the viewer both go through
 * localizedAppString. Filling has a fixed order: tokens first, then the one format argument.
 */
#include "app/strings/kn_string.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/files/files.h"
#include "viewer/core/kn_app.h"
#include "viewer/ui/pkn_app.h"
#include "viewer/ui/pv_string.h"
#include "viewer/ui/string_source.h"

namespace app {
namespace {

// The bundle's folder: the registered application's, else the installed
// resources.
std::string MainBundleFolder() {
  if (folivo::KNApp::IsRegistered() && dynamic_cast<folivo::PKNApp*>(&folivo::KNApp::Get()))
    return folivo::PKNApp::getBundle().folder();
  return platform::files::ResourcesFolder();
}

// Each folder's bundle is kept here (never removed), so its tables are
// read once; getters run on any thread, as a bundle's lookups may, so the
// lock guards the map only.
std::string LookUp(const std::string& key) {
  static auto* mutex = new std::mutex;
  static auto* bundles = new std::map<std::string, platform::files::ResourceBundle>;
  const std::string folder = MainBundleFolder();
  const platform::files::ResourceBundle* bundle = nullptr;
  {
    std::lock_guard lock(*mutex);
    auto it = bundles->find(folder);
    if (it == bundles->end()) it = bundles->emplace(folder, platform::files::ResourceBundle(folder)).first;
    // The pointer stays valid after the lock is released, since inserting into a std::map does not
    // move the elements already there.
    bundle = &it->second;
  }
  return bundle->LocalizedString(key);
}

// Doubles each percent sign, so that the format step that follows turns it back into one: "5%"
// goes in as "5%%" and is shown as "5%".
std::string EscapedPercents(std::string_view value) {
  std::string out;
  for (char c : value) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

}  // namespace

std::string localizedAppString(const char* key) {
  if (!key) return std::string();
  std::string text = LookUp(key);
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

const std::vector<std::string_view>& KNString::allKeys() {
  static const std::vector<std::string_view> keys = {
#define KN_STRING_KEY(name) #name,
#include "app/strings/kn_string_keys.h"
  };
  return keys;
}

std::string replacingTokens(std::string_view text, const Tokens& tokens) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '$') {
      for (const auto& [token, value] : tokens) {
        // An empty token would match everywhere without moving i on, so it is passed over. Tokens
        // are tried in list order: where one is the beginning of another, the one listed first
        // wins.
        if (!token.empty() && text.substr(i, token.size()) == token) {
          out += value;
          i += token.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string formatWithTokens(std::string_view format, const Tokens& tokens, std::string_view argument) {
  // Tokens holds only views, so the escaped values need an owner that lives until the return. The
  // views are taken once this vector is complete.
  std::vector<std::string> escaped;
  escaped.reserve(tokens.size());
  for (const auto& token : tokens) escaped.push_back(EscapedPercents(token.second));
  Tokens filled;
  for (std::size_t i = 0; i < tokens.size(); ++i) filled.emplace_back(tokens[i].first, escaped[i]);
  return folivo::formatWithArgument(replacingTokens(format, filled), argument);
}

void installAppStringSource() {
  folivo::setViewerStringSource([](std::string_view key) -> std::optional<std::string> {
    const std::string k(key);
    std::string text = localizedAppString(k.c_str());
    // A missing key comes back as itself, so equality marks a miss, and nullopt lets the viewer go
    // on to its own texts.
    if (text == k) return std::nullopt;
    return text;
  });
}

}  // namespace app
