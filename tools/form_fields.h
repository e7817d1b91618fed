// The form's terminal fields as `folivo form` lists them and enters values
// into them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "docapi/nq/field.h"
#include "tools/file_arguments.h"

namespace empdf {
class PDFDocument;
}

namespace folivo {
class KNDocument;
}

namespace folivo::cli {

struct FieldValue {
  bool present = false;  // "V" (inherited) is a string, stream, name or array
  bool isName = false;
  bool isArray = false;
  std::vector<std::string> texts;  // UTF-8; one for a string, stream or name
};

struct ListedField {
  std::string name;  // fully qualified
  std::string kind;
  std::int32_t page = 0;  // of the first widget, from 1; 0 for none
  bool required = false, readOnly = false, password = false, multiline = false, comb = false;
  std::optional<std::int32_t> maxLength;
  FieldValue value;
  // Choices: each option's display text and export value (none for a plain
  // string), and the indices "I" selects.
  struct Option {
    std::string display;
    std::optional<std::string> exportValue;
  };
  std::vector<Option> options;
  std::vector<std::int32_t> selected;
  // Check boxes and radio groups: the widgets' on-states, each once.
  std::vector<std::string> onStates;
};

// Every terminal field once, in /Fields order (a field whose widgets are
// its kids is listed by the field itself).
std::vector<ListedField> ListTerminalFields(empdf::PDFDocument& pdf);

// The widget a value of the terminal field of that fully qualified name is
// entered through, found by the listing's own walk, with the field's type
// and flags and the widget's page; none when the listing has no such
// field. A widget of the field's Kids without a Parent entry gets one.
struct FieldToSet {
  std::shared_ptr<nqdoc::Field> widget;
  std::string type;
  int flags = 0;
  morvane::pdf::document::PageID page;
};
std::optional<FieldToSet> FindFieldToSet(empdf::PDFDocument& pdf, const std::string& name);

// One change of `folivo form FILE -o OUT`, applied in the order given.
struct FormEdit {
  enum class Kind { Set, Click, Reset };
  Kind kind = Kind::Set;
  std::string name;   // Set, Click; Reset: "" for every field, else names joined by "|"
  std::string value;  // Set: NAME=VALUE's VALUE
};

// The edits made to FILE, written to OUT (see form_command.cpp); the
// form's scripts run unless told not to. beforeSave, when given, runs on
// the main loop after the last edit (tests undo there).
int RunFormEdits(const FileArguments& file, const std::string& output, const std::vector<FormEdit>& edits,
                 bool scripts, std::ostream& out, std::ostream& err,
                 const std::function<void(KNDocument&)>& beforeSave = nullptr);

}  // namespace folivo::cli
