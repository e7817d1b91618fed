// libFuzzer harness of whole forms filled as `folivo form` fills them: the
// input is a file; its fields are listed, then, in one run of the form
// command's edits with the form's scripts on (each script under a budget
// of 100 ms), every field is set (a check box or radio group to its first
// on-state, a choice to its second option, a text field to "Ab 12"),
// every button is clicked and the form reset, and the result saved to a
// private file, which must open again with no field fewer. When the
// scripts refuse a value the run writes nothing; the clicks and the reset
// are then tried alone. Nothing may crash, hang or grow without bound.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/javascript/context.h"
#include "tools/document_open.h"
#include "tools/form_fields.h"

namespace {

// One private file each for the input and the output, rewritten for every
// input.
std::string FormFillFuzzPath(const char* pattern) {
  std::string name = pattern;
  const int fd = ::mkstemp(name.data());
  if (fd < 0) __builtin_trap();
  ::close(fd);
  return name;
}

// A form of many fields costs an edit a field, up to this many.
constexpr std::size_t kFormFillFuzzMaxFields = 48;

// The fields' count, or -1 when the file does not open.
int ListedFields(const std::string& path, std::vector<folivo::cli::ListedField>* fields) {
  folivo::cli::OpenedDocument opened({path, std::nullopt});
  std::ostringstream ignored;
  if (folivo::cli::OpenDocument({path, std::nullopt}, opened, ignored) != 0) return -1;
  std::vector<folivo::cli::ListedField> listed = folivo::cli::ListTerminalFields(*opened.pdf);
  const int count = static_cast<int>(listed.size());
  if (fields) *fields = std::move(listed);
  return count;
}

}  // namespace

int formFillFuzzOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  static const std::string in = FormFillFuzzPath("/tmp/folivo-form-fill-fuzz-XXXXXX");
  static const std::string out = FormFillFuzzPath("/tmp/folivo-form-fill-fuzz-out-XXXXXX");
  std::ofstream(in, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::vector<folivo::cli::ListedField> fields;
  if (ListedFields(in, &fields) < 0) return 0;
  using Edit = folivo::cli::FormEdit;
  std::vector<Edit> sets, clicks;
  for (std::size_t i = 0; i < fields.size() && i < kFormFillFuzzMaxFields; ++i) {
    const folivo::cli::ListedField& f = fields[i];
    if (f.kind == "checkbox" || f.kind == "radiobutton") {
      sets.push_back({Edit::Kind::Set, f.name, f.onStates.empty() ? "Off" : f.onStates.front()});
      clicks.push_back({Edit::Kind::Click, f.name, ""});
    } else if (f.kind == "button") {
      clicks.push_back({Edit::Kind::Click, f.name, ""});
    } else if ((f.kind == "combobox" || f.kind == "listbox") && !f.options.empty()) {
      const auto& o = f.options[f.options.size() > 1 ? 1 : 0];
      sets.push_back({Edit::Kind::Set, f.name, o.exportValue ? *o.exportValue : o.display});
    } else if (f.kind == "text") {
      sets.push_back({Edit::Kind::Set, f.name, "Ab 12"});
    }
  }
  std::vector<Edit> edits = sets;
  edits.insert(edits.end(), clicks.begin(), clicks.end());
  edits.push_back({Edit::Kind::Reset, "", ""});
  std::ostringstream said, errors;
  int code = folivo::cli::RunFormEdits({in, std::nullopt}, out, edits, true, said, errors);
  if (code != 0) {
    clicks.push_back({Edit::Kind::Reset, "", ""});
    code = folivo::cli::RunFormEdits({in, std::nullopt}, out, clicks, true, said, errors);
  }
  // What the command wrote opens again, with no field fewer. (More can
  // be: in a damaged file, new objects may take the numbers of missing
  // ones that the form still refers to.)
  if (code == 0 && ListedFields(out, nullptr) < static_cast<int>(fields.size())) __builtin_trap();
  return 0;
}

#ifndef FOLIVO_FORM_FILL_FUZZ_UNDER_TEST
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Before the first script context: the budget is the process's.
  static const bool budgeted = platform::javascript::SetTimeBudget(std::chrono::milliseconds(100));
  (void)budgeted;
  return formFillFuzzOneInput(data, size);
}
#endif
