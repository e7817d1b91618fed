// `folivo check`: reads a whole PDF file the way a hostile-input audit
// would: every object its cross-reference data (or the repair) list, every
// stream decoded through its filters, every page of the page tree. Each
// failure becomes one problem line and the check goes on; the counts and
// the problems are the report.
#pragma once

#include <ostream>

#include "tools/file_arguments.h"

namespace folivo::cli {

// folivo check FILE [--password PW]: prints "objects: N", "streams: M",
// "pages: P", "problems: K", then one line per problem ("object 12 0:
// what"). Exit 0 without problems, 2 with problems or when the file cannot
// be opened, 3 when a password is missing or wrong.
int Check(Arguments args, std::ostream& out, std::ostream& err);

}  // namespace folivo::cli
