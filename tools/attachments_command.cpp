// folivo attachments FILE [--save DIR] [--json] [--password PW]: the
// document's embedded files as the viewer's attachment list gives them:
// each folder of a portfolio from "/" down, and in each the files under
// their plain base names (no "/", "\", controls, "." or ".."), in name-tree
// order; one a line, its size in bytes and its path. Two files of one
// folder with one name read as the first. With --save each file's bytes,
// as the document streams them, go to DIR/NAME (DIR/FOLDER/.../NAME in a
// portfolio's folders), DIR made when missing; a file of the same path as
// one listed before is listed, not saved again. With --json: {"file",
// "attachments": [{"folder", "name", "size"}]}. Exit codes as `folivo
// info`; kExitFailure when a file's bytes cannot be read or written.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "docapi/empdf/embedded_files.h"
#include "docapi/empdf/pdf_document.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/control_escapes.h"
#include "tools/document_open.h"
#include "tools/file_arguments.h"
#include "tools/json_output.h"

namespace folivo::cli {
namespace {

// Folders deeper than this, or more of them, are not listed.
constexpr int kMaxFolderDepth = 64;
constexpr std::size_t kMaxFolders = 10000;

struct AttachmentsOptions {
  FileArguments file;
  std::optional<std::string> save;
  bool json = false;
};

struct ListedFolder {
  std::string path;  // "/", "/A/", "/A/B/"
  std::filesystem::path saved;  // relative to DIR
};

// Every folder from "/" down, each path once, parents first.
std::vector<ListedFolder> Folders(empdf::PDFDocument& pdf) {
  std::vector<ListedFolder> folders = {{"/", {}}};
  std::set<std::string> seen = {"/"};
  std::vector<std::pair<std::size_t, int>> pending = {{0, 0}};
  while (!pending.empty() && folders.size() < kMaxFolders) {
    const auto [at, depth] = pending.back();
    pending.pop_back();
    if (depth >= kMaxFolderDepth) continue;
    const ListedFolder parent = folders[at];
    for (const nq::String& name : pdf.getPortfolioChildrenFolderNames(nq::String(parent.path.c_str()))) {
      const std::string text(name.view());
      ListedFolder child{parent.path + text + "/", parent.saved / empdf::plainFileName(text)};
      if (!seen.insert(child.path).second || folders.size() >= kMaxFolders) continue;
      folders.push_back(std::move(child));
      pending.emplace_back(folders.size() - 1, depth + 1);
    }
  }
  return folders;
}

int RunAttachments(const AttachmentsOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& file = options.file.file;
  OpenedDocument opened(options.file);
  if (const int code = OpenDocument(options.file, opened, err); code != kExitOk) return code;
  empdf::PDFDocument& pdf = *opened.pdf;
  std::string bytes;
  opened.client.portfolioData = [&bytes](const std::uint8_t* data, std::size_t length) {
    bytes.append(reinterpret_cast<const char*>(data), length);
  };
  int code = kExitOk;
  Json listed = Json::array();
  std::set<std::filesystem::path> saved;
  for (const ListedFolder& folder : Folders(pdf)) {
    for (const nq::String& name : pdf.getPortfolioChildrenFileNames(nq::String(folder.path.c_str()))) {
      const std::string text(name.view());
      bytes.clear();
      if (!pdf.getPortfolioFileData(nq::String(folder.path.c_str()), name)) {
        err << "folivo: " << file << ": " << EscapeControls(folder.path + text)
            << ": its data cannot be read\n";
        code = kExitFailure;
        continue;
      }
      if (options.json) {
        listed.push_back({{"folder", folder.path}, {"name", text}, {"size", bytes.size()}});
      } else {
        out << bytes.size() << " " << EscapeControls(folder.path + text) << "\n";
      }
      if (!options.save) continue;
      const std::filesystem::path relative = folder.saved / text;
      if (!saved.insert(relative).second) continue;
      const std::filesystem::path target = std::filesystem::path(*options.save) / relative;
      std::error_code failure;
      std::filesystem::create_directories(target.parent_path(), failure);
      std::ofstream stream(target, std::ios::binary | std::ios::trunc);
      stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      stream.close();
      if (!stream) {
        err << "folivo: " << target.string() << ": cannot be written\n";
        code = kExitFailure;
      }
    }
  }
  if (options.json) {
    Json document;
    document["file"] = file;
    document["attachments"] = std::move(listed);
    out << JsonWithEscapedControls(document) << "\n";
  }
  opened.reportTexts(err, file);
  return code;
}

}  // namespace

CommandRun SetUpAttachmentsCommand(CLI::App& command) {
  auto options = std::make_shared<AttachmentsOptions>();
  AddFileArguments(command, options->file);
  command.add_option("--save", options->save, "write each file's bytes into this folder")
      ->type_name("DIR");
  command.add_flag("--json", options->json, "write JSON");
  return [options](std::ostream& out, std::ostream& err) {
    return RunAttachments(*options, out, err);
  };
}

}  // namespace folivo::cli
