/*
 * Answers for locations in two ways: presence and transfers use system calls for a URI that
 * localPath can turn into a path, and GIO for the rest. Metadata asks GIO first and falls back on
 * stat, while a watch needs both a local path and GIO. GIO's functions are looked up at run time,
 * so Gio() is asked before they are used and may answer null. A transfer writes a temporary file
 * or a GIO stream and puts it in place only once it is whole, so a failure on the way leaves the
 * old content.
 */
#include "app/storage/kn_gio_file_locations.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files/files.h"
#include "platform/shared_library.h"

namespace app {

namespace {

constexpr const char kPOSIXErrorDomain[] = "NSPOSIXErrorDomain";
constexpr const char kGioErrorDomain[] = "GIOErrorEnum";

// FOLIVO_BIND uses one word for the field and the symbol, so the two names must match. A function
// added here has to be bound in BindGioFiles too, or its pointer stays null.
struct GioFilesLibrary {
  decltype(&::g_file_new_for_uri) g_file_new_for_uri = nullptr;
  decltype(&::g_file_query_info) g_file_query_info = nullptr;
  decltype(&::g_file_info_has_attribute) g_file_info_has_attribute = nullptr;
  decltype(&::g_file_info_get_attribute_uint64) g_file_info_get_attribute_uint64 = nullptr;
  decltype(&::g_file_info_get_attribute_byte_string) g_file_info_get_attribute_byte_string = nullptr;
  decltype(&::g_file_read) g_file_read = nullptr;
  decltype(&::g_input_stream_read) g_input_stream_read = nullptr;
  decltype(&::g_file_replace) g_file_replace = nullptr;
  decltype(&::g_output_stream_write_all) g_output_stream_write_all = nullptr;
  decltype(&::g_output_stream_close) g_output_stream_close = nullptr;
  decltype(&::g_cancellable_new) g_cancellable_new = nullptr;
  decltype(&::g_cancellable_cancel) g_cancellable_cancel = nullptr;
  decltype(&::g_file_monitor_file) g_file_monitor_file = nullptr;
  decltype(&::g_file_monitor_cancel) g_file_monitor_cancel = nullptr;
  decltype(&::g_signal_connect_data) g_signal_connect_data = nullptr;
  decltype(&::g_file_get_uri) g_file_get_uri = nullptr;
  decltype(&::g_file_equal) g_file_equal = nullptr;
  // Spelled out because GLib may also define g_object_ref as a macro; the call below puts the name
  // in parentheses to keep such a macro from expanding.
  gpointer (*g_object_ref)(gpointer) = nullptr;
  decltype(&::g_object_unref) g_object_unref = nullptr;
  decltype(&::g_error_free) g_error_free = nullptr;
  decltype(&::g_io_error_quark) g_io_error_quark = nullptr;
  decltype(&::g_free) g_free = nullptr;
};

// bind stands before "&& complete", so the remaining functions are still tried after one is
// missing, and a single miss makes the whole table incomplete.
#define FOLIVO_BIND(name) complete = library.bind(table.name, #name, error) && complete
bool BindGioFiles(const platform::SharedLibrary& library, GioFilesLibrary& table, std::string& error) {
  bool complete = true;
  FOLIVO_BIND(g_file_new_for_uri);
  FOLIVO_BIND(g_file_query_info);
  FOLIVO_BIND(g_file_info_has_attribute);
  FOLIVO_BIND(g_file_info_get_attribute_uint64);
  FOLIVO_BIND(g_file_info_get_attribute_byte_string);
  FOLIVO_BIND(g_file_read);
  FOLIVO_BIND(g_input_stream_read);
  FOLIVO_BIND(g_file_replace);
  FOLIVO_BIND(g_output_stream_write_all);
  FOLIVO_BIND(g_output_stream_close);
  FOLIVO_BIND(g_cancellable_new);
  FOLIVO_BIND(g_cancellable_cancel);
  FOLIVO_BIND(g_file_monitor_file);
  FOLIVO_BIND(g_file_monitor_cancel);
  FOLIVO_BIND(g_signal_connect_data);
  FOLIVO_BIND(g_file_get_uri);
  FOLIVO_BIND(g_file_equal);
  FOLIVO_BIND(g_object_ref);
  FOLIVO_BIND(g_object_unref);
  FOLIVO_BIND(g_error_free);
  FOLIVO_BIND(g_io_error_quark);
  FOLIVO_BIND(g_free);
  return complete;
}
#undef FOLIVO_BIND

// The table holder is made at the first call and never freed, so the pointers kept by watches and
// deleters stay valid. Callers check for null and have their own answer for it.
const GioFilesLibrary* Gio() {
  static auto* table = new platform::LibraryTable<GioFilesLibrary>("libgio-2.0.so.0", &BindGioFiles);
  return table->get();
}

platform::Error PosixError(int code) { return platform::Error(kPOSIXErrorDomain, code); }
platform::Error UnreachableError() { return platform::Error(kGioErrorDomain, G_IO_ERROR_NOT_SUPPORTED); }

// Takes the GError, answers it as ours.
platform::Error TakeError(const GioFilesLibrary& gio, GError* error) {
  if (!error) return platform::Error(kGioErrorDomain, G_IO_ERROR_FAILED);
  // A code is kept only when it comes from GIO's own domain. In another domain the same number
  // means something else, so it becomes G_IO_ERROR_FAILED under "GError".
  const bool io = error->domain == gio.g_io_error_quark();
  platform::Error ours(io ? kGioErrorDomain : "GError", io ? error->code : G_IO_ERROR_FAILED);
  gio.g_error_free(error);
  return ours;
}

// Owns a descriptor and closes it at the end of the scope, which also releases a flock taken on
// it. It cannot be copied, as two owners would close the same number twice.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

struct Unref {
  const GioFilesLibrary* gio;
  void operator()(void* object) const {
    if (object) gio->g_object_unref(object);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref>;

// write may take fewer bytes than asked, so the loop goes on from there: if 4 of 10 bytes are
// taken, data moves by 4 and size becomes 6. After false, some of the bytes may already be in the
// file.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "/d/a" gives "/d" and "a" gives "."; "/a" has its own case, as a cut at 0 would leave an empty
  // string.
  return slash == 0 ? "/" : slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string Name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary file beside path, its descriptor open for writing.
int TemporaryBeside(const std::string& path, std::string* temporary) {
  // Staying in the same folder keeps the later rename within one file system, where it is atomic.
  // The name is cut to 200 bytes to leave room for the dot and the 7-byte suffix: 208 at most,
  // under Linux's usual limit of 255.
  std::string pattern = Folder(path) + "/." + Name(path).substr(0, 200) + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd >= 0) *temporary = buffer.data();
  return fd;
}

// The user attributes of an open file, copied to another.
void CopyUserAttributes(int from, int to) {
  // Linux allows at most 64 KiB for a name list and for one value, so these buffers are large
  // enough for both.
  std::vector<char> names(64 * 1024);
  const ssize_t length = ::flistxattr(from, names.data(), names.size());
  if (length <= 0) return;
  std::vector<char> value(64 * 1024);
  // The list holds names that each end in a NUL, so a step is the length plus one: "user.a" moves
  // on by 7. An attribute that cannot be read or set is passed over without failing the copy.
  for (ssize_t at = 0; at < length;) {
    const char* name = names.data() + at;
    at += static_cast<ssize_t>(std::strlen(name)) + 1;
    if (std::strncmp(name, "user.", 5) != 0) continue;
    const ssize_t size = ::fgetxattr(from, name, value.data(), value.size());
    if (size >= 0) ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0);
  }
}

// Writes the local file src (open) to a new file beside dest and gives it
// dest's name, the user attributes of old (open, or -1) and mode (0:
// old's). A durable write reaches the disk before it takes the name (the
// user's file); a private copy need not.
KNTransferResult ReplaceLocal(int src, int old, const std::string& dest, mode_t mode = 0, bool durable = true) {
  std::string temporary;
  Fd out(TemporaryBeside(dest, &temporary));
  // Nothing is there to unlink yet. The failure is laid to the location because dest's folder
  // refused the file; copyIn turns that into a local failure.
  if (out.fd < 0) return KNTransferResult::location(PosixError(errno));
  auto fail = [&](KNTransferResult result) {
    ::unlink(temporary.c_str());
    return result;
  };
  std::vector<char> buffer(KNGioFileLocations::kChunk);
  for (;;) {
    const ssize_t got = ::read(src, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(KNTransferResult::local(PosixError(errno)));
    if (got == 0) break;
    if (!WriteAll(out.fd, buffer.data(), static_cast<std::size_t>(got)))
      return fail(KNTransferResult::write(PosixError(errno ? errno : EIO)));
  }
  struct stat old_stat {};
  // A given mode wins over old's, and 07777 drops the file type bits. This is done before the
  // rename, so dest does not appear with the temporary file's own permissions.
  if (old >= 0 && ::fstat(old, &old_stat) == 0) {
    ::fchmod(out.fd, mode ? mode : old_stat.st_mode & 07777);
    CopyUserAttributes(old, out.fd);
  } else {
    ::fchmod(out.fd, 0644 & ~[] {
      const mode_t mask = ::umask(022);
      ::umask(mask);
      return mask;
    }());
  }
  // The bytes must be on the disk before the rename, or a crash could leave dest's name on
  // incomplete content.
  if (durable && ::fsync(out.fd) != 0) return fail(KNTransferResult::write(PosixError(errno)));
  if (::rename(temporary.c_str(), dest.c_str()) != 0) return fail(KNTransferResult::write(PosixError(errno)));
  if (durable) {
    // The new name is recorded in the folder, which needs its own fsync. A failure is not
    // reported, since dest already has the new content by then.
    Fd folder(::open(Folder(dest).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd >= 0) ::fsync(folder.fd);
  }
  return KNTransferResult::success();
}

// A regular file opened for reading; -1 (errno set) for anything else. A
// FIFO or a device never blocks the open.
int OpenRegular(const std::string& path) {
  // With O_NONBLOCK a FIFO without a writer opens at once instead of waiting; the flag is cleared
  // below once the file has proved regular. O_NOCTTY keeps a terminal from becoming the
  // controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    // Chosen before the close and stored after it, because close may change errno, which callers
    // read. A folder gives EISDIR, other kinds EINVAL.
    const int why = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = why;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// What the signal handler works with. It belongs to the signal's closure, not to GioWatch, and
// holds its own reference to watched.
struct WatchState {
  const GioFilesLibrary* gio;
  std::function<void(const KNLocationEvent&)> report;
  GFile* watched = nullptr;
};

class GioWatch final : public KNLocationWatch {
 public:
  GioWatch(const GioFilesLibrary* gio, GFileMonitor* monitor) : gio_(gio), monitor_(monitor) {}
  ~GioWatch() override {
    // The cancel stops the monitor even if something else still holds a reference to it, which the
    // unref alone would not. The WatchState is left to FreeWatchState.
    gio_->g_file_monitor_cancel(monitor_);
    gio_->g_object_unref(monitor_);
  }

 private:
  const GioFilesLibrary* gio_;
  GFileMonitor* monitor_;
};

std::string UriOf(const GioFilesLibrary& gio, GFile* file) {
  char* uri = gio.g_file_get_uri(file);
  std::string text = uri ? uri : "";
  gio.g_free(uri);
  return text;
}

// Turns one GIO event into at most one report. GIO delivers it in the main context that was the
// thread's default when the monitor was made, so nothing arrives unless that context is run.
void OnMonitorChanged(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer data) {
  auto* state = static_cast<WatchState*>(data);
  const GioFilesLibrary& gio = *state->gio;
  const bool ours = state->watched && file && gio.g_file_equal(file, state->watched);
  KNLocationEvent reported;
  switch (event) {
    case G_FILE_MONITOR_EVENT_RENAMED:
      // Our file renamed within its folder is a move; another renamed onto
      // our name (a replace by its temporary file) is a change.
      if (ours && other) {
        reported.kind = KNLocationEvent::Kind::kMoved;
        reported.newURI = UriOf(gio, other);
        if (state->watched) gio.g_object_unref(state->watched);
        // GIO lends other only for the length of the call, so a reference is taken before it is
        // kept.
        state->watched = static_cast<GFile*>((gio.g_object_ref)(other));
      } else {
        reported.kind = KNLocationEvent::Kind::kChanged;
      }
      break;
    case G_FILE_MONITOR_EVENT_DELETED:
    // A move out of the folder is reported as a deletion, with newURI left empty.
    case G_FILE_MONITOR_EVENT_MOVED_OUT:
      reported.kind = KNLocationEvent::Kind::kDeleted;
      break;
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
      reported.kind = KNLocationEvent::Kind::kChanged;
      break;
    // Plain CHANGED events, which may come many times during one write, and attribute changes end
    // here; the done hint stands for a set of changes.
    default:
      return;
  }
  if (state->report) state->report(reported);
}

// GLib runs this when it drops the signal's closure, at the latest when the monitor is finalized.
// The reference released is that of the name watched last, not necessarily the first.
void FreeWatchState(gpointer data, GClosure*) {
  auto* state = static_cast<WatchState*>(data);
  if (state->watched) state->gio->g_object_unref(state->watched);
  delete state;
}

}  // namespace

#ifdef FOLIVO_LINKED_AT_START
// Makes the library needed at start (see folivo_runtime_library).
extern const void* const kGioFilesLinkedAtStart;
// The extern declaration gives the constant external linkage, which a const at namespace scope
// lacks by default, and gnu::used keeps it though nothing here reads it. Taking the function's
// address makes the binary refer to the library.
[[gnu::used]] const void* const kGioFilesLinkedAtStart = reinterpret_cast<const void*>(&::g_file_new_for_uri);
#endif

std::optional<std::string> KNGioFileLocations::localPath(const std::string& uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.compare(0, kScheme.size(), kScheme) != 0) return std::nullopt;
  std::string rest = uri.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string path = KNURIPath(uri);
  // An escaped "%00" decodes to a NUL, where a system call would end the path and so reach a
  // different file.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::optional<KNLocationMetadata> KNGioFileLocations::metadata(const std::string& uri,
                                                               std::optional<platform::Error>* error) {
  const GioFilesLibrary* gio = Gio();
  // Without GIO a local file is still answered through stat, with no thumbnail; a URI without a
  // local path is an error.
  if (!gio) {
    const std::optional<std::string> path = localPath(uri);
    struct stat status {};
    if (!path || ::stat(path->c_str(), &status) != 0) {
      if (error) *error = path ? PosixError(errno) : UnreachableError();
      return std::nullopt;
    }
    KNLocationMetadata answer;
    answer.size = static_cast<std::uint64_t>(status.st_size);
    answer.modified = platform::settings::Date{static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec / 1e9};
    return answer;
  }
  GPtr<GFile> file(gio->g_file_new_for_uri(uri.c_str()), Unref{gio});
  GError* failure = nullptr;
  GPtr<GFileInfo> info(gio->g_file_query_info(file.get(), "standard::size,time::modified,time::modified-usec,thumbnail::path",
                                              G_FILE_QUERY_INFO_NONE, nullptr, &failure),
                       Unref{gio});
  if (!info) {
    // The GError is freed either way: by TakeError when the caller wants the error, here when not.
    if (error) *error = TakeError(*gio, failure);
    else if (failure) gio->g_error_free(failure);
    return std::nullopt;
  }
  KNLocationMetadata answer;
  if (gio->g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE))
    answer.size = gio->g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE);
  if (gio->g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED)) {
    double seconds = static_cast<double>(gio->g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED));
    // The microseconds are a 32-bit attribute, which the 64-bit getter does not read.
    answer.modified = platform::settings::Date{seconds};
  }
  if (gio->g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_THUMBNAIL_PATH)) {
    const char* thumbnail = gio->g_file_info_get_attribute_byte_string(info.get(), G_FILE_ATTRIBUTE_THUMBNAIL_PATH);
    if (thumbnail && *thumbnail) answer.thumbnailPath = thumbnail;
  }
  return answer;
}

KNFileLocations::Presence KNGioFileLocations::presence(const std::string& uri) {
  if (const std::optional<std::string> path = localPath(uri)) {
    struct stat status {};
    if (::stat(path->c_str(), &status) == 0) return Presence::kPresent;
    // Only "no such file" is an answer; a folder that cannot be read, a
    // stale mount point or a device that went away says nothing.
    return errno == ENOENT || errno == ENOTDIR ? Presence::kGone : Presence::kUnknown;
  }
  const GioFilesLibrary* gio = Gio();
  if (!gio) return Presence::kUnknown;
  GPtr<GFile> file(gio->g_file_new_for_uri(uri.c_str()), Unref{gio});
  GError* failure = nullptr;
  GPtr<GFileInfo> info(gio->g_file_query_info(file.get(), "standard::type", G_FILE_QUERY_INFO_NONE, nullptr, &failure),
                       Unref{gio});
  if (info) return Presence::kPresent;
  // The domain is checked along with the code, because other domains use the same numbers for
  // other errors. Without a GError the answer is kUnknown.
  const bool gone = failure && failure->domain == gio->g_io_error_quark() && failure->code == G_IO_ERROR_NOT_FOUND;
  if (failure) gio->g_error_free(failure);
  return gone ? Presence::kGone : Presence::kUnknown;
}

KNTransferResult KNGioFileLocations::copyIn(const std::string& uri, const std::string& local_path) {
  if (const std::optional<std::string> path = localPath(uri)) {
    Fd in(OpenRegular(*path));
    if (in.fd < 0) return KNTransferResult::location(PosixError(errno));
    // Waits as long as another process holds the exclusive lock. flock is advisory, so a writer
    // that takes no lock is not held off. The lock lasts until in closes at the return.
    while (::flock(in.fd, LOCK_SH) != 0)
      if (errno != EINTR) return KNTransferResult::location(PosixError(errno));
    struct stat status {};
    if (::fstat(in.fd, &status) != 0 || !S_ISREG(status.st_mode))
      return KNTransferResult::location(PosixError(S_ISDIR(status.st_mode) ? EISDIR : EINVAL));
    // The copy is ours to edit only where the user's file is theirs to change.
    const bool writable = ::access(path->c_str(), W_OK) == 0 && (status.st_mode & S_IWUSR);
    // The copy is for its owner only, 0600 or 0400. A file of mode 0444 gives 0400 even for root,
    // whom access alone would let through. The last argument leaves out the fsync.
    KNTransferResult copied = ReplaceLocal(in.fd, in.fd, local_path, writable ? 0600 : 0400, false);
    // Here the location is the one read and the local copy the one written.
    if (copied.failed == KNTransferResult::Failed::kLocal) copied.failed = KNTransferResult::Failed::kLocation;
    else if (!copied.ok()) copied.failed = KNTransferResult::Failed::kLocal;
    return copied;
  }
  const GioFilesLibrary* gio = Gio();
  if (!gio) return KNTransferResult::location(UnreachableError());
  GPtr<GFile> file(gio->g_file_new_for_uri(uri.c_str()), Unref{gio});
  GError* failure = nullptr;
  GPtr<GFileInputStream> in(gio->g_file_read(file.get(), nullptr, &failure), Unref{gio});
  if (!in) return KNTransferResult::location(TakeError(*gio, failure));
  // This path takes no lock and copies no user attributes. local_path keeps its old content until
  // the rename.
  std::string temporary;
  Fd out(TemporaryBeside(local_path, &temporary));
  if (out.fd < 0) return KNTransferResult::local(PosixError(errno));
  auto fail = [&](KNTransferResult result) {
    ::unlink(temporary.c_str());
    return result;
  };
  std::vector<char> buffer(kChunk);
  for (;;) {
    const gssize got = gio->g_input_stream_read(reinterpret_cast<GInputStream*>(in.get()), buffer.data(), buffer.size(), nullptr, &failure);
    if (got < 0) return fail(KNTransferResult::location(TakeError(*gio, failure)));
    if (got == 0) break;
    if (!WriteAll(out.fd, buffer.data(), static_cast<std::size_t>(got)))
      return fail(KNTransferResult::local(PosixError(errno ? errno : EIO)));
  }
  ::fchmod(out.fd, 0600);
  // A read-only local_path can be replaced as well, since rename needs write permission on the
  // folder, not on the file.
  if (::rename(temporary.c_str(), local_path.c_str()) != 0) return fail(KNTransferResult::local(PosixError(errno)));
  return KNTransferResult::success();
}

KNTransferResult KNGioFileLocations::replace(const std::string& uri, const std::string& local_path) {
  Fd src(::open(local_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (src.fd < 0) return KNTransferResult::local(PosixError(errno));
  if (const std::optional<std::string> linked = localPath(uri)) {
    // A link stays a link: the file it names is the one replaced.
    char resolved[PATH_MAX];
    const std::optional<std::string> path =
        ::realpath(linked->c_str(), resolved) ? std::optional<std::string>(resolved) : linked;
    // The target must exist and be regular, so a missing one fails here and is not created. If
    // realpath failed, the path is opened unresolved and this open supplies the error.
    Fd old(OpenRegular(*path));
    if (old.fd < 0) return KNTransferResult::location(PosixError(errno));
    // Held until old closes, which is after ReplaceLocal has finished.
    while (::flock(old.fd, LOCK_EX) != 0)
      if (errno != EINTR) return KNTransferResult::location(PosixError(errno));
    // A file its owner made read-only is never replaced, though its folder would allow it.
    struct stat status {};
    // The owner's write bit is tested besides access, because access lets root through whatever
    // the mode: 0444 ends in EACCES for root too.
    if (::fstat(old.fd, &status) != 0 || !S_ISREG(status.st_mode) || !(status.st_mode & S_IWUSR) ||
        ::access(path->c_str(), W_OK) != 0)
      return KNTransferResult::location(PosixError(EACCES));
    return ReplaceLocal(src.fd, old.fd, *path);
  }
  const GioFilesLibrary* gio = Gio();
  if (!gio) return KNTransferResult::location(UnreachableError());
  GPtr<GFile> file(gio->g_file_new_for_uri(uri.c_str()), Unref{gio});
  GError* failure = nullptr;
  // GIO writes the new content aside and puts it in place at the close (a
  // share uploads it then, in one request); a close after a cancel keeps
  // the old content.
  GPtr<GFileOutputStream> out(gio->g_file_replace(file.get(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, &failure),
                              Unref{gio});
  if (!out) return KNTransferResult::location(TakeError(*gio, failure));
  // For failures before the final close. Just dropping the stream would close it without a cancel
  // and could put partial content in place. The close's own result is ignored, so the first error
  // is the one answered.
  auto abandon = [&](KNTransferResult result) {
    GPtr<GCancellable> cancel(gio->g_cancellable_new(), Unref{gio});
    gio->g_cancellable_cancel(cancel.get());
    gio->g_output_stream_close(reinterpret_cast<GOutputStream*>(out.get()), cancel.get(), nullptr);
    return result;
  };
  std::vector<char> buffer(kChunk);
  for (;;) {
    const ssize_t got = ::read(src.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return abandon(KNTransferResult::local(PosixError(errno)));
    if (got == 0) break;
    gsize written = 0;
    if (!gio->g_output_stream_write_all(reinterpret_cast<GOutputStream*>(out.get()), buffer.data(), static_cast<gsize>(got), &written,
                                        nullptr, &failure))
      return abandon(KNTransferResult::write(TakeError(*gio, failure)));
  }
  // The close is what commits, so its failure counts as a failed write even though the stream took
  // all the bytes.
  if (!gio->g_output_stream_close(reinterpret_cast<GOutputStream*>(out.get()), nullptr, &failure))
    return KNTransferResult::write(TakeError(*gio, failure));
  return KNTransferResult::success();
}

std::map<std::string, std::string> KNGioFileLocations::userAttributes(const std::string& uri) {
  const std::optional<std::string> path = localPath(uri);
  return path ? localUserAttributes(*path) : std::map<std::string, std::string>{};
}

// Takes a plain path, not a URI. A list that fails gives an empty map, and an attribute that
// cannot be read is left out.
std::map<std::string, std::string> KNGioFileLocations::localUserAttributes(const std::string& local) {
  std::map<std::string, std::string> attributes;
  const std::optional<std::string> path = local;
  std::vector<char> names(64 * 1024);
  const ssize_t length = ::listxattr(path->c_str(), names.data(), names.size());
  for (ssize_t at = 0; length > 0 && at < length;) {
    const std::string name = names.data() + at;
    at += static_cast<ssize_t>(name.size()) + 1;
    // Names lose their prefix here: "user.a" is read and stored as "a".
    if (name.compare(0, 5, "user.") != 0) continue;
    if (std::optional<std::string> value = platform::files::GetAttribute(*path, name.substr(5)))
      attributes[name.substr(5)] = std::move(*value);
  }
  return attributes;
}

bool KNGioFileLocations::setUserAttribute(const std::string& uri, const std::string& name, const std::string& value) {
  const std::optional<std::string> path = localPath(uri);
  // False for a location without a local path as well as for a write that fails.
  return path && platform::files::SetAttribute(*path, name, value);
}

std::unique_ptr<KNLocationWatch> KNGioFileLocations::watch(const std::string& uri,
                                                           std::function<void(const KNLocationEvent&)> report) {
  // Only local files: for a share GIO would poll the server every few
  // seconds, for every file of the recents.
  const GioFilesLibrary* gio = localPath(uri) ? Gio() : nullptr;
  if (!gio) return nullptr;
  GFile* file = gio->g_file_new_for_uri(uri.c_str());
  GError* failure = nullptr;
  // With this flag GIO reports moves as RENAMED, MOVED_IN and MOVED_OUT, which the handler
  // expects; without it a rename would come as a deletion and a creation.
  GFileMonitor* monitor = gio->g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &failure);
  if (!monitor) {
    if (failure) gio->g_error_free(failure);
    gio->g_object_unref(file);
    return nullptr;
  }
  // The state takes over report and the reference to file, so file is not released here as it is
  // on the failure path.
  auto* state = new WatchState{gio, std::move(report), file};
  gio->g_signal_connect_data(monitor, "changed", G_CALLBACK(OnMonitorChanged), state, &FreeWatchState,
                             static_cast<GConnectFlags>(0));
  return std::make_unique<GioWatch>(gio, monitor);
}

}  // namespace app
