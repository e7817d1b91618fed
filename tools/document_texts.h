// Words for the coded texts the document API reports to its host (its error
// list and direct reports): "CODE URL DETAIL", where CODE's first letter is
// the severity (F, E, W, M) and an exception's DETAIL is the operation, the
// exception's class and its message. A user reads the words; `--verbose`
// shows the coded text as well.
#pragma once

#include <cstdint>
#include <string>

namespace folivo::cli {

// What one coded text means to a user, reported while opening the file
// (page 0) or while drawing page `page` (from 1): "page 1: content damaged;
// drawn what could be read", "not a PDF file, or damaged beyond repair".
// Empty when the text tells a user nothing the command does not say itself
// (a message, a wrong password).
std::string WordDocumentText(const std::string& coded, std::int32_t page);

// Whether a coded text reports that the page could not be drawn at all
// (the paint itself failed, as opposed to a part of the content).
bool PaintFailed(const std::string& coded);

}  // namespace folivo::cli
