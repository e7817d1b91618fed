// folivo form FILE [--json] [--password PW]: the terminal fields of the
// form, one a line in AcroForm /Fields order: fully qualified name, kind
// (text, combobox, listbox, checkbox, radiobutton, button, signature,
// other), the page of its first widget from 1 (0: none), flags (required,
// readonly, password, multiline, comb, maxlen N) and value; texts print
// control characters as \uXXXX.
//
// folivo form FILE -o OUT --set NAME=VALUE ... : each value entered as a
// user enters it (the field activated, VALUE typed a character at a time,
// each one a keystroke, editing ended: commit, format, appearance), then FILE's bytes and an
// update written to OUT; "NAME: "old" -> "new"" for each value changed.
// Exit 1 for an unknown NAME or a kind not yet editable here; 5 when the
// document's rights, a read-only field or a refusal stop a change (nothing
// is written).
//
// --click NAME taps a button as the viewer does; a submit by mail prints
// "NAME: submit: ..." with its to, cc and bcc recipients and sends
// nothing. What the viewer would tell the user (a required field left
// empty, a script's alert) is printed to stderr.
#include <CLI/CLI.hpp>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "engine/store/store.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/document_open.h"
#include "tools/file_arguments.h"
#include "tools/form_fields.h"
#include "tools/control_escapes.h"
#include "tools/json_output.h"

namespace folivo::cli {
namespace {

struct FormOptions {
  FileArguments file;
  bool json = false;
  bool noScripts = false;
  std::string output;
  std::vector<std::string> sets, clicks, resets;
  CLI::Option* setOption = nullptr;
  CLI::Option* clickOption = nullptr;
  CLI::Option* resetOption = nullptr;
  // The edits in the order given on the command line.
  std::vector<const CLI::Option*> order;
};

// The edits of the options in their order; false (with the message) for a
// --set without "=".
bool OrderedEdits(const FormOptions& options, std::vector<FormEdit>& edits, std::ostream& err) {
  std::size_t set = 0, click = 0, reset = 0;
  for (const CLI::Option* option : options.order) {
    if (option == options.setOption && set < options.sets.size()) {
      const std::string& text = options.sets[set++];
      const std::size_t equals = text.find('=');
      if (equals == std::string::npos || equals == 0) {
        UsageError(err, "form", "--set takes NAME=VALUE, not \"" + EscapeControls(text) + "\"");
        return false;
      }
      edits.push_back({FormEdit::Kind::Set, text.substr(0, equals), text.substr(equals + 1)});
    } else if (option == options.clickOption && click < options.clicks.size()) {
      edits.push_back({FormEdit::Kind::Click, options.clicks[click++], ""});
    } else if (option == options.resetOption && reset < options.resets.size()) {
      edits.push_back({FormEdit::Kind::Reset, options.resets[reset++], ""});
    }
  }
  return true;
}

std::string FlagsText(const ListedField& f) {
  std::string out;
  const auto add = [&](const std::string& word) { out += (out.empty() ? "" : " ") + word; };
  if (f.required) add("required");
  if (f.readOnly) add("readonly");
  if (f.password) add("password");
  if (f.multiline) add("multiline");
  if (f.comb) add("comb");
  if (f.maxLength) add("maxlen " + std::to_string(*f.maxLength));
  return out.empty() ? "none" : out;
}

Json ToJson(const ListedField& f) {
  Json j;
  j["name"] = f.name;
  j["kind"] = f.kind;
  j["page"] = f.page;
  Json flags = Json::array();
  if (f.required) flags.push_back("required");
  if (f.readOnly) flags.push_back("readonly");
  if (f.password) flags.push_back("password");
  if (f.multiline) flags.push_back("multiline");
  if (f.comb) flags.push_back("comb");
  j["flags"] = flags;
  j["maxlen"] = f.maxLength ? Json(*f.maxLength) : Json();
  if (!f.value.present) {
    j["value"] = Json();
  } else if (f.value.isName) {
    j["value"] = "/" + f.value.texts.front();
  } else if (f.value.isArray) {
    j["value"] = f.value.texts;
  } else {
    j["value"] = f.value.texts.empty() ? std::string() : f.value.texts.front();
  }
  if (f.kind == "combobox" || f.kind == "listbox") {
    Json options = Json::array();
    for (const ListedField::Option& o : f.options) {
      Json option;
      option["display"] = o.display;
      option["export"] = o.exportValue ? Json(*o.exportValue) : Json();
      options.push_back(std::move(option));
    }
    j["options"] = std::move(options);
    j["selected"] = f.selected;
  }
  if (f.kind == "checkbox" || f.kind == "radiobutton") j["onStates"] = f.onStates;
  return j;
}

std::string ValueText(const FieldValue& value) {
  if (!value.present) return "none";
  if (value.isName) return "/" + EscapeControls(value.texts.front());
  std::string out;
  for (std::size_t i = 0; i < value.texts.size(); ++i)
    out += (i ? " \"" : "\"") + EscapeControls(value.texts[i]) + "\"";
  return value.isArray ? "[" + out + "]" : out.empty() ? "\"\"" : out;
}

int RunList(const FormOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& file = options.file.file;
  OpenedDocument opened(options.file);
  if (const int code = OpenDocument(options.file, opened, err); code != kExitOk) return code;
  const std::vector<ListedField> fields = ListTerminalFields(*opened.pdf);
  if (options.json) {
    Json list = Json::array();
    for (const ListedField& f : fields) list.push_back(ToJson(f));
    Json document;
    document["file"] = file;
    document["fields"] = std::move(list);
    out << JsonWithEscapedControls(document) << "\n";
  } else {
    for (const ListedField& f : fields)
      out << EscapeControls(f.name) << ": " << f.kind << ", page " << f.page << ", "
          << FlagsText(f) << ", " << ValueText(f.value) << "\n";
  }
  opened.reportTexts(err, file);
  return kExitOk;
}

}  // namespace

CommandRun SetUpFormCommand(CLI::App& command) {
  auto options = std::make_shared<FormOptions>();
  AddFileArguments(command, options->file);
  command.add_flag("--json", options->json, "write JSON");
  command.add_flag("--no-scripts", options->noScripts, "run none of the form's scripts while editing");
  command.add_option("-o,--output", options->output, "the file to write (with --set)");
  options->setOption = command
                           .add_option("--set", options->sets,
                                       "NAME=VALUE: enter VALUE into the field NAME (a check box or radio "
                                       "group: an on-state, an export value or Off; a list box: values "
                                       "joined by |)")
                           ->allow_extra_args(false);
  options->clickOption = command.add_option("--click", options->clicks, "NAME: tap the button NAME")
                             ->allow_extra_args(false);
  options->resetOption = command
                             .add_option("--reset", options->resets,
                                         "reset every field, or with =NAME|NAME... those named")
                             ->expected(0, 1)
                             ->default_str("")
                             ->allow_extra_args(false);
  CLI::App* app = &command;
  return [options, app](std::ostream& out, std::ostream& err) -> int {
    const bool edits = !options->sets.empty() || !options->clicks.empty() || options->resetOption->count() > 0;
    if (!edits && options->output.empty()) return RunList(*options, out, err);
    if (!edits) return UsageError(err, "form", "-o needs --set NAME=VALUE, --click NAME or --reset");
    if (options->output.empty()) return UsageError(err, "form", "--set, --click and --reset need -o OUT");
    if (options->json) return UsageError(err, "form", "--json lists; it takes no --set, --click or --reset");
    options->order.assign(app->parse_order().begin(), app->parse_order().end());
    std::vector<FormEdit> list;
    if (!OrderedEdits(*options, list, err)) return kExitUsage;
    return RunFormEdits(options->file, options->output, list, !options->noScripts, out, err);
  };
}

}  // namespace folivo::cli
