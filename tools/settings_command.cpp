// folivo settings [get NAME | set NAME VALUE | unset NAME]: the settings a
// user may set (tools/user_settings.h), in the user-defaults store the app
// reads them from.
//   (none)  one line a setting, in columns: its name, its kind, its value
//           (a string in quotes; "unset" when none is stored; a secret
//           only "set" or "unset") and what it does;
//   get     the value as it stands, nothing when unset;
//   set     the value, read as the setting's kind takes it;
//   unset   removes the user's value (the default holds again).
// A running app hears the change through the store's watch, as it hears
// `folivo analytics on`; a setting it reads only as it starts takes the
// new value at its next start.
// Exit codes: 0 done; 1 usage; 2 an unknown name or a value that does not
// fit the setting.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/settings/user_defaults.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/file_arguments.h"
#include "tools/user_settings.h"

namespace folivo::cli {
namespace {

struct SettingsOptions {
  std::string action;
  std::string name;
  std::string value;
  bool value_given = false;
};

void List(std::ostream& out) {
  const platform::settings::UserDefaults& store = platform::settings::UserDefaults::Standard();
  struct Row {
    std::string name, kind, value;
    const char* what;
  };
  std::vector<Row> rows;
  std::size_t widths[3] = {0, 0, 0};
  for (const UserSetting& setting : UserSettings()) {
    const std::optional<platform::settings::Value> value = store.ObjectForKey(setting.name);
    std::string shown = "unset";
    if (value && setting.secret) {
      shown = "set";
    } else if (value) {
      shown = SettingText(setting, *value);
      if (value->is_string())
        shown =
            nlohmann::json(shown).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    rows.push_back({setting.name, KindName(setting), shown, setting.what});
    widths[0] = std::max(widths[0], rows.back().name.size());
    widths[1] = std::max(widths[1], rows.back().kind.size());
    widths[2] = std::max(widths[2], rows.back().value.size());
  }
  for (Row& row : rows) {
    row.name.resize(widths[0], ' ');
    row.kind.resize(widths[1], ' ');
    row.value.resize(widths[2], ' ');
    out << row.name << "  " << row.kind << "  " << row.value << "  " << row.what << "\n";
  }
}

int RunSettings(const SettingsOptions& options, std::ostream& out, std::ostream& err) {
  if (options.action.empty()) {
    List(out);
    return kExitOk;
  }
  const bool takes_value = options.action == "set";
  if (options.name.empty())
    return UsageError(err, "settings", options.action + " needs the setting's NAME");
  if (takes_value && !options.value_given)
    return UsageError(err, "settings", "set needs NAME and VALUE");
  if (!takes_value && options.value_given)
    return UsageError(err, "settings",
                      options.action + " takes NAME only, not '" + options.value + "'");
  const UserSetting* setting = FindUserSetting(options.name);
  if (!setting) {
    err << "folivo: settings: there is no setting '" << options.name
        << "' ('folivo settings' lists them)\n";
    return kExitFailure;
  }
  platform::settings::UserDefaults& store = platform::settings::UserDefaults::Standard();
  if (options.action == "get") {
    if (const std::optional<platform::settings::Value> value = store.ObjectForKey(setting->name))
      out << SettingText(*setting, *value) << "\n";
    return kExitOk;
  }
  if (options.action == "unset") {
    store.RemoveObject(setting->name);
    return kExitOk;
  }
  std::string problem;
  const std::optional<platform::settings::Value> value =
      ParseSettingValue(*setting, options.value, problem);
  if (!value) {
    err << "folivo: settings: " << setting->name << " " << problem << "\n";
    return kExitFailure;
  }
  store.SetObject(setting->name, *value);
  return kExitOk;
}

}  // namespace

CommandRun SetUpSettingsCommand(CLI::App& command) {
  auto options = std::make_shared<SettingsOptions>();
  command.add_option("ACTION", options->action, "get, set or unset (none: list every setting)")
      ->check(CLI::IsMember({"get", "set", "unset"}));
  command.add_option("NAME", options->name, "the setting's name, as the list writes it");
  command.add_option_function<std::string>(
      "VALUE",
      [options](const std::string& value) {
        options->value = value;
        options->value_given = true;
      },
      "set's value: text, a number or true/false as the setting takes it");
  command.footer(
      "Without ACTION, every setting a user may set: its name, kind (string, integer, number, "
      "true/false, colour), value (a string in quotes, unset when none is stored; a secret only "
      "set or unset) and what it does. get prints the value, nothing when unset; set stores VALUE "
      "when it fits the setting and the app would take it (an authority file it trusts, an https "
      "address); unset removes it. The settings live in "
      "$XDG_CONFIG_HOME/folivo/settings.sqlite; a running app hears a change (one read as it "
      "starts takes it at the next start). Exit codes: 0 done, 1 usage, 2 no such setting or a "
      "value that does not fit.");
  return
      [options](std::ostream& out, std::ostream& err) { return RunSettings(*options, out, err); };
}

}  // namespace folivo::cli
