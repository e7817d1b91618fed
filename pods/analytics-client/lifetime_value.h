// The lifetime value: a running decimal total of what a user brought, kept
// as its decimal text under "QNL_LIFETIME_VALUE" in the shared defaults;
// each increase is sent as the internal action "LifetimeValueIncrease"
// with the new total and the increase.
#pragma once

#include <boost/multiprecision/cpp_dec_float.hpp>
#include <string>

#include "platform/settings/value.h"

namespace pods {

using QNLDecimal = boost::multiprecision::cpp_dec_float_50;

// The decimal's text: digits, no exponent, no trailing zeros ("12.5", "2").
std::string QNLDecimalText(const QNLDecimal& value);
// False (with the warning) for a negative or not-a-number amount.
bool QNLTrackLifetimeValueIncrease(const QNLDecimal& amount, const platform::settings::Dictionary& data);
// The stored total (on the analytics queue).
QNLDecimal QNLLifetimeValue();

}  // namespace pods
