// Writes store values back as PDF syntax for people to read: what `folivo
// show` prints. Names and strings are escaped so that the text parses back
// to the same value; a stream is its dictionary, then "stream", a comment
// with the length of its data as stored, and "endstream".
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "engine/store/object.h"

namespace folivo::cli {

// A name's bytes as PDF syntax writes them, without the slash: bytes
// outside printable ASCII, delimiters and "#" as #xx. The text is ASCII.
std::string PdfNameText(std::string_view bytes);
// The same with its slash.
void WriteName(std::ostream& out, std::string_view bytes);
// A string in hexadecimal form.
void WriteHexString(std::ostream& out, std::string_view bytes);
// A number in the shortest fixed notation that reads back as the same
// double (integral values without a point).
void WriteNumber(std::ostream& out, double value);

// One value; containers on one line, elements as stored (references are not
// followed).
void WritePdfSyntax(std::ostream& out, const morvane::pdf::store::Object& value);

// An indirect object's value, with its stream data summarised.
void WriteObject(std::ostream& out, const morvane::pdf::store::Object& value);

}  // namespace folivo::cli
