// The app's answer to the desktop's search box: the search-provider
// interface over the documents search index, exported on the app's bus
// connection, a picked result continued as the search-result activity.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "app/files/kn_spotlight_search_manager.h"
#include "platform/search/search_provider.h"

namespace app {

class KNSearchProviderService {
 public:
  // Where the desktop's search-provider file says the interface is.
  static constexpr const char* objectPath = "/org/folivo/View/SearchProvider";

  explicit KNSearchProviderService(std::shared_ptr<KNSpotlightSearchManager> manager);
  // Exports the interface; false with the reason when the bus refuses it.
  bool exportOnConnection(GDBusConnection* connection, std::string* error = nullptr);
  // Called after a picked result opened its document (raises the window).
  void setDidOpenResult(std::function<void()> did_open) { did_open_ = std::move(did_open); }

 private:
  std::shared_ptr<KNSpotlightSearchManager> manager_;
  std::function<void()> did_open_;
  platform::search::SearchProvider provider_;
};

}  // namespace app
