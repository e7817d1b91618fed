// For tests of the files' information: which files the print operation is
// offered for, by name and kind, whatever the store that holds them. One
// rule answers for local and cloud files alike (a PDF by its name, never a
// folder), so both are held to one table.
#pragma once

#include <string>

namespace app::testing {

struct PrintRow {
  std::string name;
  bool folder, printable;
};

inline const PrintRow kPrintRows[] = {{"plan.pdf", false, true},    {"PLAN.PDF", false, true},
                                      {"notes.docx", false, false}, {"Projects.pdf", true, false},
                                      {"Projects", true, false},    {"README", false, false}};

}  // namespace app::testing
