// The analytics client's one store of small values and one folder of files.
// The store is the user-defaults store, or, when the app names an app
// group, that group's own named store (a settings database of its own,
// beside the standard one); the folder is the caches folder (this platform
// offers no group containers). Values and files move when the group
// changes from one start to the next. No watch is ever paired here: the
// watch message is built but never sent.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/settings/user_defaults.h"

namespace pods {

// The store of the configured app group (the standard store without one).
platform::settings::UserDefaults& QNLSharedDefaults();
// The store of a group (none: the standard store).
platform::settings::UserDefaults& QNLDefaultsOfGroup(const std::optional<std::string>& group);
// The analytics folder, chosen once a process; empty when there is none.
// The queues hold what documents were opened: the folder is the user's
// alone (0700).
std::string QNLCacheDirectory();
// Makes the queue database at path the user's alone before it is opened:
// created 0600 when it is not there, and it and its write-ahead log and
// shared-memory files taken back to 0600 when others may read them.
void QNLMakeQueueFilePrivate(const std::string& path);

// The keys and files that move with the app group.
const std::vector<std::string>& QNLMigratedKeys();
const std::vector<std::string>& QNLMigratedFiles();
// The keys a paired watch shares.
const std::vector<std::string>& QNLWatchKeys();

// At the configuration's creation: moves values and files when the group
// changed since the last start, then records the group.
void QNLMigrateUserDefaultAndFiles(const std::optional<std::string>& new_group);
// True when values were moved.
bool QNLMigrateUserDefaults(const std::optional<std::string>& new_group,
                            const std::optional<std::string>& old_group);
// True when every file that existed was moved.
bool QNLMigrateFiles(const std::optional<std::string>& new_group, const std::optional<std::string>& old_group,
                     const std::vector<std::string>& names);

// The watch message ({"qnlUserDefaults": the whole store}); no watch is
// paired on this platform, so nothing is sent.
platform::settings::Dictionary QNLWatchMessage();
void QNLSyncUserDefaultsWithWatch();
// Applies a received watch message; false when it holds no defaults.
bool QNLSyncSettings(const platform::settings::Dictionary& message);

}  // namespace pods
