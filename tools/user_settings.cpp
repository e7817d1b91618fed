/*
 * Keeps one constant table of settings and turns their values from text into store values and
 * back. FindUserSetting gives the entry for a name, and that entry's kind, check and range steer
 * how ParseSettingValue reads the text. SettingText goes the other way, led mostly by the kind the
 * stored value has. Values come in and go out as arguments, so storing them is the caller's part.
 */
#include "tools/user_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <system_error>

#include "platform/net/trusted_authorities.h"
#include "pods/building-blocks/categories.h"
#include "pods/networking/services_configuration.h"

namespace folivo::cli {
namespace {

using platform::settings::Value;

// The largest whole number a setting takes: every integer up to it is
// exact as the store's real too.
constexpr double kWholeNumberLimit = 9007199254740992.0;

// Sorted by name. Each is read where its name is defined: the Dropbox
// client (services/dropbox), the HTTP client (platform/net), the sign-in
// screens (app/account), the e-sign configuration (pods/esign), the
// identity client (pods/ims), the localized pages (app/tools), the cloud
// services (services/cloud), the analytics configuration
// (pods/analytics-client) and the viewer's preferences (viewer/core).
constexpr UserSetting kUserSettingsTable[] = {
    {"analyticsConfigPath", SettingKind::kString, false, 0, 0,
     "the analytics configuration file naming the collector (none: nothing is sent)"},
    {"attachmentMaxMb", SettingKind::kInteger, false, 1, 1048576,
     "the largest attachment opened or saved, in MB (default 256)"},
    {"cloudDownloadMaxBytes", SettingKind::kInteger, false, 0, kWholeNumberLimit,
     "the largest cloud download of unlisted size, in bytes (0: the default)"},
    {"dropboxAppKey", SettingKind::kString, false, 0, 0,
     "the Dropbox app's key (empty: no Dropbox in the switcher)"},
    {"drvServerName", SettingKind::kString, false, 0, 0, "the cloud drive service's https host",
     SettingCheck::kHttpsURL},
    {"esignClientID", SettingKind::kString, false, 0, 0, "the e-sign service's client id"},
    {"esignClientSecret", SettingKind::kString, true, 0, 0, "the e-sign service's client secret"},
    {"facebookClientID", SettingKind::kString, false, 0, 0,
     "the client id for signing in with the social network"},
    {"formScriptMemoryLimitMb", SettingKind::kInteger, false, 0, 1048576,
     "how far a form script may grow the memory in one run, in MB (0: 256)"},
    {"formScriptTimeBudgetMs", SettingKind::kInteger, false, 0, 3600000,
     "a form script's CPU time in one run, in milliseconds (0: 1000)"},
    {"formScriptsEnabled", SettingKind::kBoolean, false, 0, 0,
     "whether forms run their scripts (default true)"},
    {"freeTextColor", SettingKind::kColour, false, 0, 0, "the colour new text boxes start with"},
    {"freeTextFontSize", SettingKind::kNumber, false, 1, 1000,
     "the font size new text boxes start with (default 16)"},
    {"googleClientID", SettingKind::kString, false, 0, 0,
     "the client id for signing in with Google"},
    {"identityClientID", SettingKind::kString, false, 0, 0, "the identity service's client id"},
    {"identityClientSecret", SettingKind::kString, true, 0, 0,
     "the identity service's client secret"},
    {"lanthorServerName", SettingKind::kString, false, 0, 0, "the cloud store's https host",
     SettingCheck::kHttpsURL},
    {"localizedURLsWebHost", SettingKind::kString, false, 0, 0,
     "the https site of the help and legal pages (empty: none)", SettingCheck::kHttpsSite},
    {"networkCAFile", SettingKind::kString, false, 0, 0,
     "a PEM file of the authorities every request trusts (empty: the system's)",
     SettingCheck::kAuthorityFile},
    {"pdfViewMode", SettingKind::kInteger, false, 1, 2,
     "the layout documents open in: 1 continuous, 2 single page"},
};

std::string QuotedText(std::string_view text) { return "'" + std::string(text) + "'"; }

// At most fifteen significant digits and no trailing zeros, so 16 prints as 16 and 0.1 as 0.1. The
// longest result, with sign, point and exponent, stays well within the 32 characters.
std::string RangeNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// Takes either case, so f and F both give 15; -1 marks anything else and has to be tested before
// the digit counts.
int ColourDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::span<const UserSetting> UserSettings() { return kUserSettingsTable; }

// Compares the whole text of the names, one entry after another. The pointer leads into the
// constant table, so it stays valid for the whole run and nobody frees it; null means no such
// name.
const UserSetting* FindUserSetting(std::string_view name) {
  const auto it = std::find_if(std::begin(kUserSettingsTable), std::end(kUserSettingsTable),
                               [&](const UserSetting& s) { return name == s.name; });
  return it == std::end(kUserSettingsTable) ? nullptr : &*it;
}

std::string KindName(const UserSetting& setting) {
  switch (setting.kind) {
    case SettingKind::kString:
      return "string";
    case SettingKind::kInteger:
      return "integer";
    case SettingKind::kNumber:
      return "number";
    case SettingKind::kBoolean:
      return "true/false";
    case SettingKind::kColour:
      return "colour";
  }
  // Reached only by a kind outside the enumeration, since every enumerator returns above.
  return "";
}

// Writes problem only when it refuses the text with a reason. The words start with a verb and
// leave out the setting's name.
std::optional<Value> ParseSettingValue(const UserSetting& setting, std::string_view text,
                                       std::string& problem) {
  // Built for every kind but used only by the two numeric ones: attachmentMaxMb gives "1 to
  // 1048576".
  const std::string range = RangeNumber(setting.minimum) + " to " + RangeNumber(setting.maximum);
  switch (setting.kind) {
    case SettingKind::kString:
      // Empty text skips every check and is kept as an empty string, which is how a string setting
      // returns to its default.
      if (!text.empty()) {
        switch (setting.check) {
          case SettingCheck::kAny:
            break;
          case SettingCheck::kAuthorityFile:
            if (std::string why = platform::net::WhyAuthorityFileIsRefused(std::string(text)); !why.empty()) {
              problem = "is not set: " + why;
              return std::nullopt;
            }
            break;
          case SettingCheck::kHttpsURL:
            if (!pods::IsHttpsURL(text)) {
              problem = "takes an https address (https://HOST...), not " + QuotedText(text);
              return std::nullopt;
            }
            break;
          case SettingCheck::kHttpsSite:
            if (!pods::IsHttpsSite(text)) {
              problem = "takes an https site (https://HOST[:PORT], nothing after it), not " + QuotedText(text);
              return std::nullopt;
            }
            break;
        }
      }
      return Value(text);
    case SettingKind::kBoolean:
      // Only these two spellings pass; "True", "1" and "yes" are refused.
      if (text == "true") return Value(true);
      if (text == "false") return Value(false);
      problem = "takes true or false, not " + QuotedText(text);
      return std::nullopt;
    case SettingKind::kInteger: {
      std::int64_t value = 0;
      // from_chars ignores the locale and takes no leading space or plus sign. It stops at the
      // first character that does not belong, so "1.5" leaves end at the point.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      // The end test refuses text with something left over, such as "12abc", and the error test
      // refuses digits too many for 64 bits. Both limits are themselves allowed.
      if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
          static_cast<double>(value) < setting.minimum ||
          static_cast<double>(value) > setting.maximum) {
        problem = "takes a whole number from " + range + ", not " + QuotedText(text);
        return std::nullopt;
      }
      return Value(static_cast<long>(value));
    }
    case SettingKind::kNumber: {
      double value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      // from_chars also reads "inf" and "nan". A NaN is neither below the minimum nor above the
      // maximum, so without isfinite it would pass the range test.
      if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
          !std::isfinite(value) || value < setting.minimum || value > setting.maximum) {
        problem = "takes a number from " + range + ", not " + QuotedText(text);
        return std::nullopt;
      }
      return Value(value);
    }
    case SettingKind::kColour: {
      // Alpha starts at 1, so the short form #RRGGBB gives an opaque colour.
      double channels[4] = {0, 0, 0, 1};
      // The two lengths allowed also guard the loop: they keep i below 4 and make sure each high
      // digit has a low one after it.
      bool fits = (text.size() == 7 || text.size() == 9) && text[0] == '#';
      // Pair i sits at 1 + 2i and 2 + 2i, after the '#'. With nine characters the last pair is at
      // 7 and 8; the first bad digit ends the loop.
      for (std::size_t i = 0; fits && 1 + 2 * i < text.size(); ++i) {
        const int high = ColourDigit(text[1 + 2 * i]), low = ColourDigit(text[2 + 2 * i]);
        fits = high >= 0 && low >= 0;
        // "#ff8000" gives 1, 128/255 (about 0.502) and 0. A bad digit leaves a meaningless number
        // here, which is dropped because fits is already false.
        channels[i] = (high * 16 + low) / 255.0;
      }
      if (!fits) {
        problem = "takes a colour as #RRGGBB or #RRGGBBAA, not " + QuotedText(text);
        return std::nullopt;
      }
      return Value(pods::ColorRecord({channels[0], channels[1], channels[2], channels[3]}));
    }
  }
  // Reached only by a kind outside the enumeration; problem is then left as it came.
  return std::nullopt;
}

// Does not look at setting.secret: a client secret comes back in full, so a caller that lists
// settings must test that flag first.
std::string SettingText(const UserSetting& setting, const Value& value) {
  if (setting.kind == SettingKind::kColour) {
    // A value that does not read as a colour falls through and is shown by its own kind below.
    if (const std::optional<pods::Color> colour = pods::ColorFromRecord(value)) {
      char text[16];
      // Undoes the division by 255 in ParseSettingValue: 128/255 comes back as 128. Rounding keeps
      // a result just under a whole number from losing one, and the clamp keeps each channel to
      // two hex digits.
      const auto byte = [](double channel) {
        return static_cast<int>(std::lround(std::clamp(channel, 0.0, 1.0) * 255));
      };
      // Alpha is always written, so a colour set as "#FF8000" is shown as "#ff8000ff", which
      // ParseSettingValue takes as well.
      std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", byte(colour->red), byte(colour->green),
                    byte(colour->blue), byte(colour->alpha));
      return text;
    }
  }
  // From here the stored value's kind decides, not the setting's, so a string found under a
  // numeric setting is shown without JSON quotes.
  if (const std::string* text = value.string()) return *text;
  if (value.kind() == Value::Kind::kBool) return value.AsBool() ? "true" : "false";
  if (value.kind() == Value::Kind::kInteger) return std::to_string(value.AsInteger());
  if (value.kind() == Value::Kind::kReal) return RangeNumber(value.AsReal());
  return platform::settings::ToJson(value);
}

}  // namespace folivo::cli
