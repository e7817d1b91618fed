// folivo edit IN -o OUT [--info KEY=TEXT]... [--full] [--password PW]: the
// document opened through the document API, as the viewer opens it, its
// information entries set as asked (text strings: ASCII as it stands,
// anything else as UTF-16 with a byte order mark), and saved to OUT: by
// default as the viewer's "save as" does (IN's bytes, then an update of
// the document's changes; a byte copy when there are none), with --full
// rewritten whole without the objects nothing uses. OUT may be IN: the
// file is replaced only once the new one is complete. The document's error
// texts go to stderr.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/host/host.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_copier.h"
#include "engine/store/store.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/file_arguments.h"

namespace folivo::cli {
namespace {

struct EditOptions {
  FileArguments file;
  std::string output;
  std::vector<std::string> info;
  bool full = false;
};

// Sets the entries of the trailer's Info dictionary (made when there is
// none); false when the Info there is not a dictionary. An Info written
// into the trailer itself becomes an object of its own first: the trailer
// is no object a save writes, so edits of it alone would be lost.
bool SetInfoEntries(morvane::pdf::store::Store& store, const std::vector<std::string>& entries) {
  if (entries.empty()) return true;
  const morvane::pdf::store::Dictionary trailer = store.GetTrailer().AsDictionary();
  morvane::pdf::store::Object info = trailer.Get("Info");
  if (info.IsNull()) {
    const morvane::pdf::store::ObjectReference reference = store.AddNewDictionaryObject();
    trailer.SetReference("Info", reference);
    info = store.GetObject(reference);
  } else if (info.GetKind() == morvane::pdf::store::ObjectKind::kDictionary && !info.IsIndirect()) {
    morvane::pdf::store::ObjectCopier copier(store, store);
    const morvane::pdf::store::ObjectReference reference = copier.CopyValue(info);
    trailer.SetReference("Info", reference);
    info = store.GetObject(reference);
  }
  if (info.GetKind() != morvane::pdf::store::ObjectKind::kDictionary) return false;
  for (const std::string& entry : entries) {
    const std::size_t equals = entry.find('=');
    const std::string value = empdf::encodeTextString(entry.substr(equals + 1).c_str());
    info.AsDictionary().SetString(entry.substr(0, equals), value.data(), value.size());
  }
  return true;
}

int RunEdit(const EditOptions& options, std::ostream&, std::ostream& err) {
  const std::string& file = options.file.file;
  if (const std::string problem = PathProblem(file); !problem.empty())
    return Fail(err, file, problem);
  for (const std::string& entry : options.info) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0)
      return UsageError(err, "edit", "--info takes KEY=TEXT");
  }

  nqhost::HostClient client(options.file.password);
  const auto reportTexts = [&] {
    for (const std::string& text : client.takeTexts())
      err << "folivo: " << file << ": " << text << "\n";
  };
  nqhost::DocumentPointer document = nqhost::openDocument(client, file);
  if (!document || client.loadingState() != nqdoc::kLoadingStateLoaded) {
    reportTexts();
    if (client.passwordRequests() > 0) {
      err << "folivo: " << file << ": "
          << (options.file.password ? "the password is wrong" : "a password is required")
          << "\n";
      return kExitPassword;
    }
    return Fail(err, file, "not a PDF file, or damaged beyond repair");
  }
  try {
    auto* pdf = dynamic_cast<empdf::PDFDocument*>(document.get());
    if (!pdf || !pdf->store() || !SetInfoEntries(*pdf->store(), options.info))
      return Fail(err, file, "its information dictionary cannot be changed");
  } catch (const std::exception&) {
    return Fail(err, file, "its information dictionary cannot be changed");
  }
  const bool saved = options.full
                         ? document->fullSave(nq::String(options.output.c_str()))
                         : document->saveAsPDF(options.output.c_str());
  reportTexts();
  if (!saved) return Fail(err, options.output, "cannot be written");
  return kExitOk;
}

}  // namespace

CommandRun SetUpEditCommand(CLI::App& command) {
  auto options = std::make_shared<EditOptions>();
  AddFileArguments(command, options->file);
  command.add_option("-o,--output", options->output, "the file to write (may be FILE)")
      ->type_name("OUT")
      ->required();
  command.add_option("--info", options->info,
                     "set an entry of the document information (Title, Author...) to a text")
      ->type_name("KEY=TEXT");
  command.add_flag("--full", options->full,
                   "rewrite the whole file, leaving out what nothing uses, instead of "
                   "appending an update");
  return [options](std::ostream& out, std::ostream& err) { return RunEdit(*options, out, err); };
}

}  // namespace folivo::cli
