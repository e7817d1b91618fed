/*
 * Names the app's folders, checks paths, lists folders and moves files into Documents. The flat
 * listings share one helper that filters by kind and can wait for a folder that still reads empty.
 * The tree listing walks with a stack of its own; the recursive listing builds on it, and the
 * asynchronous one runs it on a background queue and answers on the main loop. A move picks a free
 * name, renames or copies, then sets the permissions. Background work holds a plain pointer to the
 * object, so the shared instance is never destroyed.
 */
#include "app/files/file_open_utils.h"
#include "app/files/file_open_utils_constants.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string name;
  unsigned char type;  // readdir's d_type: DT_UNKNOWN where the file system gives none
};

// A folder's entries in the file system's order, without "." and "..";
// nothing when it cannot be read.
std::optional<std::vector<Entry>> Entries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<Entry> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({name, entry->d_type});
  }
  ::closedir(dir);
  return entries;
}

// Follows links, so a link to a folder counts; a broken link or an unreadable path answers false.
bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The root already ends in the slash: without the special case its entries would read "//name" and
// fail comparisons with other paths.
std::string Joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Whether the entry is a folder (a link to one counts): from the listing's
// type where it says, else from the file itself.
bool EntryIsDirectory(const std::string& path, unsigned char type) {
  if (type == DT_DIR) return true;
  // Only a link or an unknown type costs a look at the file; any other type already rules a folder
  // out.
  if (type != DT_UNKNOWN && type != DT_LNK) return false;
  return IsDirectory(path);
}

// Both kFiles and kPdfs take whatever is not a folder; kPdfs also asks for the extension.
enum class Kind { kAny, kFiles, kDirectories, kPdfs };

}  // namespace

FileOpenUtils& FileOpenUtils::shared() {
  // Never destroyed: listings on the background queues may still run while
  // the process exits.
  static FileOpenUtils* const utils = new FileOpenUtils();
  return *utils;
}

void FileOpenUtils::installAtStart() {
  // The viewer holds it as long as the process runs.
  static const auto utils = std::shared_ptr<FileOpenUtils>(&shared(), [](FileOpenUtils*) {});
  // The pointer handed over has a deleter that does nothing, because shared() keeps the object for
  // the whole run.
  folivo::FileOpenUtils::install(utils);
  // Removes what earlier work left in the temporary folder, so this has to run before anything
  // puts a file there that is still wanted.
  shared().emptyTemporaryFolder();
}

// ---- Folders

std::string FileOpenUtils::documentsFolder() const { return pods::BBDocumentsDirectoryPath(); }

std::string FileOpenUtils::pathToInboxFolder() const {
  return pods::stringByAppendingPathComponent(pods::BBApplicationSupportDirectoryPath(), "Inbox");
}

std::string FileOpenUtils::pathToLogsFolder() const {
  return pods::stringByAppendingPathComponent(pods::BBApplicationSupportDirectoryPath(), "Logs");
}

// True for direct children only: with Documents at "/d", "/d/a.pdf" passes and "/d/sub/a.pdf" does
// not.
bool FileOpenUtils::pathInDocumentsFolder(const std::string& path) const {
  return pods::stringByDeletingLastPathComponent(pods::stringByStandardizingPath(path)) == documentsFolder();
}

bool FileOpenUtils::isPDFFile(const std::string& path) const {
  std::string extension = pods::pathExtension(path);
  // Lower-cased first, so "A.PDF" counts too. The unsigned parameter matters: tolower is undefined
  // for negative values, which bytes above 127 could become.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension == FileOpenUtilsConstants::pdfExtension;
}

bool FileOpenUtils::pathExists(const std::string& path) const { return pods::itemExistsAtPath(path); }

bool FileOpenUtils::pathIsDirectory(const std::string& path) const { return IsDirectory(path); }

bool FileOpenUtils::pathIsReserved(const std::string& path) const { return path == pathToInboxFolder(); }

// Hidden means a dot name below the root. With root "/h/.x", the path "/h/.x/a" is visible, as the
// root's own parts are dropped first, while "/h/.x/.b" is not. With an empty root every part of
// the path counts.
bool FileOpenUtils::pathIsVisible(const std::string& path, const std::string& root) const {
  if (pathIsReserved(path)) return false;
  std::vector<std::string> components = pods::pathComponents(pods::stringByStandardizingPath(path));
  const std::vector<std::string> above = pods::pathComponents(pods::stringByStandardizingPath(root));
  if (!root.empty() && pods::pathStartsWithPath(path, root))
    components.erase(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(above.size()));
  return std::none_of(components.begin(), components.end(),
                      [](const std::string& c) { return c != "/" && !c.empty() && c[0] == '.'; });
}

// The length is in bytes, so a name with accented letters in UTF-8 reaches the limit with fewer
// characters.
bool FileOpenUtils::filenameHasValidCharacters(const std::string& name) const {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.size() <= kMaxNameLength;
}

// Two limits apply, both in bytes: one on the whole path and one on each of its parts.
bool FileOpenUtils::pathIsValidLength(const std::string& path) const {
  if (path.size() > kMaxPathLength) return false;
  for (const std::string& c : pods::pathComponents(path))
    if (c.size() > kMaxNameLength) return false;
  return true;
}

std::optional<platform::settings::Date> FileOpenUtils::fileModifiedDateForPath(const std::string& path) const {
  struct stat info {};
  if (::stat(pods::stringByStandardizingPath(path).c_str(), &info) != 0) return std::nullopt;
  // Nanoseconds become the fraction: 12 s and 500,000,000 ns give 12.5.
  return platform::settings::Date{static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9};
}

// ---- Listing

namespace {

// The visible entries of the folder of that kind that pass the test (see
// visibleItemsInPath).
std::vector<std::string> VisibleItems(const FileOpenUtils& utils, const std::string& folder, Kind kind,
                                      const FileOpenUtils::Test& test, bool multiple_attempt) {
  const std::string base = pods::stringByStandardizingPath(folder);
  // With multiple_attempt set, a folder that stays empty or unreadable is read three times with a
  // pause after each, so the caller is held up for about 300 ms. A folder that has entries answers
  // at once, even if the filters leave none of them.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // Asked on each attempt, so a folder that vanishes in between ends the wait.
    if (!utils.pathExists(base)) return {};
    const std::optional<std::vector<Entry>> entries = Entries(base);
    if (entries && !entries->empty()) {
      std::vector<std::string> items;
      const std::string inbox = utils.pathToInboxFolder();
      for (const Entry& entry : *entries) {
        // Only the entry's own name counts: the folder listed may itself
        // lie in a dot folder.
        if (entry.name[0] == '.') continue;
        std::string path = Joined(base, entry.name);
        if (path == inbox) continue;
        // The type is worked out only when the kind matters, which spares a plain listing the
        // look-ups.
        if (kind != Kind::kAny) {
          const bool directory = EntryIsDirectory(path, entry.type);
          if (directory != (kind == Kind::kDirectories)) continue;
          if (kind == Kind::kPdfs && !utils.isPDFFile(path)) continue;
        }
        // The caller's test comes last and sees only paths that passed the other filters; an empty
        // one accepts them all.
        if (!test || test(path)) items.push_back(std::move(path));
      }
      return items;
    }
    if (!multiple_attempt) return {};
    // A folder being filled (a copy in flight) may read empty a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

}  // namespace

// The one listing where the caller chooses whether an empty folder is waited for; the shorthands
// below do wait.
std::vector<std::string> FileOpenUtils::visibleItemsInPath(const std::string& folder, const Test& test,
                                                           bool multiple_attempt) const {
  return VisibleItems(*this, folder, Kind::kAny, test, multiple_attempt);
}

std::vector<std::string> FileOpenUtils::itemsInPath(const std::string& folder) const {
  return VisibleItems(*this, folder, Kind::kAny, nullptr, true);
}

std::vector<std::string> FileOpenUtils::filesInPath(const std::string& folder) const {
  return VisibleItems(*this, folder, Kind::kFiles, nullptr, true);
}

std::vector<std::string> FileOpenUtils::directoriesInPath(const std::string& folder) const {
  return VisibleItems(*this, folder, Kind::kDirectories, nullptr, true);
}

std::vector<std::string> FileOpenUtils::pdfsInPath(const std::string& folder) const {
  return VisibleItems(*this, folder, Kind::kPdfs, nullptr, true);
}

std::vector<std::pair<std::string, unsigned>> FileOpenUtils::subdirectoriesInPath(const std::string& folder,
                                                                                  unsigned level) const {
  // The first entry is the folder itself at the given level. For "/d" holding a (with x inside)
  // and b, in that listing order and from level 0, the result is /d 0, /d/a 1, /d/a/x 2, /d/b 1.
  std::vector<std::pair<std::string, unsigned>> result;
  const std::string inbox = pathToInboxFolder();
  struct Pending {
    std::string path;
    unsigned depth;
  };
  // Pre-order with an explicit stack: a deep tree cannot exhaust the
  // thread's stack, and links are never followed, so a loop of links
  // is never walked.
  std::vector<Pending> stack = {{pods::stringByStandardizingPath(folder), 0}};
  // The cap bounds the result, so a very large tree comes back cut short without an error.
  while (!stack.empty() && result.size() < kMaxTreeFolders) {
    Pending next = std::move(stack.back());
    stack.pop_back();
    result.emplace_back(next.path, level + next.depth);
    // A folder at the greatest depth is still listed but not opened, so nothing below it appears.
    if (next.depth >= kMaxTreeDepth) continue;
    // The root may itself be a link (a Documents folder kept on another
    // disk): only the links below it are never followed.
    const int fd = ::open(next.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (next.depth ? O_NOFOLLOW : 0));
    // A folder that cannot be opened keeps its place in the result and merely has no children.
    if (fd < 0) continue;
    // On success the stream owns the descriptor and closedir closes it, so it is closed by hand
    // only when this call fails.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      continue;
    }
    std::vector<std::string> children;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.empty() || name[0] == '.') continue;
      // Links are no folders here; the listing's type spares a look-up.
      if (entry->d_type != DT_DIR) {
        struct stat info {};
        // A known type other than a folder is skipped at once; an unknown one is looked up
        // relative to the open folder, without following a link.
        if (entry->d_type != DT_UNKNOWN ||
            ::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
          continue;
      }
      const std::string path = Joined(next.path, name);
      // Leaving the Inbox off the stack also leaves out everything below it.
      if (path != inbox) children.push_back(path);
    }
    ::closedir(dir);
    // Pushed in reverse, so the stack gives the children back in the order they were listed.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({std::move(*it), next.depth + 1});
  }
  return result;
}

void FileOpenUtils::subdirectoriesInPathAsync(const std::string& folder,
                                              std::function<void(std::vector<std::pair<std::string, unsigned>>)> done) const {
  // The work captures this without owning it, so the object must outlive the queued work, as the
  // shared instance does.
  platform::dispatch::DispatchQueue::Global().Async(
      [this, folder, done = std::move(done)]() mutable {
        auto tree = subdirectoriesInPath(folder);
        // The callback is moved along and runs on the main loop, so it may touch what belongs
        // there.
        platform::dispatch::MainLoop::Main().Post(
            [tree = std::move(tree), done = std::move(done)]() mutable { done(std::move(tree)); }, "folder tree");
      },
      "folder tree");
}

std::vector<std::vector<std::string>> FileOpenUtils::recursiveFilesInPath(const std::string& folder) const {
  std::vector<std::vector<std::string>> result;
  // One list per folder, in the tree's order, with an empty list for a folder without files. Each
  // folder with no entries at all adds the wait described at the listing helper.
  for (const auto& [path, level] : subdirectoriesInPath(folder)) result.push_back(filesInPath(path));
  return result;
}

// ---- Free names and moving in

std::optional<std::string> FileOpenUtils::availablePathInDirectory(const std::string& folder,
                                                                   const std::string& name) const {
  if (folder.empty()) return std::nullopt;
  return pods::uniquePathInDirectoryPath(folder, name);
}

std::optional<std::string> FileOpenUtils::availablePathInDocumentsForFileNamed(const std::string& name) const {
  return availablePathInDirectory(documentsFolder(), name);
}

// Answers the new path, or the path it was given when the move failed, so a caller can tell the
// two by comparing.
std::string FileOpenUtils::moveFileToDocuments(const std::string& path) const {
  const std::string name = pods::normalizedFilename(pods::lastPathComponent(path));
  const std::optional<std::string> destination = availablePathInDocumentsForFileNamed(name);
  if (!destination) {
    pods::BBBreadcrumbLog::shared().logAsync(false, true, "-[FileOpenUtils moveFileToDocuments:] invalid dstURL");
    return path;
  }
  std::error_code error;
  fs::rename(path, *destination, error);
  // A rename cannot cross file systems; this is the one failure with another way out.
  if (error == std::errc::cross_device_link) {
    // Another file system: copied, then the original removed.
    error.clear();
    fs::copy_file(path, *destination, fs::copy_options::none, error);
    // A second error code for the clean-up, so that the copy's own error survives for the log
    // below.
    std::error_code ignored;
    if (error)
      fs::remove(*destination, ignored);  // no half copy left behind
    else
      fs::remove(path, error);
  }
  if (error) {
    pods::BBBreadcrumbLog::shared().logAsync(false, true,
                                             "-[FileOpenUtils moveFileToDocuments:] error:" + error.message());
    return path;
  }
  // A rename keeps the file's old mode, so the permissions are set once it is in place.
  forceAppropriatePermissions(*destination);
  return *destination;
}

void FileOpenUtils::forceAppropriatePermissions(const std::string& path) const {
  // The immutable flag first (where the file system has one): it would refuse the mode too.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  // A file that cannot be opened skips the flag step but still has its mode set below.
  if (fd >= 0) {
    int flags = 0;
    // File systems without such flags fail the first call, and the step is passed over.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
      // Clears this one bit and writes the others back as they were read.
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
  }
  ::chmod(path.c_str(), 0644);
}

std::string FileOpenUtils::stringForFileSize(std::uint64_t bytes) { return platform::files::FormatSize(bytes); }

}  // namespace app
