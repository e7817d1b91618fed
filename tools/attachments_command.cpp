// folivo attachments FILE [--save DIR] [--json] [--password PW]: the
// document's embedded files as the viewer's attachment list gives them:
// each folder of a portfolio from "/" down, and in each the files under
// their plain base names (no "/", "\", controls, "." or ".."), in name-tree
// order; one a line, its size in bytes and its path. A name met again in
// its folder is numbered ("dup (1).txt"), as the window lists it, so that
// each file is listed and saved as itself. With --save each file's bytes,
// as the document streams them, go to DIR/NAME (DIR/FOLDER/.../NAME in a
// portfolio's folders), DIR made when missing; a file of the same path as
// one listed before is listed, not saved again. Each output is created new
// (O_EXCL, O_NOFOLLOW: a link planted in DIR is never written through, nor
// a linked folder entered) and written as the bytes arrive, never held
// whole; a name already there is refused unless --force, which writes a
// new temporary beside it the same way and renames it over the old one.
// With --json: {"file", "attachments": [{"folder", "name", "size"}]}. Exit
// codes as `folivo info`; kExitFailure when a file's bytes cannot be read
// or written, or its name is taken.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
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
  bool force = false;
  bool json = false;
};

// One attachment being saved: created beside its final name (or at it),
// written chunk by chunk, and kept only when every byte was written.
class SavedFile {
 public:
  SavedFile() = default;
  SavedFile(const SavedFile&) = delete;
  SavedFile& operator=(const SavedFile&) = delete;
  ~SavedFile() { discard(); }

  // Opens DIR/RELATIVE for writing; false with `error` worded when the
  // folder cannot be entered or made or the name is taken (without force).
  bool open(const std::filesystem::path& dir, const std::filesystem::path& relative, bool force,
            std::string& error) {
    discard();
    shown_ = (dir / relative).string();
    folder_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return fail(error, "its folder cannot be opened");
    // The portfolio's folders inside DIR: made when missing, never a link.
    for (const auto& part : relative.parent_path()) {
      if (::mkdirat(folder_, part.c_str(), 0755) != 0 && errno != EEXIST) return fail(error, "its folder cannot be made");
      const int next = ::openat(folder_, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ::close(folder_);
      folder_ = next;
      if (folder_ < 0) return fail(error, "its folder is not a plain folder");
    }
    name_ = relative.filename().string();
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    if (!force) {
      fd_ = ::openat(folder_, name_.c_str(), kCreate, 0644);
      if (fd_ < 0 && errno == EEXIST) return fail(error, "a file of that name is there already (--force replaces it)");
      if (fd_ < 0) return fail(error, "cannot be created");
      written_ = name_;
      return true;
    }
    std::random_device seed;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      const std::string candidate = "." + name_ + "." + std::to_string(seed() % 1000000) + ".part";
      fd_ = ::openat(folder_, candidate.c_str(), kCreate, 0644);
      if (fd_ >= 0) written_ = candidate;
      else if (errno != EEXIST) break;
    }
    if (fd_ < 0) return fail(error, "its temporary file cannot be created");
    return true;
  }

  void write(const std::uint8_t* data, std::size_t length) {
    while (fd_ >= 0 && !failed_ && length > 0) {
      const ssize_t n = ::write(fd_, data, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        return;
      }
      data += n;
      length -= static_cast<std::size_t>(n);
    }
  }

  // Keeps the file under its name; false (and nothing left) when a write
  // failed.
  bool keep() {
    if (fd_ < 0) return false;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (failed_ || !closed || (written_ != name_ && ::renameat(folder_, written_.c_str(), folder_, name_.c_str()) != 0)) {
      discard();
      return false;
    }
    written_.clear();
    discard();
    return true;
  }

  // Removes what was written (a partial file, or the temporary).
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (folder_ >= 0 && !written_.empty()) ::unlinkat(folder_, written_.c_str(), 0);
    written_.clear();
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    failed_ = false;
  }

  const std::string& shown() const { return shown_; }

 private:
  bool fail(std::string& error, const char* why) {
    error = shown_ + ": " + why;
    discard();
    return false;
  }

  std::string shown_;
  std::string name_;
  std::string written_;  // the name being written: name_ or a temporary
  int folder_ = -1;
  int fd_ = -1;
  bool failed_ = false;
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
  // Only the count is kept; the bytes go straight to the output, if any.
  std::uint64_t size = 0;
  SavedFile output;
  bool writing = false;
  opened.client.portfolioData = [&](const std::uint8_t* data, std::size_t length) {
    size += length;
    if (writing) output.write(data, length);
  };
  int code = kExitOk;
  Json listed = Json::array();
  std::set<std::filesystem::path> saved;
  if (options.save) {
    std::error_code failure;
    std::filesystem::create_directories(*options.save, failure);
  }
  for (const ListedFolder& folder : Folders(pdf)) {
    for (const nq::String& name : pdf.getPortfolioChildrenFileNames(nq::String(folder.path.c_str()))) {
      const std::string text(name.view());
      size = 0;
      writing = false;
      const std::filesystem::path relative = folder.saved / text;
      if (options.save && saved.insert(relative).second) {
        std::string error;
        writing = output.open(*options.save, relative, options.force, error);
        if (!writing) {
          err << "folivo: " << EscapeControls(error) << "\n";
          code = kExitFailure;
        }
      }
      if (!pdf.getPortfolioFileData(nq::String(folder.path.c_str()), name)) {
        output.discard();
        err << "folivo: " << file << ": " << EscapeControls(folder.path + text)
            << ": its data cannot be read\n";
        code = kExitFailure;
        continue;
      }
      if (options.json) {
        listed.push_back({{"folder", folder.path}, {"name", text}, {"size", size}});
      } else {
        out << size << " " << EscapeControls(folder.path + text) << "\n";
      }
      if (writing && !output.keep()) {
        err << "folivo: " << EscapeControls(output.shown()) << ": cannot be written\n";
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
  command
      .add_option("--save", options->save,
                  "write each file's bytes into this folder, each as a new file (a name already there is refused)")
      ->type_name("DIR");
  command.add_flag("--force", options->force,
                   "replace files already in DIR: each is written to a new temporary beside it, "
                   "then renamed over it");
  command.add_flag("--json", options->json, "write JSON");
  return [options](std::ostream& out, std::ostream& err) {
    return RunAttachments(*options, out, err);
  };
}

}  // namespace folivo::cli
