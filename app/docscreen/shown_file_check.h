// Whether a file would show as a document, weighed before the document on
// show gives way to it (a file handed over, the open file changed by
// another program): a file emptied, cut short or written halfway would
// take the pages on show away and show none of its own. The file is opened
// through the document API on its own, its pages counted; one that asks for
// a password shows (the password is asked when it opens), and so does a
// file of another kind (in the preview).
#pragma once

#include <optional>
#include <string>

namespace app {

// Nothing when the file at path opens with pages (or asks a password);
// else why not, in the viewer's words.
std::optional<std::string> whyFileWouldNotShow(const std::string& path);

}  // namespace app
