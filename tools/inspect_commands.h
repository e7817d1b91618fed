// The commands that open a PDF file and report on it: `folivo info` (header
// version, cross-reference form, repair, object count, ID, encryption, the
// Info dictionary, linearization; text or JSON) `folivo show` (one object,
// or the trailer, in PDF syntax, or a stream's data) and `folivo
// pages` (each page's object, boxes and rotation). Each takes `--password
// PW` for encrypted files.
#pragma once

#include <ostream>

#include "tools/file_arguments.h"

namespace folivo::cli {

// folivo info FILE [--json]: also how the file is encrypted.
int Info(Arguments args, std::ostream& out, std::ostream& err);
// folivo show FILE OBJ [GEN] [--raw|--decoded] | folivo show FILE trailer:
// with --raw a stream's data as the file stores them, with --decoded
// decrypted and decoded, written to out as they are.
int Show(Arguments args, std::ostream& out, std::ostream& err);
// folivo pages FILE [--json]: per page, its object, MediaBox, CropBox and
// rotation.
int Pages(Arguments args, std::ostream& out, std::ostream& err);

}  // namespace folivo::cli
