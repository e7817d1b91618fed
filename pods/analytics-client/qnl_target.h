// Targeting: personalised content for a named location, fetched from the
// configured targeting service with one JSON POST, or the caller's default
// content on any failure. The visitor's targeting identities (profile id,
// app-assigned id, session, edge host) live in memory and in the shared
// defaults. Nothing is asked without the user's consent; an edge host the
// service names is used only when it is a host name under the configured
// service's host; an answer that does not parse changes nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/settings/value.h"

namespace pods {

struct QNLTargetLocationRequest {
  std::string name;
  std::string defaultContent;
  platform::settings::Dictionary parameters;
};

class QNLTarget {
 public:
  using Callback = std::function<void(const std::string& content)>;

  // Asynchronous; the callback (on the global queue) gets the content or the default.
  static void loadRequest(const std::string& name, const std::string& default_content,
                          const platform::settings::Dictionary& profile, const platform::settings::Dictionary& order,
                          const platform::settings::Dictionary& mbox, const platform::settings::Dictionary& location,
                          Callback callback);
  // The older form: one dictionary split into the parts above.
  static void loadRequest(const std::string& name, const std::string& default_content,
                          const platform::settings::Dictionary& parameters, Callback callback);

  // On the analytics queue, the parts of a request.
  static platform::settings::Dictionary getRequestParameters(const std::string& name,
                                                             const platform::settings::Dictionary& profile,
                                                             const platform::settings::Dictionary& order,
                                                             const platform::settings::Dictionary& mbox,
                                                             const platform::settings::Dictionary& location);
  static platform::settings::Dictionary getOrderParameters(const platform::settings::Dictionary& order);
  static std::string getUrlString();
  // The content (or default) of an answer, with its identities stored.
  static std::string handleResponse(const std::string& name, const std::string& default_content, int status,
                                    const std::string& body);
  // A bare host name (letters, digits, "-", "."), equal to or under the
  // configured service's host.
  static bool isAcceptableEdgeHost(const std::string& host);

  static std::string getSessionId();
  static void setSessionId(const std::optional<std::string>& id);
  static bool hasSessionExpired();
  static std::string getThirdPartyId();
  static void setThirdPartyId(const std::optional<std::string>& id);
  static std::string getQztId();
  static void setQztId(const std::optional<std::string>& id);
  static bool isQztIdEquals(const std::string& a, const std::string& b);
  static std::string getEdgeHost();
  static void setEdgeHost(const std::optional<std::string>& host);
  static void resetUserExperience();
  static void loadVariablesFromUserDefaults();
  static void addPersistentParameter(const std::string& key, const platform::settings::Value& value);
  static void removePersistentParameter(const std::string& key);
  static void forwardAnalyticsForTargetPayload(const platform::settings::Dictionary& payload);
  // Tests: memory forgotten.
  static void resetForTesting();
};

}  // namespace pods
