// File URLs and media types for the nqio streams: the path a "file://" URL
// names, the media type of a file by its extension, and the routine that
// creates the missing folders above a file.
#pragma once

#include <string>

#include "docapi/uft/string.h"

namespace nqio {

// For text starting with "file://", the percent-decoded rest ("+" stays
// "+"): file:///tmp/a%20b.pdf gives /tmp/a b.pdf. Anything else gives null.
uft::String fileURLToPath(const uft::String& url);

// By the text after the path's last ".", in lower case: xhtml, epub, pdf,
// html, svg, jpeg and jpg, png, gif; anything else (or no ".")
// "application/octet-stream".
uft::String mediaTypeForPath(const uft::String& path);

// The media type of a directory.
uft::String folderMediaType();

// Creates the missing directories above a file path (mode 0777), parents
// first. Returns 0 when the parent exists or was made, else -1.
int makeParentDirectories(const std::string& path);

}  // namespace nqio
