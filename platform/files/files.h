// The app's folders and the file facilities it asks of the system:
// - Documents: the user's documents folder (the setting "DocumentsFolder",
//   else the XDG documents folder), which holds the user's files only;
//   Application Support: $XDG_DATA_HOME/folivo; Caches:
//   $XDG_CACHE_HOME/folivo (each created when missing, from the variables
//   as they are at the call, and kept 0700: see PrivateFolder);
// - a private temporary folder, mode 0700 and owned by the user
//   ($XDG_RUNTIME_DIR/folivo, else /tmp/folivo-UID);
// - extended attributes under the "user." namespace (none where the file
//   system keeps none), each call able to say why it failed;
// - media types of file-name extensions through GIO's content types
//   (shared-mime-info);
// - resource bundles: folders of the installed resources whose strings are
//   JSON tables;
// - the device's hardware model (uname's machine) and the app's version.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

// The setting naming the documents folder: an absolute path.
inline constexpr char kDocumentsFolderSetting[] = "DocumentsFolder";

// The folder's path, without a trailing slash; empty when it cannot be made.
// Documents: the setting's folder when it is an absolute path of an
// existing folder, else UserDocumentsFolder().
std::string DocumentsFolder();
std::string ApplicationSupportFolder();
std::string CachesFolder();
// The folder a family of apps shares (group: a reverse-DNS name such as
// "org.folivo.shared"): ApplicationSupportFolder() + "/Containers/" +
// group, made 0700; empty for any other name or when it cannot be made.
std::string ApplicationGroupContainer(std::string_view group);
// Whether the text is a reverse-DNS name: two or more labels of letters,
// digits, "-" and "_", separated by single dots, at most 255 characters.
bool IsReverseDNSName(std::string_view name);
// Refuses (answers empty for) a folder that is a link, not the user's, or
// open to others, rather than using it.
std::string TemporaryFolder();
// One of the app's own folders: each missing folder of the path made 0700,
// and the folder itself, when found open to others, narrowed to 0700 if it
// lies below the XDG data, state, cache, config or runtime folder (never a
// folder elsewhere, which the user picked, nor a link, whose target the
// user chose). The path; empty when it cannot be made.
std::string PrivateFolder(const std::string& folder);

// Extended attributes of a file (links followed); the name is given
// without its "user." namespace. Nothing when the file has no such
// attribute or the file system keeps none. On failure *failure (when
// given) is the call's errno: ENODATA for a missing attribute; ENOTSUP,
// EACCES, EPERM or EROFS where the file refuses attributes.
std::optional<std::string> GetAttribute(const std::string& path, std::string_view name, int* failure = nullptr);
bool SetAttribute(const std::string& path, std::string_view name, std::string_view value, int* failure = nullptr);
bool RemoveAttribute(const std::string& path, std::string_view name, int* failure = nullptr);

// The system calls behind the attribute functions, replaceable so that
// tests can meet the refusals (a FAT stick's, a share's) the test
// machine's own file system never gives. A null entry is the system's.
struct AttributeSystemCalls {
  long (*get)(const char* path, const char* name, void* value, std::size_t size) = nullptr;
  int (*set)(const char* path, const char* name, const void* value, std::size_t size, int flags) = nullptr;
  int (*remove)(const char* path, const char* name) = nullptr;
};
// Installs the calls for the process (tests); answers the previous ones.
AttributeSystemCalls SetAttributeSystemCalls(const AttributeSystemCalls& calls);

// A byte count as the desktop writes file sizes ("1.2 MB", decimal units).
std::string FormatSize(std::uint64_t bytes);

// The media type the system's type registry gives files with the
// extension (no dot, any case), or nothing when it knows none.
std::optional<std::string> MediaTypeForExtension(std::string_view extension);
// Whether the desktop names an application for URLs of the scheme (its
// x-scheme-handler type); false without GIO.
bool HasHandlerForURIScheme(std::string_view scheme);

// Where the installed resources are: $FOLIVO_RESOURCES, else
// share/folivo beside the program's folder, else the source tree's
// resources folder.
std::string ResourcesFolder();

class ResourceBundle {
 public:
  // The bundle NAME.bundle in the resources folder, when there is one.
  static std::optional<ResourceBundle> Named(std::string_view name);
  // The resources folder itself.
  static ResourceBundle Main();
  explicit ResourceBundle(std::string folder)
      : folder_(std::move(folder)), tables_(std::make_shared<Tables>()) {}

  const std::string& folder() const { return folder_; }
  // folder/NAME.TYPE when it exists.
  std::optional<std::string> PathForResource(std::string_view name, std::string_view type) const;
  // The text for key in the strings table of the user's language
  // (strings/LANGUAGE.json, LANGUAGE from $LANGUAGE, $LC_ALL, $LC_MESSAGES,
  // $LANG, as fr_FR then fr), else in strings/default.json; else the key.
  // Any thread: the tables are read once, by the first lookup, and only
  // read after that (copies of the bundle share them).
  std::string LocalizedString(std::string_view key) const;

 private:
  struct Tables {
    std::once_flag read;
    std::vector<std::map<std::string, std::string>> tables;
  };
  std::string folder_;
  std::shared_ptr<Tables> tables_;
};

// The languages of the user, most wanted first (fr_FR, fr).
std::vector<std::string> PreferredLanguages();

// The user's own documents folder (not the app's): $XDG_DOCUMENTS_DIR, else
// the one user-dirs.dirs names, else $HOME/Documents; created when missing.
// Without a trailing slash; empty when it cannot be made.
std::string UserDocumentsFolder();
// The user's pictures folder, found the same way ($XDG_PICTURES_DIR, its
// line of user-dirs.dirs, else $HOME/Pictures).
std::string UserPicturesFolder();

struct MountedFileSystem {
  std::string type;        // vfat, ext4, ...
  std::string mountPoint;  // an absolute path
};
// The entries of a mount table in the form of /etc/mtab (getmntent);
// nothing when it cannot be read.
std::vector<MountedFileSystem> MountedFileSystems(const std::string& table = "/proc/self/mounts");

// The file URL of a path ("file://" and the absolute path, every byte but
// letters, digits and "-._~/" percent-encoded): a relative path is taken
// from the current folder, its "..", links and spaces kept as they are, so
// that the file a save replaces is the one that was opened. Empty for an
// empty path.
std::string FileURLForPath(std::string_view path);
// The local path a file URL names, percent escapes decoded: "file:///" or
// "file://localhost/" and an absolute path (a query or fragment ends it).
// Nothing for another scheme or host, a broken escape or a NUL byte.
std::optional<std::string> PathForFileURL(std::string_view url);

// The device's hardware model: the machine of uname (x86_64).
std::string HardwareModel();
// The app's short version, as `folivo --version` gives it.
std::string ShortVersion();

}  // namespace platform::files
