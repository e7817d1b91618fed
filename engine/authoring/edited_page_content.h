// The content a page whose paragraphs were edited is saved with. Written
// from its display list, the page would draw its own content a little
// differently in other readers (rectangles become paths, colours named
// anew, inline images re-encoded); written from the bytes of its content
// and of its layers, it draws exactly as before outside the edits: each
// hidden run's show-text operator is cut out, a TJ of one adjustment in its
// place moves the text position as the run did, and every layer follows in
// a save level of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/foundation/base/matrix.h"
#include "engine/store/dictionary.h"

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

// Makes a new form XObject of that content with the old form's entries,
// entered in the resources' XObject dictionary; answers its name.
using FormWriter = std::function<std::string(
    std::string_view content, const store::Dictionary& resources, const store::Dictionary& form)>;

// The page's content with its layers up to the current one, from their
// bytes, the hidden runs cut out; a form drawn with hidden runs in it is
// written again the same way, as a new form (write_form) that its Do
// names. None when the bytes cannot be kept: content whose operators the
// list does not match one for one, a page's Q with no q open, a hidden
// move one adjustment cannot say, a hidden run in a form without
// write_form. The caller then writes the list.
std::optional<std::string> WriteEditedPageContent(document::PageDisplayList& list,
                                                  const FormWriter& write_form = {});

}  // namespace morvane::pdf::authoring
