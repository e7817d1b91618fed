/*
 * Moves, copies, compares and deletes local files and folders, and keeps the attribute store's
 * values in step with the items' paths. The public moves take the store's key first, run an
 * internal step that knows nothing of the store, and carry the values over only on success. A
 * rename that answers EXDEV turns into a copy, a comparison and a removal. Steps that answer an
 * int pass the first errno up unchanged.
 */
#include "app/files/kn_local_file_operations.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "app/files/attribute_store.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {

namespace {

namespace fs = std::filesystem;

int SystemRename(const char* from, const char* to) { return ::rename(from, to) == 0 ? 0 : errno; }

int SystemRenameNoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS can mean that the flag or the call is not supported, so only they lead to
  // the fallback. Others, such as EEXIST or EXDEV, are real answers that the callers act on.
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // A file system without the flag: a file through a hard link (which
  // fails on an existing target), a folder after a check.
  struct stat info {};
  if (::lstat(from, &info) != 0) return errno;
  if (::lstat(to, &info) == 0) return EEXIST;
  if (!S_ISDIR(info.st_mode) && ::link(from, to) == 0) return ::unlink(from) == 0 ? 0 : errno;
  return ::rename(from, to) == 0 ? 0 : errno;
}

// Null stands for the system's own call. Atomic, so that the calls can be swapped while another
// thread is moving files.
std::atomic<int (*)(const char*, const char*)> rename_call{nullptr};
std::atomic<int (*)(const char*, const char*)> no_replace_call{nullptr};

int Rename(const std::string& from, const std::string& to) {
  auto call = rename_call.load();
  return (call ? call : &SystemRename)(from.c_str(), to.c_str());
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  auto call = no_replace_call.load();
  return (call ? call : &SystemRenameNoReplace)(from.c_str(), to.c_str());
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A hidden free name beside the target, for what is on its way.
std::string HiddenBeside(const std::string& target, const char* suffix) {
  const std::string folder = pods::stringByDeletingLastPathComponent(target);
  // For the target /d/a.pdf and the suffix ".moving" the name is ".a.pdf.moving" in /d. Being in
  // the target's own folder, the item can then be put in place by a plain rename.
  const std::string name = "." + pods::lastPathComponent(target) + suffix;
  return pods::uniquePathInDirectoryPath(folder, name).value_or(folder + "/" + name);
}

// Best effort: an attribute that can't be read or written is passed over, and the copy still
// counts as good.
void CopyUserAttributes(const std::string& from, const std::string& to) {
  const ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(size));
  // When the list has grown since its size was asked, this fails with -1 and the loop below
  // doesn't run.
  const ssize_t got = ::llistxattr(from.c_str(), names.data(), names.size());
  for (ssize_t at = 0; at < got;) {
    const char* name = names.data() + at;
    // The names lie one after another, each ended by a zero byte: after "user.a" at 0 the next one
    // starts at 7.
    at += static_cast<ssize_t>(std::strlen(name)) + 1;
    if (std::strncmp(name, "user.", 5) != 0) continue;
    const ssize_t length = ::lgetxattr(from.c_str(), name, nullptr, 0);
    if (length < 0 || length > 65536) continue;
    // The spare byte keeps the buffer's size above 0 for an empty value, since a size of 0 would
    // only ask for the length.
    std::vector<char> value(static_cast<std::size_t>(length) + 1);
    const ssize_t read = ::lgetxattr(from.c_str(), name, value.data(), value.size());
    if (read >= 0) ::lsetxattr(to.c_str(), name, value.data(), static_cast<std::size_t>(read), 0);
  }
}

// Recursive, and stops at the first failure with the part copied so far left in place: the callers
// remove it.
int CopyTree(const std::string& from, const std::string& to) {
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0) return errno;
  std::error_code error;
  if (S_ISLNK(info.st_mode)) {
    // The link itself is copied, not what it points to, so the walk can't leave the tree through a
    // link.
    fs::copy_symlink(from, to, error);
    return error.value();
  }
  if (S_ISDIR(info.st_mode)) {
    // Fails on an existing folder, so a copy is never merged into one.
    if (::mkdir(to.c_str(), info.st_mode & 07777) != 0) return errno;
    CopyUserAttributes(from, to);
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (const int failed = CopyTree(from + "/" + name, to + "/" + name)) return failed;
    }
    return error.value();
  }
  // Sockets, pipes and devices have no contents to copy. One of them fails the whole copy, and a
  // move then leaves the original alone.
  if (!S_ISREG(info.st_mode)) return ENOTSUP;
  fs::copy_file(from, to, fs::copy_options::none, error);
  if (error) return error.value();
  CopyUserAttributes(from, to);
  return 0;
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  char ba[65536], bb[65536];
  while (true) {
    fa.read(ba, sizeof ba);
    fb.read(bb, sizeof bb);
    if (fa.gcount() != fb.gcount()) return false;
    if (std::memcmp(ba, bb, static_cast<std::size_t>(fa.gcount())) != 0) return false;
    // A short read sets the fail state, so the loop ends there. Two equal files of exactly 65,536
    // bytes pass the first round in full, then both read 0 bytes and fail together, which counts
    // as equal.
    if (!fa || !fb) return !fa && !fb;
  }
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.insert(it->path().filename().string());
  return names;
}

// Copies to a hidden name beside the target, checks the copy, puts it in
// place, then removes the original: at every step one whole item exists.
int MoveAcrossFileSystems(const std::string& from, const std::string& to, bool replace) {
  const std::string partial = HiddenBeside(to, ".moving");
  std::error_code ignored;
  int failed = CopyTree(from, partial);
  // The comparison must come before the original is removed below; a copy that differs is reported
  // as EIO.
  if (!failed && !KNLocalFileOperations::sameContents(from, partial)) failed = EIO;
  // The target's name is taken only now, by a rename, so a half copy never shows under it.
  if (!failed) failed = replace ? Rename(partial, to) : RenameNoReplace(partial, to);
  if (failed) {
    fs::remove_all(partial, ignored);  // only the half copy of ours
    return failed;
  }
  fs::remove_all(from, ignored);
  return 0;
}

// The move itself, the store's values left where they are.
int MoveReplacing(const std::string& from, const std::string& to) {
  if (!pods::itemExistsAtPath(from)) return ENOENT;
  // Must come before the steps below: a folder moved onto itself would be set aside, and then
  // nothing would be left to move.
  if (from == to) return 0;
  if (!pods::itemExistsAtPath(to)) {
    const int failed = RenameNoReplace(from, to);
    return failed == EXDEV ? MoveAcrossFileSystems(from, to, false) : failed;
  }
  if (!IsDirectory(from) && !IsDirectory(to)) {
    // One file over another: one rename, the old one gone only if it succeeds.
    const int failed = Rename(from, to);
    return failed == EXDEV ? MoveAcrossFileSystems(from, to, true) : failed;
  }
  // A folder is involved, and rename(2) puts neither a file over a folder nor a folder over a file
  // or a filled folder. So the old item steps aside first.
  const std::string aside = HiddenBeside(to, ".replaced");
  // A failure here has changed nothing yet, so there is nothing to put back.
  if (const int failed = RenameNoReplace(to, aside)) return failed;
  int failed = RenameNoReplace(from, to);
  if (failed == EXDEV) failed = MoveAcrossFileSystems(from, to, false);
  if (failed) {
    RenameNoReplace(aside, to);  // should that fail too, the item is still whole aside
    return failed;
  }
  // Where no trash takes it, the replaced item stays aside, hidden: never unlinked.
  KNLocalFileOperations::trashItem(aside);
  return 0;
}

}  // namespace

// The two entries are exchanged one after the other, not as a pair. Passing the answer back in
// restores the earlier calls.
KNFileSystemCalls SetFileSystemCalls(const KNFileSystemCalls& calls) {
  KNFileSystemCalls previous;
  previous.rename = rename_call.exchange(calls.rename);
  previous.renameNoReplace = no_replace_call.exchange(calls.renameNoReplace);
  return previous;
}

int KNLocalFileOperations::renameNoReplace(const std::string& from, const std::string& to) {
  const std::string key = KNAttributeStore::keyForPath(from);  // while the item is there
  const int failed = RenameNoReplace(from, to);
  // The new key is taken after the move, when the item is at its new path. After a failure the
  // values stay under the old key.
  if (!failed) KNAttributeStore::shared().moveValuesForKey(key, KNAttributeStore::keyForPath(to));
  return failed;
}

int KNLocalFileOperations::moveReplacing(const std::string& from, const std::string& to) {
  const std::string key = KNAttributeStore::keyForPath(from);  // while the item is there
  const int failed = MoveReplacing(from, to);
  if (!failed) KNAttributeStore::shared().moveValuesForKey(key, KNAttributeStore::keyForPath(to));
  return failed;
}

int KNLocalFileOperations::copyItem(const std::string& from, const std::string& to) {
  if (pods::itemExistsAtPath(to)) return EEXIST;
  int failed = CopyTree(from, to);
  if (!failed && !sameContents(from, to)) failed = EIO;
  // EEXIST means that an item appeared at the target after the check above. It is not this copy's,
  // so it must not be removed.
  if (failed && failed != EEXIST) {
    std::error_code ignored;
    fs::remove_all(to, ignored);  // the half copy just made
  }
  return failed;
}

bool KNLocalFileOperations::sameContents(const std::string& a, const std::string& b) {
  struct stat ia {}, ib {};
  if (::lstat(a.c_str(), &ia) != 0 || ::lstat(b.c_str(), &ib) != 0) return false;
  // Nothing is followed here: a link equals only another link with the same target text, never the
  // file it points to.
  if ((ia.st_mode & S_IFMT) != (ib.st_mode & S_IFMT)) return false;
  if (S_ISLNK(ia.st_mode)) {
    std::error_code ea, eb;
    return fs::read_symlink(a, ea) == fs::read_symlink(b, eb) && !ea && !eb;
  }
  // The sizes are compared first, which spares reading files that can't be equal.
  if (S_ISREG(ia.st_mode)) return ia.st_size == ib.st_size && SameBytes(a, b);
  if (!S_ISDIR(ia.st_mode)) return false;
  // Folders list their entries in no fixed order, so the names are compared as sets. Once these
  // are equal, walking the names of one side covers both.
  const std::set<std::string> names = Names(a);
  if (names != Names(b)) return false;
  for (const std::string& name : names)
    if (!sameContents(a + "/" + name, b + "/" + name)) return false;
  return true;
}

platform::files::TrashResult KNLocalFileOperations::trashItem(const std::string& path) {
  // Taken before the move, while the path still names the item.
  const std::string key = KNAttributeStore::keyForPath(path);
  platform::files::TrashResult trashed = platform::files::MoveToTrash(path);
  // The trash keeps the file's own attributes, not the store's.
  if (trashed.trashed) KNAttributeStore::shared().removeValuesForKey(key);
  return trashed;
}

int KNLocalFileOperations::removeItem(const std::string& path) {
  const std::string key = KNAttributeStore::keyForPath(path);
  std::error_code error;
  // Links are removed, never followed.
  std::filesystem::remove_all(path, error);
  // After a failure the values are kept, though part of a folder may be gone already. A path that
  // doesn't exist is no error to remove_all, so the answer is then 0.
  if (error) return error.value();
  KNAttributeStore::shared().removeValuesForKey(key);
  return 0;
}

}  // namespace app
