// The e-sign OAuth session: the tokens the REST client sends and refreshes,
// the expiry, and the REST host that serves the user. It archives into the
// keyed archive (five entries, strings and a date) and keeps that archive
// only in the secret store. Its clock is injectable: seconds since 1970.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/secrets/secret_store.h"
#include "platform/settings/value.h"
#include "pods/building-blocks/keyed_archive.h"
#include "pods/networking/zfk_resource_access_serializer.h"

namespace pods {

using ZFKESignClock = std::function<double()>;
// The system's clock: seconds since 1970.
double ZFKESignSystemNow();

class ZFKESignOAuthSession : public ZFKResourceProtocol, public BBCoding {
 public:
  static constexpr char kArchiveKind[] = "ZFKESignOAuthSession";
  static constexpr char kSecretService[] = "folivo.esign";

  explicit ZFKESignOAuthSession(ZFKESignClock now = {}) : now_(now ? std::move(now) : ZFKESignClock(ZFKESignSystemNow)) {}

  std::optional<std::string> tokenType;
  std::optional<std::string> accessToken;
  std::optional<platform::settings::Date> expirationDate;
  std::optional<std::string> refreshToken;
  std::optional<std::string> apiAccessPoint;

  // Unless the expiry is earlier than now; no expiry counts as available.
  bool resourceAvailable() const override;
  void setClock(ZFKESignClock now) { now_ = std::move(now); }
  double now() const { return now_(); }

  std::string archiveKind() const override { return kArchiveKind; }
  void encodeWithCoder(BBKeyedArchiver& coder) const override;
  static std::shared_ptr<ZFKESignOAuthSession> initWithCoder(BBKeyedUnarchiver& coder);
  // The archive's bytes, and a session read back from them (null when they are none).
  std::string archivedData() const;
  static std::shared_ptr<ZFKESignOAuthSession> unarchive(std::string_view data, ZFKESignClock now = {});

  // The archive kept in the secret store under (kSecretService, account).
  bool storeInSecretStore(platform::secrets::SecretStore& store, const std::string& account,
                          std::string* error = nullptr) const;
  static std::shared_ptr<ZFKESignOAuthSession> loadFromSecretStore(platform::secrets::SecretStore& store,
                                                                   const std::string& account, ZFKESignClock now = {});

 private:
  ZFKESignClock now_;
};

}  // namespace pods
