/*
 * Opens a PDF for commands that work on it and turns failures into messages on err and exit codes.
 * OpenDocument comes first and fills OpenedDocument; RequireRight then needs the document it
 * opened. FailSave serves at the end, when a save has failed.
 */
#include "tools/document_open.h"

#include "docapi/empdf/file_replacement.h"
#include "docapi/empdf/pdf_document.h"
#include "tools/cli.h"

namespace folivo::cli {

void OpenedDocument::reportTexts(std::ostream& err, const std::string& file) {
  for (const std::string& text : client.takeTexts()) err << "folivo: " << file << ": " << text << "\n";
}

int FailSave(std::ostream& err, const empdf::PDFDocument* pdf, const std::string& in,
             const std::string& out) {
  // Without a document or a recorded failure, only the general message about out remains.
  const empdf::SaveFailure* failure = pdf ? pdf->lastSaveFailure() : nullptr;
  if (!failure) return Fail(err, out, "cannot be written");
  if (failure->side() == empdf::SaveFailure::Side::kSource) return Fail(err, in, failure->what());
  return Fail(err, out, std::string("cannot be written: ") + failure->what());
}

int RequireRight(std::ostream& err, empdf::PDFDocument& pdf, const std::string& file, Right right) {
  struct Asked {
    nqdoc::PermReqObj object;
    nqdoc::PermReqOpr operation;
    const char* what;
  };
  // Right is used as the index, so the rows must keep the order of its values: kFillIn is 2 and
  // picks the form row.
  static constexpr Asked kAsked[] = {
      {nqdoc::kPermObjDocument, nqdoc::kPermOprModify, "changing it"},
      {nqdoc::kPermObjAnnotations, nqdoc::kPermOprCreate, "adding comments"},
      {nqdoc::kPermObjFields, nqdoc::kPermOprFillIn, "filling in its form"},
  };
  const Asked& asked = kAsked[static_cast<int>(right)];
  // Only the answer 1 grants the right; any other value refuses.
  if (pdf.getPermission(asked.object, asked.operation, false) == 1) return kExitOk;
  err << "folivo: " << file << ": the document's rights do not allow " << asked.what
      << "; nothing written\n";
  return kExitRefused;
}

int OpenDocument(const FileArguments& file, OpenedDocument& opened, std::ostream& err) {
  if (const std::string problem = PathProblem(file.file); !problem.empty())
    return Fail(err, file.file, problem);
  opened.document = nqhost::openDocument(opened.client, file.file);
  if (!opened.document || opened.client.loadingState() != nqdoc::kLoadingStateLoaded) {
    opened.reportTexts(err, file.file);
    // Tested before the general message: a load that asked for a password and still failed is
    // reported as a password problem.
    if (opened.client.passwordRequests() > 0) {
      err << "folivo: " << file.file << ": "
          << (file.password ? "the password is wrong" : "a password is required") << "\n";
      return kExitPassword;
    }
    return Fail(err, file.file, "not a PDF file, or damaged beyond repair");
  }
  // opened.pdf is only a view of opened.document and must not be used after it is released; the
  // cast gives null for another kind of document.
  opened.pdf = dynamic_cast<empdf::PDFDocument*>(opened.document.get());
  if (!opened.pdf || !opened.pdf->store() || !opened.pdf->commentManager())
    return Fail(err, file.file, "not a PDF file, or damaged beyond repair");
  return kExitOk;
}

}  // namespace folivo::cli
