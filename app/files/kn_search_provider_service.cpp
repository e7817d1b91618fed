/*
 * Joins the desktop's search box to the documents index: the provider reads the manager's index,
 * and a picked identifier comes back as a user activity for the manager to continue.
 */
#include "app/files/kn_search_provider_service.h"

#include <utility>

namespace app {

// The manager must not be null: its index is read through manager_, the parameter being moved from
// by then.
KNSearchProviderService::KNSearchProviderService(std::shared_ptr<KNSpotlightSearchManager> manager)
    : manager_(std::move(manager)),
      provider_(manager_->spotlightIndex(), [this](const std::string& identifier, const std::vector<std::string>&) {
        KNUserActivity activity;
        activity.activityType = KNSpotlightSearchManager::searchableItemActionType;
        activity.userInfo[KNSpotlightSearchManager::searchableItemActivityIdentifier] =
            platform::settings::Value(identifier);
        if (manager_->continueUserActivity(activity) && did_open_) did_open_();
      }) {}

bool KNSearchProviderService::exportOnConnection(GDBusConnection* connection, std::string* error) {
  return provider_.Export(connection, objectPath, error);
}

}  // namespace app
