// folivo edit IN -o OUT [--full] [--password PW]: the document opened
// through the document API, as the viewer opens it, and saved to OUT: by
// default as the viewer's "save as" does (IN's bytes, then an update of
// the document's changes; a byte copy when there are none), with --full
// rewritten whole without the objects nothing uses. OUT may be IN: the
// file is replaced only once the new one is complete. The document's error
// texts go to stderr.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "docapi/host/host.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/file_arguments.h"

namespace folivo::cli {
namespace {

struct EditOptions {
  FileArguments file;
  std::string output;
  bool full = false;
};

int RunEdit(const EditOptions& options, std::ostream&, std::ostream& err) {
  const std::string& file = options.file.file;
  if (const std::string problem = PathProblem(file); !problem.empty())
    return Fail(err, file, problem);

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
  command.add_flag("--full", options->full,
                   "rewrite the whole file, leaving out what nothing uses, instead of "
                   "appending an update");
  return [options](std::ostream& out, std::ostream& err) { return RunEdit(*options, out, err); };
}

}  // namespace folivo::cli
