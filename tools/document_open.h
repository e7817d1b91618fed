// Opening a file through the document API for the commands that work as
// the viewer does (its comments, its saves): the host's client and the
// document, or the one line of what went wrong with its exit code.
#pragma once

#include <ostream>
#include <string>

#include "docapi/host/host.h"
#include "tools/file_arguments.h"

namespace empdf {
class PDFDocument;
}

namespace folivo::cli {

struct OpenedDocument {
  nqhost::HostClient client;
  nqhost::DocumentPointer document;
  empdf::PDFDocument* pdf = nullptr;

  explicit OpenedDocument(const FileArguments& file) : client(file.password) {}
  // The document's texts so far, one line each on err.
  void reportTexts(std::ostream& err, const std::string& file);
};

// The one line of a failed save of the document opened from in, to out:
// "folivo: OUT: cannot be written: REASON" (the system's reason), or
// "folivo: IN: REASON" when the document's own file failed; answers
// kExitFailure.
int FailSave(std::ostream& err, const empdf::PDFDocument* pdf, const std::string& in,
             const std::string& out);

// The rights a change of the document needs, as `folivo permissions`
// reports them: the document's modify, the annotations' create, the
// fields' fill-in.
enum class Right { kModify, kAnnotate, kFillIn };

// kExitOk when the document grants the right; otherwise the line
// "folivo: FILE: the document's rights do not allow WHAT; nothing written"
// and kExitRefused.
int RequireRight(std::ostream& err, empdf::PDFDocument& pdf, const std::string& file, Right right);

// kExitOk with opened.pdf set, else the exit code after the line on err.
int OpenDocument(const FileArguments& file, OpenedDocument& opened, std::ostream& err);

}  // namespace folivo::cli
