// The commands that open a PDF file and report on it: `folivo info` (header
// version, cross-reference form, repair, object count, ID; text or JSON)
// `folivo show` (one object, or the trailer, in PDF syntax) and `folivo
// pages` (each page's object, boxes and rotation).
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace folivo::cli {

using Arguments = std::span<const std::string>;

// folivo info FILE [--json]
int Info(Arguments args, std::ostream& out, std::ostream& err);
// folivo show FILE OBJ [GEN] | folivo show FILE trailer
int Show(Arguments args, std::ostream& out, std::ostream& err);
// folivo pages FILE [--json]: per page, its object, MediaBox, CropBox and
// rotation.
int Pages(Arguments args, std::ostream& out, std::ostream& err);

}  // namespace folivo::cli
