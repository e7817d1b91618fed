// The settings a user may set (`folivo settings`): one table of every
// setting the documentation names for users, each with the kind of value
// the code that reads it takes, and the words of a value given as text.
// The values live in the user-defaults store (platform/settings), where
// the app reads them under the same names; a running app notices a change
// through the store's watch of outside commits.
//
// The client secrets (esignClientSecret, identityClientSecret) are the
// secrets of the services' client applications, which the code reads from
// the store, not a user's tokens (those go to the Secret Service): they
// stay in the store, whose folder only the user may read, and the list
// shows them as set or unset, never their value.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/settings/value.h"

namespace folivo::cli {

enum class SettingKind {
  kString,
  // A whole number in [minimum, maximum].
  kInteger,
  // A number in [minimum, maximum].
  kNumber,
  // true or false.
  kBoolean,
  // "#RRGGBB" or "#RRGGBBAA", stored as the preferences' colour record.
  kColour,
};

// What a string setting's text must be for the app to take it (empty is
// always taken: the default holds), checked as the app checks it.
enum class SettingCheck {
  kAny,
  // An authority file the requests take (platform/net's trust check).
  kAuthorityFile,
  // An https URL (the services' hosts).
  kHttpsURL,
  // An https site with nothing after its host (the help pages' site).
  kHttpsSite,
};

struct UserSetting {
  const char* name;
  SettingKind kind;
  // Shown as set or unset, never its value.
  bool secret;
  double minimum;
  double maximum;
  // What it does, for the list.
  const char* what;
  SettingCheck check = SettingCheck::kAny;
};

// Every setting, sorted by name.
std::span<const UserSetting> UserSettings();
// The setting of that name, if any (the name as written: case counts).
const UserSetting* FindUserSetting(std::string_view name);

// The kind's name as the list shows it: string, integer, number,
// true/false, colour.
std::string KindName(const UserSetting& setting);

// The value the text gives for the setting, or the words of why it does
// not fit ("takes a whole number from 0 to 600000, not 'abc'", "is not
// set: the authority file … is not used: …") in problem.
std::optional<platform::settings::Value> ParseSettingValue(const UserSetting& setting,
                                                           std::string_view text,
                                                           std::string& problem);

// A stored value as text: a string as it stands, a number or true/false
// as the kind reads it, a colour as "#RRGGBBAA"; anything else (a value of
// another kind written by hand) as its JSON.
std::string SettingText(const UserSetting& setting, const platform::settings::Value& value);

}  // namespace folivo::cli
