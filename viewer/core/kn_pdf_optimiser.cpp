#include "viewer/core/kn_pdf_optimiser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "docapi/empdf/document_save.h"
#include "platform/files/files.h"
#include "pods/building-blocks/keyed_archive.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/pv_file.h"

namespace folivo {

namespace fs = std::filesystem;
using platform::settings::Value;

namespace {

// The saved list: one archived object holding the paths and, for those
// that failed, how often (so a file that never optimises is not tried at
// every start for ever).
class OptimiserFileList final : public pods::BBCoding {
 public:
  static constexpr const char* kKind = "PDFOptimiserFileList";
  OptimiserFileList(std::vector<std::string> paths, std::map<std::string, int> failures)
      : paths_(std::move(paths)), failures_(std::move(failures)) {}
  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override {
    platform::settings::Array paths;
    for (const std::string& path : paths_) paths.emplace_back(path);
    coder.encodeValue("paths", Value(paths));
    platform::settings::Dictionary failures;
    for (const auto& [path, count] : failures_) failures[path] = Value(count);
    coder.encodeValue("failures", Value(failures));
  }
  const std::vector<std::string>& paths() const { return paths_; }
  const std::map<std::string, int>& failures() const { return failures_; }

 private:
  std::vector<std::string> paths_;
  std::map<std::string, int> failures_;
};

void RegisterListKind() {
  static const bool registered = [] {
    pods::BBArchiveKinds::shared().registerKind(
        OptimiserFileList::kKind, [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr {
          const Value* paths = coder.decodeValue("paths");
          if (!paths || !paths->array()) return nullptr;
          std::vector<std::string> read;
          for (const Value& path : **paths->array())
            if (path.string() && !path.string()->empty()) read.push_back(*path.string());
          std::map<std::string, int> failures;
          if (const Value* counts = coder.decodeValue("failures"); counts && counts->dictionary())
            for (const auto& [path, count] : **counts->dictionary())
              if (count.is_number() && count.AsInteger() > 0 && count.AsInteger() < 100)
                failures[path] = static_cast<int>(count.AsInteger());
          return std::make_shared<OptimiserFileList>(std::move(read), std::move(failures));
        });
    return true;
  }();
  (void)registered;
}

// What identifies the file a run copied: a file put in its place, or the
// same file written since, no longer matches.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const Identity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

// The regular file at the path itself (a link is not followed: nothing).
std::optional<Identity> IdentityOf(const std::string& path, mode_t* mode = nullptr) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (mode) *mode = info.st_mode & 07777;
  return Identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

bool RemoveIfThere(const std::string& path) {
  std::error_code error;
  fs::remove(path, error);
  return !error;
}

// The optimised copy written beside the source, on its file system, then
// renamed over it: the source's entry itself is replaced, whole or not at
// all, keeping its permissions.
bool ReplaceWith(const std::string& source, const std::string& optimised, mode_t mode) {
  const fs::path target(source);
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".folivo-XXXXXX")).string();
  const int made = ::mkstemp(temporary.data());
  if (made < 0) return false;
  ::close(made);
  std::error_code error;
  fs::copy_file(optimised, temporary, fs::copy_options::overwrite_existing, error);
  bool written = !error && ::chmod(temporary.c_str(), mode) == 0;
  if (written) {
    // On disk before it takes the source's name.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    written = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  if (!written || ::rename(temporary.c_str(), source.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

KNPDFOptimiser& KNPDFOptimiser::shared() {
  // Never destroyed: a run may still wait for the main loop at exit.
  static KNPDFOptimiser* optimiser = new KNPDFOptimiser();
  return *optimiser;
}

std::string KNPDFOptimiser::optimisedCopyPath(const std::string& folder, const std::string& source) {
  return (fs::path(folder) / fs::path(source).filename()).string();
}

std::string KNPDFOptimiser::workingCopyPath(const std::string& folder, const std::string& source) {
  fs::path copy = fs::path(optimisedCopyPath(folder, source));
  copy.replace_extension();
  return copy.string() + "_old.pdf";
}

void KNPDFOptimiser::cancel(const std::string& path) {
  if (const auto found = queued_.find(path); found != queued_.end()) found->second->cancelled = true;
}

void KNPDFOptimiser::optimiseFileAtPath(const std::string& path) {
  std::error_code error;
  if (fs::exists(path, error)) {
    cancel(path);
    auto operation = std::make_shared<Operation>();
    operation->path = path;
    queued_[path] = operation;
    ++pending_;
    queue_.Async([this, operation] { run(operation); }, "optimise PDF");
  }
  saveFileList();
}

void KNPDFOptimiser::run(const std::shared_ptr<Operation>& operation) {
  const auto hop = [](const std::function<void()>& task) { platform::dispatch::MainQueue().Sync(task, "optimiser"); };
  const auto done = [&](Outcome outcome) {
    hop([&] { finish(operation, outcome); });
    --pending_;
  };
  std::string folder;
  hop([&] {
    folder = !folder_for_testing_.empty() ? folder_for_testing_
             : KNApp::IsRegistered()      ? KNApp::Get().getOptimisedPDFsDirectory()
                                          : std::string();
  });
  if (operation->cancelled) return done(Outcome::kCancelled);
  // An application without a folder for it optimises nothing (and keeps
  // the list for one that has).
  if (folder.empty()) return done(Outcome::kLeftAlone);
  const std::string& source = operation->path;
  std::error_code error;
  platform::files::PrivateFolder(folder);
  const std::string optimised = optimisedCopyPath(folder, source);
  const std::string working = workingCopyPath(folder, source);
  if (!RemoveIfThere(optimised) || !RemoveIfThere(working)) return done(Outcome::kFailed);

  mode_t mode = 0;
  const std::optional<Identity> copied = IdentityOf(source, &mode);
  // A link or something other than a file is never rewritten in place.
  if (!copied) return done(Outcome::kFailed);
  fs::copy_file(source, working, error);
  if (error || IdentityOf(source) != copied) {
    RemoveIfThere(working);
    return done(error ? Outcome::kFailed : Outcome::kLeftAlone);
  }
  bool cancelled = false;
  hop([&] { cancelled = operation->cancelled; });
  // Refused for an encrypted or signed file, as for one it cannot read.
  const bool rewritten = !cancelled && empdf::optimisePDF(nq::String(working.c_str()), nq::String(optimised.c_str()));
  Outcome outcome = cancelled ? Outcome::kCancelled : Outcome::kFailed;
  hop([&] {
    if (operation->cancelled || !rewritten) return;
    // Replaced only while it is the file copied: a newer edit or a file
    // put in its place since is left alone.
    if (IdentityOf(source) != copied) {
      outcome = Outcome::kLeftAlone;
      return;
    }
    outcome = ReplaceWith(source, optimised, mode) ? Outcome::kReplaced : Outcome::kFailed;
  });
  RemoveIfThere(optimised);
  RemoveIfThere(working);
  done(outcome);
}

void KNPDFOptimiser::finish(const std::shared_ptr<Operation>& operation, Outcome outcome) {
  const auto found = queued_.find(operation->path);
  // A later request for the path owns its entry.
  if (found == queued_.end() || found->second != operation) return;
  switch (outcome) {
    case Outcome::kReplaced:
      queued_.erase(found);
      failures_.erase(operation->path);
      break;
    case Outcome::kFailed:
      if (++failures_[operation->path] >= kMaxFailures) {
        queued_.erase(found);
        failures_.erase(operation->path);
      }
      break;
    case Outcome::kCancelled:
    case Outcome::kLeftAlone:
      return;
  }
  saveFileList();
}

void KNPDFOptimiser::saveFileList() {
  RegisterListKind();
  std::vector<std::string> paths;
  for (const auto& [path, operation] : queued_) paths.push_back(path);
  std::map<std::string, int> failures;
  for (const auto& [path, count] : failures_)
    if (queued_.count(path)) failures[path] = count;
  const std::string archive =
      pods::BBKeyedArchiver::archivedDataWithRootObject(OptimiserFileList(paths, std::move(failures)));
  KNPrefs::shared().set_PDFOptimiserFileList(platform::settings::Bytes(archive.begin(), archive.end()));
}

void KNPDFOptimiser::populateOperationQueueFromPrefs() {
  RegisterListKind();
  const auto data = KNPrefs::shared().get_PDFOptimiserFileList();
  if (!data) return;
  const auto list = std::dynamic_pointer_cast<OptimiserFileList>(
      pods::BBKeyedUnarchiver::unarchiveRootObject(std::string_view(reinterpret_cast<const char*>(data->data()), data->size())));
  if (!list) return;
  for (const auto& [path, count] : list->failures()) failures_[path] = count;
  for (const std::string& path : list->paths()) optimiseFileAtPath(path);
}

void KNPDFOptimiser::fileWasOpenedWithDocLoaderManager(KNDocLoaderManager* manager) {
  if (!manager || !manager->getFile()) return;
  const std::string path(manager->getFile()->getFilePath().view());
  const auto found = queued_.find(path);
  if (found == queued_.end() || found->second->cancelled) return;
  found->second->cancelled = true;
  manager->setOptimisationWasCancelled(true);
}

void KNPDFOptimiser::fileAtPathWasMovedOrRenamedTo(const std::string& old_path, const std::string&) {
  cancel(old_path);
}

void KNPDFOptimiser::fileWasDeletedAtPath(const std::string& path) { cancel(path); }

std::vector<std::string> KNPDFOptimiser::queuedPaths() const {
  std::vector<std::string> paths;
  for (const auto& [path, operation] : queued_) paths.push_back(path);
  return paths;
}

void KNPDFOptimiser::resetForTesting() {
  queued_.clear();
  failures_.clear();
  folder_for_testing_.clear();
}

}  // namespace folivo
