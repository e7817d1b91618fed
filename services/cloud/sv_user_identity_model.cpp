#include "services/cloud/sv_user_identity_model.h"

namespace folivo {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

std::optional<std::string> Text(const Dictionary& dictionary, const char* key) {
  const auto it = dictionary.find(key);
  return it != dictionary.end() && it->second.string() ? std::optional(*it->second.string()) : std::nullopt;
}

}  // namespace

SVUserIdentityModel::SVUserIdentityModel(const Dictionary& d)
    : user_id(Text(d, "user_id")),
      user_lang(Text(d, "user_lang")),
      first_name(Text(d, "first_name")),
      last_name(Text(d, "last_name")),
      display_name(Text(d, "display_name")),
      email(Text(d, "email")),
      account_type(Text(d, "account_type")) {
  if (const auto it = d.find("first_time"); it != d.end() && it->second.dictionary())
    first_time = **it->second.dictionary();
  country_code = Text(d, "country_code");
  ets_logging_name = Text(d, "ets_logging_name");
  if (const auto it = d.find("mrkt_perm_email"); it != d.end() && it->second.is_number())
    mrkt_perm_email = it->second.AsBool();
  plumeo_plan_code = Text(d, "plumeo_plan_code");
}

}  // namespace folivo
