/*
 * Keeps a running total as decimal text and sends each increase as a hit. An amount is checked on
 * the caller's thread; reading, adding and storing then happen in one queued task, so two
 * increases cannot overwrite each other. The new total also goes into the session facts, where
 * later hits can find it.
 */
#include "pods/analytics-client/lifetime_value.h"

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/lifecycle.h"
#include "pods/analytics-client/shared_defaults.h"
#include "pods/analytics-client/track_actions.h"

namespace pods {

using platform::settings::Value;

std::string QNLDecimalText(const QNLDecimal& value) {
  // Fixed notation with 40 decimals avoids exponents; the padding zeros are cut off below.
  std::string text = value.str(40, std::ios_base::fixed);
  // Zeros are stripped only behind a decimal point, or "100" would become "1".
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  // A tiny negative value can round to zero and keep its sign, which is dropped here.
  return text == "-0" ? "0" : text;
}

QNLDecimal QNLLifetimeValue() {
  const std::optional<std::string> stored = QNLSharedDefaults().StringForKey("QNL_LIFETIME_VALUE");
  // Missing, empty or overlong text counts as a total of 0.
  if (!stored || stored->empty() || stored->size() > 100) return 0;
  // Only plain decimal text counts; anything else is 0.
  if (stored->find_first_not_of("0123456789.-") != std::string::npos) return 0;
  try {
    // Text such as "1.2.3" passes the character check but does not parse; the exception then gives
    // 0.
    QNLDecimal value(*stored);
    return boost::multiprecision::isnan(value) ? QNLDecimal(0) : value;
  } catch (const std::exception&) {
    return 0;
  }
}

bool QNLTrackLifetimeValueIncrease(const QNLDecimal& amount, const platform::settings::Dictionary& data) {
  // NaN needs its own test because comparing it with 0 is false. An amount of zero is accepted.
  if (boost::multiprecision::isnan(amount) || amount < 0) {
    QNLLogWarning("Unable to increment lifetime value(invalid amount specified '" + QNLDecimalText(amount) + "')");
    return false;
  }
  // Queued first, so a new session's launch hit goes out before the increase.
  QNLLifecycleStart();
  QNLAnalyticsProcessingQueue().Async(
      [amount, data] {
        // A stored "10.5" and an amount of 2 give "12.5".
        QNLDecimal total = QNLLifetimeValue() + amount;
        if (boost::multiprecision::isnan(total)) total = 0;
        const std::string text = QNLDecimalText(total);
        QNLSharedDefaults().SetObject("QNL_LIFETIME_VALUE", Value(text));
        QNLSyncUserDefaultsWithWatch();
        platform::settings::Dictionary context = data;
        // Set after copying the caller's data, so the caller cannot replace these two keys.
        context["a.ltv.amount"] = Value(text);
        context["a.ltv.increase"] = Value(QNLDecimalText(amount));
        QNLLifecycleAddData({{"a.ltv.amount", Value(text)}});
        QNLTrackInternalAction("LifetimeValueIncrease", context, QNLUnixTimeNow());
      },
      "lifetime value increase");
  // Means that the amount was accepted and queued, not that the hit was sent.
  return true;
}

}  // namespace pods
