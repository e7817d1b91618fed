// folivo form FILE [--json] [--password PW]: the terminal fields of the
// form, one a line in AcroForm /Fields order: fully qualified name, kind
// (text, combobox, listbox, checkbox, radiobutton, button, signature,
// other), the page of its first widget from 1 (0: none), flags (required,
// readonly, password, multiline, comb, maxlen N) and value; texts print
// control characters as \uXXXX.
//
// folivo form FILE -o OUT --set NAME=VALUE ... : each value entered as a
// user enters it (the field activated, VALUE typed as one keystroke,
// editing ended: commit, format, appearance), then FILE's bytes and an
// update written to OUT; "NAME: "old" -> "new"" for each value changed.
// Exit 1 for an unknown NAME or a kind not yet editable here; 5 when the
// document's rights, a read-only field or a refusal stop a change (nothing
// is written).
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
  std::string output;
  std::vector<std::string> sets;
};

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
  command.add_option("-o,--output", options->output, "the file to write (with --set)");
  command.add_option("--set", options->sets, "NAME=VALUE: enter VALUE into the field NAME")
      ->allow_extra_args(false);
  return [options](std::ostream& out, std::ostream& err) {
    if (options->sets.empty() && options->output.empty()) return RunList(*options, out, err);
    if (options->sets.empty()) return UsageError(err, "form", "-o needs --set NAME=VALUE");
    if (options->output.empty()) return UsageError(err, "form", "--set needs -o OUT");
    if (options->json) return UsageError(err, "form", "--json lists; it takes no --set");
    return RunSetValues(options->file, options->output, options->sets, out, err);
  };
}

}  // namespace folivo::cli
