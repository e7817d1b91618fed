// The visitor's identity for the analytics client: the identity the
// identity service assigns (or one made here when it gives none), its blob
// and location hint, how long that answer stays fresh, and the customer
// ids the app declares. Synchronised with the service's /id endpoint (only
// with the user's consent, only when the configuration names both the
// organisation and the service's host), kept in the shared defaults, and
// handed out as hit variables, a customer-id text, audience and target
// parameters and a payload for URLs opened in web content.
//
// All state lives on one serial queue; the readers wait on it, so they
// wait behind a sync in flight, and must not be called from that queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/settings/value.h"

namespace pods {

// One customer id the app declared.
class QNLVisitorID {
 public:
  // Nothing, with the debug line, when the type cleans to nothing.
  static std::optional<QNLVisitorID> initWithOrigin(std::string origin, const platform::settings::Value& type,
                                                    const platform::settings::Value& identifier,
                                                    std::uint64_t authentication);

  const std::string& idOrigin() const { return id_origin_; }
  const std::string& idType() const { return id_type_; }
  const std::optional<std::string>& identifier() const { return identifier_; }
  std::uint64_t authenticationState() const { return authentication_state_; }
  void setIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }
  void setAuthenticationState(std::uint64_t state) { authentication_state_ = state; }

  // "&d_cid_ic=TYPE%01ID%01STATE" (no "%01ID" without an identifier),
  // percent-encoded for the service call, as it is for storage.
  std::string serializeForVisitorIDServiceCall() const;
  std::string serializeForVisitorIDStorage() const;
  std::string serializeIdentifierKeyForAnalyticsID() const { return "cid." + id_type_ + ".id"; }
  std::string serializeAuthenticationKeyForAnalyticsID() const { return "cid." + id_type_ + ".as"; }

  // Equal types and equal identifiers; origin and state do not count.
  friend bool operator==(const QNLVisitorID& a, const QNLVisitorID& b) {
    return a.id_type_ == b.id_type_ && a.identifier_ == b.identifier_;
  }

 private:
  std::string serialize(bool encoded) const;

  std::string id_origin_;
  std::string id_type_;
  std::optional<std::string> identifier_;
  std::uint64_t authentication_state_ = 0;
};

// What the identity service's answer says: an identity (none when it gives
// none or an error), with its blob, hint and ttl; whether the user opted
// out everywhere.
struct QNLIdentityAnswer {
  std::optional<std::string> identity;
  std::string blob, hint;
  double ttl = 0;
  bool global_opt_out = false;
};

class QNLVisitorIDService {
 public:
  static QNLVisitorIDService& sharedInstance();
  // Tests: waits for the queue, then the next sharedInstance starts afresh
  // from the shared defaults.
  static void resetForTesting();
  // Waits for the queue when the service was started (no start otherwise).
  static void waitUntilIdleIfStarted();

  // Syncs: the ids (type -> identifier; nothing: none came), data-provider
  // ids, every id with the given state.
  void idSync(const std::optional<platform::settings::Dictionary>& ids);
  void idSync(const std::optional<platform::settings::Dictionary>& ids, std::uint64_t auth_state);
  void idSync(const std::optional<platform::settings::Dictionary>& ids,
              const std::optional<platform::settings::Dictionary>& dpids);
  void idSyncForce();
  void idSync(const std::optional<platform::settings::Dictionary>& ids,
              const std::optional<platform::settings::Dictionary>& dpids, std::uint64_t auth_state, bool force);

  std::string brightreachID();
  // Queued; ignored when called from the service's own queue; not stored.
  void setBrightreachID(const std::string& identity);
  std::optional<std::vector<QNLVisitorID>> getVisitorIDs();
  void loadCustomerIDsFromDefaults();
  void updateCustomerIds(std::vector<QNLVisitorID> ids);
  std::optional<std::string> getAnalyticsIdsSafe();
  platform::settings::Dictionary analyticsParameters();
  std::string analyticsIDRequestParameterString();
  std::string qcxParameterString();
  std::optional<platform::settings::Dictionary> getTargetParameters();
  std::optional<std::string> buildVisitorIDURLPayload();
  std::optional<std::string> appendVisitorInformationForURL(const std::optional<std::string>& url);
  void clearAll();
  // Waits until everything queued so far has run (tools, tests).
  void waitUntilIdle();

  static std::string appendToVisitorIDURLBrightreachPayload(const std::string& text, const std::string& key,
                                                            const std::string& value);
  static std::optional<std::vector<QNLVisitorID>> generateCustomerIds(
      const std::optional<platform::settings::Dictionary>& ids, std::uint64_t auth_state);
  static std::vector<QNLVisitorID> mergeNewCustomerIDs(const std::vector<QNLVisitorID>& new_ids,
                                                      const std::vector<QNLVisitorID>& existing);
  static std::optional<std::vector<QNLVisitorID>> parseCustomerIdString(const std::optional<std::string>& text);
  static std::string generateCustomerVisitorIDString(const std::vector<QNLVisitorID>& ids, bool encoded);
  static std::optional<std::string> generateAnalyticsCustomerIdStringFromIds(const std::vector<QNLVisitorID>& ids);
  // 38 decimal digits from a random UUID's two halves.
  static std::string generateLocalIdentity();
  // The service's request for this call's new ids and data-provider ids,
  // from the state held (on the queue).
  std::string requestURL(const std::vector<QNLVisitorID>& new_ids,
                         const std::optional<platform::settings::Dictionary>& dpids) const;
  // The answer read (data: its body, when one came; error: why none did).
  static QNLIdentityAnswer readIdentityAnswer(const std::optional<std::string>& data, const std::string& error);
  // The answer's handling: the identity, blob, hint and ttl taken, the
  // opt-out obeyed, the state stored (on the queue; public for tests).
  void handleResponse(const std::optional<std::string>& data, const std::string& error);

  QNLVisitorIDService(const QNLVisitorIDService&) = delete;
  QNLVisitorIDService& operator=(const QNLVisitorIDService&) = delete;

 private:
  QNLVisitorIDService();
  void load();
  void syncStep(std::optional<std::vector<QNLVisitorID>> new_ids,
                std::optional<platform::settings::Dictionary> dpids, bool force);
  void store();
  template <typename F>
  auto onQueue(F&& read);

  platform::dispatch::DispatchQueue queue_{"com.quendal.mobile.visitorid"};
  double ttl_ = 0;
  double last_sync_ = 0;
  std::string server_;
  std::optional<std::string> analytics_ids_;
  std::string identity_;
  std::string hint_;
  std::string blob_;
  std::string qcx_ids_;
  platform::settings::Dictionary target_customer_ids_;
  std::vector<QNLVisitorID> customer_ids_;
};

}  // namespace pods
