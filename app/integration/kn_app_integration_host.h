// What the scan-app integration asks of the app around it: the app
// delegate's post-launch queue, its verdict on outside open requests and
// its opening of a handed-over file; the cloud store's opening of a file
// by asset id; and the desktop's opening of URLs. The shell installs the
// delegate's; the defaults open nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace app {

class KNAppIntegrationHost {
 public:
  // The path of the document opened, or nothing when it did not open.
  using Opened = std::function<void(const std::optional<std::string>& path)>;

  virtual ~KNAppIntegrationHost() = default;
  // Runs the block once the launch has finished (at once after it).
  virtual void dispatchPostLaunch(std::function<void()> block);
  virtual bool shouldSuppressExternalOpenRequests() { return false; }
  // Opens the file URL as one handed over by the source application.
  virtual void handleOpenFileAtURL(const std::string& url, const std::optional<std::string>& source) {}
  // Opens the cloud store's file of the asset id (nothing: no cloud store).
  virtual void openLanthorFileWithAssetID(const std::string& asset_id, Opened opened) { opened(std::nullopt); }
  // Whether the desktop has an application for the URL's scheme; opening it.
  virtual bool canOpenURL(const std::string& url);
  virtual void openURL(const std::string& url);
};

}  // namespace app
