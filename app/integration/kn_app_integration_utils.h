// The app's side of its integration with the companion scan app. The scan
// app asks, through two URL schemes (x-scheme-handler types of the
// desktop entry), to open a cloud-store file by asset id or a file it
// left in the app group's shared container, optionally with a title and
// a URL back to it: while that document is open, the top strip shows the
// title and takes the user back. Requests are accepted only from the scan
// app, named by the sender; the desktop vouches for no sender, so URLs
// from outside come without one and are left to the next handler.
//
// Outside input is hostile here: schemes are compared exactly (a return
// URL's scheme is the scan app's, not one that starts with it); a
// container path is relative, without "..", and resolves inside the
// container; the file is copied into Documents, checked, and only then
// removed from the container; return entries are keyed by the document's
// canonical path, so two files of one name never share a strip.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/files/pkn_file_info.h"
#include "app/integration/kn_app_integration_host.h"
#include "pods/building-blocks/managed_observers.h"

namespace app {

class KNAppIntegrationUtils : public std::enable_shared_from_this<KNAppIntegrationUtils> {
 public:
  // The title of the strip and the URL back, by canonical document path.
  using ReturnInfo = std::map<std::string, std::pair<std::string, std::string>>;

  static std::shared_ptr<KNAppIntegrationUtils> shared();
  // A new instance (tests); shared() is one of these.
  static std::shared_ptr<KNAppIntegrationUtils> make();
  ~KNAppIntegrationUtils();

  static std::string scanAppBundleID() { return "com.quendal.scan.ios"; }
  static std::string scanAppURLScheme() { return "com.quendal.scan.ios"; }
  static std::string customURLScheme_openWithLanthorAssetID() { return "com.quendal.Folivo.openWithLanthorAssetID"; }
  static std::string customURLScheme_openFromSharedContainer() {
    return "com.quendal.Folivo.openFromSharedContainer";
  }
  static std::string assetID() { return "assetID"; }
  static std::string appGroupID() { return "appGroupID"; }
  static std::string relativePath() { return "relativePath"; }
  static std::string returnTitleBar() { return "returnTitleBar"; }
  static std::string returnURL() { return "returnURL"; }

  void setHost(std::shared_ptr<KNAppIntegrationHost> host) { host_ = std::move(host); }
  KNAppIntegrationHost& host() const { return *host_; }

  // True when the URL was the scan app's request (consumed).
  bool handleOpenURL(const std::string& url, const std::optional<std::string>& source_app_bundle_id);
  // The query's items whose name and value are non-empty, decoded; a
  // later item replaces an earlier one.
  static std::map<std::string, std::string> queryParamsFromURL(const std::string& url);
  // A URL of exactly the scan app's scheme.
  static bool isReturnURLValid(const std::string& text);
  // The scheme of a URL text ("" when it has none, or the text is not one URL).
  static std::string schemeOfURL(const std::string& text);

  // The return strip's title for the document; nothing: no strip.
  std::optional<std::string> topAuxiliaryBarTitleForFileInfo(const PKNFileInfo& file) const;
  // Back to the scan app from the document of the path.
  void returnToSourceAppForFile(const std::string& path);
  const ReturnInfo& returnInfo() const { return return_info_; }

  bool isScanAppInstalled() const;
  void launchScanApp();
  void launchAppByBundleID(const std::string& bundle_id);
  static bool isAppIntegrationSupported(const std::optional<std::string>& bundle_id);
  static std::string customURLForApp(const std::string& scheme) { return scheme + ":"; }
  void openURL(const std::string& url);
  // After the delay (nanoseconds), on the main loop, a hint-style toast.
  static void showToastWithMessage(const std::string& text, std::int64_t delay_ns);

  // The app group's container when it exists (outside requests make none).
  static std::optional<std::string> containerForApplicationGroup(const std::string& group);
  // The file the relative path names inside the container: resolved,
  // a regular file, and inside it; nothing otherwise.
  static std::optional<std::string> fileInContainer(const std::string& container, const std::string& relative_path);
  // Where the document of the path is kept in the return table.
  static std::string keyForPath(const std::string& path);

 private:
  KNAppIntegrationUtils();
  void handleLanthorOpenURL(const std::string& url);
  void openWithLanthorURL(const std::string& url);
  void handleSharedContainerOpenURL(const std::string& url, const std::optional<std::string>& source);
  void showGetMetadataError();
  // The (title, URL) pair of a valid return request.
  static std::optional<std::pair<std::string, std::string>> pendingReturnValue(
      const std::map<std::string, std::string>& query);
  // Copies the file to the destination, compares the two, then removes
  // the original; false (the destination gone) when any step failed.
  static bool moveCheckingCopy(const std::string& from, const std::string& to);

  std::shared_ptr<KNAppIntegrationHost> host_;
  ReturnInfo return_info_;
  pods::BBObserverManager observers_{this};
};

}  // namespace app
