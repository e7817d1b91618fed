// Words for the coded texts the document API reports to its host (its error
// list and direct reports): "CODE URL DETAIL", where CODE's first letter is
// the severity (F, E, W, M) and an exception's DETAIL is the operation, the
// exception's class and its message. A user reads the words; `--verbose`
// shows the coded text as well.
#pragma once

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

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

// Writes what the document reported, each text in words once ("folivo:
// FILE: words") and, when verbose, as coded.
class DocumentTexts {
 public:
  DocumentTexts(const std::string& file, bool verbose, std::ostream& err)
      : file_(file), verbose_(verbose), err_(err) {}

  // The texts reported while opening (page 0) or drawing page `page`;
  // without words only the coded texts, when verbose.
  void Say(const std::vector<std::string>& texts, std::int32_t page, bool words = true);
  // The texts of a failure the caller ends with one line of its own: the
  // coded texts when verbose, and the first worded text (else fallback) as
  // that line.
  void SayFailure(const std::vector<std::string>& texts, const std::string& fallback);
  bool SaidAnything() const { return !said_.empty(); }
  bool PaintFailed() const { return paint_failed_; }

 private:
  void Line(const std::string& text) { err_ << "folivo: " << file_ << ": " << text << "\n"; }

  std::string file_;
  bool verbose_;
  std::ostream& err_;
  std::set<std::string> said_;
  bool paint_failed_ = false;
};

}  // namespace folivo::cli
