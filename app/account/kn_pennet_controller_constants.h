// The values of the hand-off to the sibling form-filling app: its URL
// scheme and commands, the shared container's group and inbox, the
// metadata key, and how long a handed-over file may stay in the inbox.
#pragma once

namespace app {

class KNPennetControllerConstants {
 public:
  static constexpr const char* pennetUrlScheme() { return "trevix-pennet1"; }
  // The group the family's apps share (a folder below the data folder).
  static constexpr const char* appGroupIdentifier() { return "org.folivo.shared"; }
  static constexpr const char* containerInboxDirectory() { return "Inbox"; }
  static constexpr const char* pennetCommandGoToHome() { return "home"; }
  static constexpr const char* pennetCommandOpenDocumentForEdit() { return "edit"; }
  static constexpr const char* metadataDisplayNameKey() { return "displayName"; }
  static constexpr double transferTimeoutInSeconds() { return 300; }
  static constexpr const char* continueScheme() { return "continue"; }
  static constexpr const char* pennetCampaignToken() { return "PennetFromTrevix"; }
};

}  // namespace app
