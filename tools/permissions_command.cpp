// folivo permissions FILE [--without-usage-rights] [--json] [--password
// PW]: what the viewer lets its user do with the document, as it asks the
// document: for the document, its annotations and its form fields, each of
// create, delete, modify, copy, print-high, print and fill-in, "yes", "no"
// or "-" (not a question for that object); one line an object. The answers
// weigh signatures (certification, field locks), usage rights (unless
// --without-usage-rights) and the security handler's permission bits of
// whoever opened the file (every one for the owner's password): the rule
// the commands that change a document follow (exit 5 when it refuses). With
// --json: {"file", "permissions": {OBJECT: {OPERATION: 0 no, 1 yes, 3 not
// a question}}}. Exit codes as `folivo info`.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "docapi/empdf/pdf_document.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/document_open.h"
#include "tools/file_arguments.h"
#include "tools/json_output.h"

namespace folivo::cli {
namespace {

struct PermissionsOptions {
  FileArguments file;
  bool without_usage_rights = false;
  bool json = false;
};

constexpr const char* kObjects[] = {"document", "annotations", "fields"};
constexpr const char* kOperations[] = {"create", "delete",   "modify", "copy",
                                       "print-high", "print", "fill-in"};

int RunPermissions(const PermissionsOptions& options, std::ostream& out, std::ostream& err) {
  OpenedDocument opened(options.file);
  if (const int code = OpenDocument(options.file, opened, err); code != kExitOk) return code;
  Json answers;
  for (int object = 0; object < 3; ++object) {
    Json row;
    if (!options.json) out << kObjects[object] << ":";
    for (int operation = 0; operation < 7; ++operation) {
      const std::int32_t answer = opened.pdf->getPermission(
          static_cast<nqdoc::PermReqObj>(object), static_cast<nqdoc::PermReqOpr>(operation),
          options.without_usage_rights);
      row[kOperations[operation]] = answer;
      if (!options.json)
        out << " " << kOperations[operation] << " "
            << (answer == 1 ? "yes" : answer == 0 ? "no" : "-");
    }
    if (!options.json) out << "\n";
    answers[kObjects[object]] = std::move(row);
  }
  if (options.json) {
    Json document;
    document["file"] = options.file.file;
    document["permissions"] = std::move(answers);
    WriteJson(out, document);
  }
  opened.reportTexts(err, options.file.file);
  return kExitOk;
}

}  // namespace

CommandRun SetUpPermissionsCommand(CLI::App& command) {
  auto options = std::make_shared<PermissionsOptions>();
  AddFileArguments(command, options->file);
  command.add_flag("--without-usage-rights", options->without_usage_rights,
                   "answer as a reader without usage rights does");
  command.add_flag("--json", options->json, "write JSON");
  return [options](std::ostream& out, std::ostream& err) {
    return RunPermissions(*options, out, err);
  };
}

}  // namespace folivo::cli
