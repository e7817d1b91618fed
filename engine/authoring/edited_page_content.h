// The content a page whose paragraphs were edited is saved with. Written
// from its display list, the page would draw its own content a little
// differently in other readers (rectangles become paths, colours named
// anew, inline images re-encoded); written from the bytes of its content
// and of its layers, it draws exactly as before outside the edits: each
// hidden run's show-text operator is cut out, a TJ of one adjustment in its
// place moves the text position as the run did, and every layer follows in
// a save level of its own.
#pragma once

#include <optional>
#include <string>

#include "engine/foundation/base/matrix.h"

namespace morvane::pdf::document {
class PageDisplayList;
}

namespace morvane::pdf::render {
class GState;
}

namespace morvane::pdf::authoring {

// The operator that moves the text matrix from before to after as a run
// shown under the state did ("[n] TJ", with its line break), empty when it
// does not move; none when one adjustment cannot say it (a move that is
// neither along the line nor across it, no font size).
std::optional<std::string> TextAdvanceOperator(const render::GState& state, const Matrix& before,
                                               const Matrix& after);

// The page's content with its layers up to the current one, from their
// bytes, the hidden runs cut out; none when the bytes cannot be kept: a
// hidden run inside a form, content whose operators the list does not
// match one for one, a Q with no q open, a hidden move one adjustment
// cannot say. The caller then writes the list.
std::optional<std::string> WriteEditedPageContent(document::PageDisplayList& list);

}  // namespace morvane::pdf::authoring
