// Lifecycle metrics: launches, sessions, upgrades, crashes and engagement.
// A session starts when the app comes to the foreground and ends when it
// stayed away longer than the configured lifecycle timeout; each new
// session sends one internal action "Lifecycle" with the launch metrics
// (and, with offline tracking and backdating, separate backdated "Crash"
// and "SessionInfo" hits). The values live in the shared defaults; every
// step runs on the analytics queue, at the wall clock's time.
#pragma once

#include <string>

#include "platform/settings/value.h"

namespace pods {

// The app came to the foreground (or a track call needs a session).
void QNLLifecycleStart();
// The app went to the background (or, for the command line, ends).
void QNLLifecyclePause();
// The next start only resumes the session, whatever the time away.
void QNLLifecycleKeepAlive();
// Keeps the string and number entries for the next new session's hit.
void QNLLifecycleSetAdditionalData(const platform::settings::Value& data);
// On the analytics queue.
void QNLLifecycleAddData(const platform::settings::Dictionary& data);
void QNLLifecycleRemoveData(const std::string& key);
platform::settings::Dictionary QNLLifecycleData();
platform::settings::Dictionary QNLLifecycleDataLowercased();
// Tests: the process-wide state of a new process.
void QNLLifecycleResetForTesting();

}  // namespace pods
