/*
 * Keeps one user's OAuth tokens, decides whether they are still fresh, and moves them to and from
 * the secret store. Saving archives the present fields into bytes and stores those; loading looks
 * the bytes up, and the kind registered with the keyed archive leads back to initWithCoder. The
 * clock is not archived, so unarchive puts the caller's clock into the session it reads.
 */
#include "pods/esign/zfk_esign_oauth_session.h"

#include <chrono>

namespace pods {
namespace {

// Registered before main, so an archive reads wherever it is first read.
const bool kSessionKindRegistered = [] {
  BBArchiveKinds::shared().registerKind(ZFKESignOAuthSession::kArchiveKind, [](BBKeyedUnarchiver& coder) {
    return std::static_pointer_cast<BBCoding>(ZFKESignOAuthSession::initWithCoder(coder));
  });
  return true;
}();

}  // namespace

double ZFKESignSystemNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool ZFKESignOAuthSession::resourceAvailable() const {
  // An expiry equal to now still counts: 4600 against a clock at 4600 is available, against 4600.5
  // it is not.
  return !expirationDate || !(expirationDate->seconds < now_());
}

void ZFKESignOAuthSession::encodeWithCoder(BBKeyedArchiver& coder) const {
  // An absent field gets no entry. The keys must stay the same as in initWithCoder, or stored
  // sessions lose the field.
  if (tokenType) coder.encodeString("tokenType", *tokenType);
  if (accessToken) coder.encodeString("accessToken", *accessToken);
  if (expirationDate) coder.encodeDate("expirationDate", *expirationDate);
  if (refreshToken) coder.encodeString("refreshToken", *refreshToken);
  if (apiAccessPoint) coder.encodeString("apiAccessPoint", *apiAccessPoint);
}

std::shared_ptr<ZFKESignOAuthSession> ZFKESignOAuthSession::initWithCoder(BBKeyedUnarchiver& coder) {
  (void)kSessionKindRegistered;
  auto session = std::make_shared<ZFKESignOAuthSession>();
  session->tokenType = coder.decodeString("tokenType");
  session->accessToken = coder.decodeString("accessToken");
  session->expirationDate = coder.decodeDate("expirationDate");
  session->refreshToken = coder.decodeString("refreshToken");
  session->apiAccessPoint = coder.decodeString("apiAccessPoint");
  return session;
}

std::string ZFKESignOAuthSession::archivedData() const { return BBKeyedArchiver::archivedDataWithRootObject(*this); }

std::shared_ptr<ZFKESignOAuthSession> ZFKESignOAuthSession::unarchive(std::string_view data, ZFKESignClock now) {
  (void)kSessionKindRegistered;
  // A root object of another kind fails the cast and gives null. With an empty now the session
  // keeps the system clock it was made with.
  auto session = std::dynamic_pointer_cast<ZFKESignOAuthSession>(BBKeyedUnarchiver::unarchiveRootObject(data));
  if (session && now) session->setClock(std::move(now));
  return session;
}

bool ZFKESignOAuthSession::storeInSecretStore(platform::secrets::SecretStore& store, const std::string& account,
                                              std::string* error) const {
  return store.Store(kSecretService, account, archivedData(), error);
}

std::shared_ptr<ZFKESignOAuthSession> ZFKESignOAuthSession::loadFromSecretStore(platform::secrets::SecretStore& store,
                                                                                const std::string& account,
                                                                                ZFKESignClock now) {
  const std::optional<std::string> data = store.Lookup(kSecretService, account);
  // No entry and bytes that hold no session both come back as null.
  return data ? unarchive(*data, std::move(now)) : nullptr;
}

}  // namespace pods
