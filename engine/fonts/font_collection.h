// Font collection files ('ttcf'): several sfnt faces sharing one file's
// tables. A face is read as a file of its own: its table directory at
// offset 0 and every other byte where the collection has it (the
// directory's table offsets count from the start of the collection). Both
// installed collections and those a FontFile2 stream holds are read so.
// The file is hostile input: every read is bounds-checked and throws
// mvk::corrupt_data past the end. Call with a transient heap scope open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/foundation/data_io/data_store.h"

namespace morvane::fonts::parsers {

// The number of faces of a collection file; 0 when the data is not one.
std::uint32_t CollectionFaceCount(const std::shared_ptr<mvk::data_store>& data);

// Face index of a collection file as data of its own; null when the
// collection has no such face.
std::shared_ptr<mvk::data_store> OpenCollectionFace(std::shared_ptr<mvk::data_store> data,
                                                    std::uint32_t index);

// The PostScript name (name ID 6 of the `name` table) of an sfnt face;
// empty when it has none that is printable ASCII.
std::string FacePostScriptName(const std::shared_ptr<mvk::data_store>& face);

// The face of a collection file a PDF font names: the one whose PostScript
// name is the name (a subset tag "ABCDEF+" ignored), else the first.
// Null when the data is not a collection or has no faces.
std::shared_ptr<mvk::data_store> ChooseCollectionFace(const std::shared_ptr<mvk::data_store>& data,
                                                      std::string_view font_name);

}  // namespace morvane::fonts::parsers
