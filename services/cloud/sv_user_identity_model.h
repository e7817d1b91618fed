// The signed-in user's identity as the conversion service's identity call
// gives it; enterprise users are those of the enterprise or federated
// account types.
#pragma once

#include <optional>
#include <string>

#include "platform/settings/value.h"

namespace folivo {

struct SVUserIdentityModelConstants {
  static constexpr const char* accountTypeQuendalID = "quendalid";
  static constexpr const char* accountTypeEnterprise = "enterprise";
  static constexpr const char* accountTypeFederated = "federated";
};

class SVUserIdentityModel {
 public:
  explicit SVUserIdentityModel(const platform::settings::Dictionary& dictionary);

  std::optional<std::string> user_id, user_lang, first_name, last_name, display_name, email, account_type;
  std::optional<platform::settings::Dictionary> first_time;
  std::optional<std::string> country_code, ets_logging_name;
  bool mrkt_perm_email = false;
  std::optional<std::string> plumeo_plan_code;

  bool enterpriseUser() const {
    return account_type && (*account_type == SVUserIdentityModelConstants::accountTypeEnterprise ||
                            *account_type == SVUserIdentityModelConstants::accountTypeFederated);
  }
};

}  // namespace folivo
