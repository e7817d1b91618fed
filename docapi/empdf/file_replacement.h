// Saving without ever losing the file a save replaces: the new bytes go to
// a temporary file created beside the target (never an existing one), with
// the target's permission bits; every write is checked, the file is made
// durable and only then renamed over the target (a symbolic link is
// followed: the file it names is replaced, the link stays). A failure at
// any point removes the temporary file and leaves the target as it was;
// a crash leaves the target old or new, never torn.
#pragma once

#include <functional>
#include <string>

#include "engine/foundation/data_io/output_stream.h"

namespace empdf {

// Writes the target through write, which fills the stream it is given.
// Exceptions of write, and mvk::unknown for the file system's refusals,
// propagate after the temporary file is removed.
void replaceFile(const std::string& target,
                 const std::function<void(morvane::data_io::OutputStream&)>& write);

// For tests of interrupted saves: called at each step of a replacement
// (0 temporary file created, 1 bytes written, 2 made durable, 3 closed,
// 4 renamed); null (the default) calls nothing.
void setReplacementStepHookForTesting(void (*hook)(int step));

// The local path of a document URL: percent-decoded, without "file://"
// when it starts with "file:///"; any other text as it stands.
std::string documentPathOfURL(const std::string& url);

}  // namespace empdf
