/*
 * Finds and makes the folders the program keeps its files in, and answers questions about files:
 * their attributes, media types, sizes and URLs. Folder paths are built from environment
 * variables, with defaults under the home folder; the functions that make folders return an empty
 * string on failure, so callers must test for it. GIO is reached through one shared table of bound
 * functions, and the code using it has an answer ready for when the library is not there. Bundled
 * resources and their translated strings are looked up below a single resources folder.
 */
#include "platform/files/files.h"

#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/files/folder_problems.h"
#include "platform/files/gio_library.h"
#include "platform/private_folders.h"
#include "platform/settings/user_defaults.h"
#include "platform/settings/value.h"

namespace platform::files {

namespace fs = std::filesystem;

namespace {

// An unset or empty variable gives the fallback as well, since neither has a leading slash.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // The XDG variables must hold absolute paths; others are to be ignored.
  return v && v[0] == '/' ? std::string(v) : fallback;
}

std::string Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/";
}

// Whether the creation succeeded is not asked, only whether a folder is there afterwards. One that
// existed before passes; a plain file in its place gives an empty string.
std::string Made(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  return fs::is_directory(folder, error) ? folder : std::string();
}

std::string DataHome() { return EnvOr("XDG_DATA_HOME", Home() + "/.local/share"); }

// Strictly below one of the XDG base folders, where only the app's own
// folders are narrowed: a folder named anywhere else (a shared one such as
// /tmp, one the user picked) is the user's or the system's to set.
bool BelowTheUsersBaseFolders(const std::string& folder) {
  // An unset or relative runtime folder enters the list as an empty string, which the size test
  // below passes over.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  for (std::string base : {DataHome(), EnvOr("XDG_STATE_HOME", Home() + "/.local/state"),
                           EnvOr("XDG_CACHE_HOME", Home() + "/.cache"), EnvOr("XDG_CONFIG_HOME", Home() + "/.config"),
                           runtime && runtime[0] == '/' ? std::string(runtime) : std::string()}) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // With the base /home/u/.cache, /home/u/.cache/folivo passes. The base itself is too short,
    // and /home/u/.cache-old fails on the character after the prefix, which must be a slash.
    if (base.size() > 1 && folder.size() > base.size() + 1 && folder.compare(0, base.size(), base) == 0 &&
        folder[base.size()] == '/')
      return true;
  }
  return false;
}

// Linux keeps the attributes of ordinary programs under the "user." prefix; callers pass the bare
// name, so "x" is stored as "user.x".
std::string Attribute(std::string_view name) { return "user." + std::string(name); }

// The setting's folder when it names an existing one by its absolute path.
// Never made: a folder the user chose that has gone (an unplugged disk)
// must not come back empty in its place.
std::optional<std::string> ChosenDocumentsFolder() {
  const std::optional<std::string> chosen =
      settings::UserDefaults::Standard().StringForKey(kDocumentsFolderSetting);
  std::error_code error;
  if (!chosen || chosen->empty() || (*chosen)[0] != '/' || !fs::is_directory(*chosen, error)) return std::nullopt;
  // Trailing slashes are cut, so "/data/docs//" becomes "/data/docs"; the root keeps its only one.
  std::string folder = *chosen;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string DocumentsFolder() {
  // The user's folder is made only when the setting names none.
  if (std::optional<std::string> chosen = ChosenDocumentsFolder()) return *chosen;
  return UserDocumentsFolder();
}
// The data folder is one of the base folders, so PrivateFolder also narrows a folder of the user's
// that was made earlier with wider permissions.
std::string ApplicationSupportFolder() { return PrivateFolder(DataHome() + "/folivo"); }
std::string CachesFolder() { return PrivateFolder(EnvOr("XDG_CACHE_HOME", Home() + "/.cache") + "/folivo"); }

// Wants at least two labels of ASCII letters, digits, hyphens and underscores, joined by single
// dots: "org.example" passes, while "example", ".org.example" and "org..example" do not. Neither a
// slash nor ".." can pass, and ApplicationGroupContainer relies on that when it uses the name as
// one path component.
bool IsReverseDNSName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '.' || name.back() == '.') return false;
  int labels = 1;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '.') {
      // A leading dot was turned away above, so i is at least 1 here.
      if (name[i - 1] == '.') return false;
      ++labels;
    } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
      return false;
    }
  }
  return labels >= 2;
}

// Makes one level at a time, because mkdir makes only the last component of a path: the support
// folder first, then Containers, then the group's own. A level that exists already is accepted.
std::string ApplicationGroupContainer(std::string_view group) {
  if (!IsReverseDNSName(group)) return "";
  const std::string support = ApplicationSupportFolder();
  if (support.empty()) return "";
  const std::string containers = support + "/Containers";
  if (mkdir(containers.c_str(), 0700) != 0 && errno != EEXIST) return "";
  const std::string folder = containers + "/" + std::string(group);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  // EEXIST says only that something has this name. lstat does not follow links, so a link or a
  // file in the folder's place gives an empty string.
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "";
  return folder;
}

// Makes the folder, then takes the permissions of group and others away when the folder belongs to
// the effective user, has such permissions and lies below a base folder. A folder that misses one
// of these conditions is returned as it is, so a result that is not empty promises a folder, not a
// narrowed one.
std::string PrivateFolder(const std::string& folder) {
  if (!MakeFoldersPrivately(folder)) return "";
  // Opened without following a link, so that what is narrowed is the very
  // folder found, never a link's target.
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Opening fails for a link in the last place, and for a folder that may not be read. If the path
  // still leads to a folder, it is returned with its permissions untouched.
  if (descriptor < 0) {
    std::error_code error;
    return fs::is_directory(folder, error) ? folder : std::string();
  }
  struct stat info {};
  // The mask keeps the owner's bits and the setuid, setgid and sticky bits: 0755 becomes 0700, and
  // 02775 becomes 02700. It also clears the file type that st_mode carries.
  if (fstat(descriptor, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) != 0 &&
      BelowTheUsersBaseFolders(folder))
    fchmod(descriptor, info.st_mode & 07700);
  close(descriptor);
  return folder;
}

// In /tmp the name carries the user id, so that two users do not meet on one folder. Unlike
// PrivateFolder this narrows nothing: a folder found with mode 0755 is turned down with an empty
// string. lstat looks at the entry itself, so a link fails even when it leads to a folder of the
// user's own.
std::string TemporaryFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = runtime && runtime[0] == '/' ? std::string(runtime) + "/folivo"
                                                           : "/tmp/folivo-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  // Someone else's folder (or a link to one) in a shared place would let
  // them read or replace what we keep there.
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 077) != 0)
    return "";
  return folder;
}

namespace {

// One set of replacements for the whole process. A null member falls through to the real system
// call, so each call can be replaced alone.
AttributeSystemCalls& Calls() {
  static AttributeSystemCalls calls;
  return calls;
}

long SystemGet(const char* path, const char* name, void* value, std::size_t size) {
  if (auto get = Calls().get) return get(path, name, value, size);
  return ::getxattr(path, name, value, size);
}

int SystemSet(const char* path, const char* name, const void* value, std::size_t size, int flags) {
  if (auto set = Calls().set) return set(path, name, value, size, flags);
  return ::setxattr(path, name, value, size, flags);
}

int SystemRemove(const char* path, const char* name) {
  if (auto remove = Calls().remove) return remove(path, name);
  return ::removexattr(path, name);
}

// Always returns false, so that callers can return it directly. It reads errno, which callers
// clear before the system call so that no older error is reported; if the call set none, EIO
// stands in, because a failure of 0 means success.
bool Failed(int* failure) {
  if (failure) *failure = errno ? errno : EIO;
  return false;
}

}  // namespace

// Replaces the whole set: a member left null goes back to the system call, not to the earlier
// replacement. Passing the returned set in again restores the former state.
AttributeSystemCalls SetAttributeSystemCalls(const AttributeSystemCalls& calls) {
  const AttributeSystemCalls previous = Calls();
  Calls() = calls;
  return previous;
}

// Asks first without a buffer, which yields the size, and then reads into one of that size. An
// attribute that is present but empty gives an empty string; a missing one gives nullopt, with
// ENODATA in failure on Linux.
std::optional<std::string> GetAttribute(const std::string& path, std::string_view name, int* failure) {
  const std::string attribute = Attribute(name);
  // The value may change size between the two calls: ERANGE asks again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    errno = 0;
    const long size = SystemGet(path.c_str(), attribute.c_str(), nullptr, 0);
    if (size < 0) {
      Failed(failure);
      return std::nullopt;
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    errno = 0;
    // An empty value is not read again, since a size of 0 would ask for the length once more. Had
    // the value grown to 5 bytes meanwhile, the answer 5 would turn into five NUL characters.
    const long read = size ? SystemGet(path.c_str(), attribute.c_str(), value.data(), value.size()) : 0;
    if (read < 0 && errno == ERANGE) continue;
    if (read < 0) {
      Failed(failure);
      return std::nullopt;
    }
    // The value may also have shrunk between the calls, so the string is cut to what was read.
    value.resize(static_cast<std::size_t>(read));
    if (failure) *failure = 0;
    return value;
  }
  // The value outgrew its buffer on each of the four attempts.
  if (failure) *failure = ERANGE;
  return std::nullopt;
}

bool SetAttribute(const std::string& path, std::string_view name, std::string_view value, int* failure) {
  errno = 0;
  // Flags of 0 create the attribute or replace the one there. The length is passed along, so the
  // value may hold NUL bytes.
  if (SystemSet(path.c_str(), Attribute(name).c_str(), value.data(), value.size(), 0) != 0) return Failed(failure);
  if (failure) *failure = 0;
  return true;
}

bool RemoveAttribute(const std::string& path, std::string_view name, int* failure) {
  errno = 0;
  // Removing an attribute that is not there counts as a failure, ENODATA on Linux; a caller that
  // does not mind has to look at failure.
  if (SystemRemove(path.c_str(), Attribute(name).c_str()) != 0) return Failed(failure);
  if (failure) *failure = 0;
  return true;
}

std::optional<std::string> MediaTypeForExtension(std::string_view extension) {
  // The extension comes without its dot, so "pdf" is asked about as "file.pdf". A slash would
  // change which part is the file name, and a NUL would cut the name short in the C call.
  if (extension.empty() || extension.find('/') != std::string_view::npos ||
      extension.find('\0') != std::string_view::npos)
    return std::nullopt;
  const GioLibrary* gio = GioLibraryTable().get();
  if (!gio) return std::nullopt;
  const std::string name = "file." + std::string(extension);
  gboolean uncertain = FALSE;
  // With no data given GIO judges by the name alone, so no such file has to exist.
  gchar* type = gio->g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
  std::optional<std::string> result;
  // Text types are "uncertain" by name alone (the content could say
  // otherwise); only the unknown type means the registry has no entry.
  if (type && !gio->g_content_type_is_unknown(type)) {
    if (gchar* mime = gio->g_content_type_get_mime_type(type)) {
      result = mime;
      gio->g_free(mime);
    }
  }
  // g_free accepts null, so this also serves when no type came back.
  gio->g_free(type);
  return result;
}

bool HasHandlerForURIScheme(std::string_view scheme) {
  if (scheme.empty() || scheme.find('\0') != std::string_view::npos) return false;
  const GioLibrary* gio = GioLibraryTable().get();
  if (!gio) return false;
  GAppInfo* handler = gio->g_app_info_get_default_for_uri_scheme(std::string(scheme).c_str());
  if (!handler) return false;
  // The handler comes with a reference that is ours to drop; only its presence matters here.
  gio->g_object_unref(handler);
  return true;
}

#ifdef FOLIVO_LINKED_AT_START
// Makes the library needed at start (see folivo_runtime_library).
extern const void* const kGioLinkedAtStart;
// Taking the function's address makes the program refer to GIO directly, and the attribute keeps
// the otherwise unreferenced constant from being dropped. The extern declaration above gives it
// external linkage, which a const at namespace scope would not have by itself.
[[gnu::used]] const void* const kGioLinkedAtStart = reinterpret_cast<const void*>(&::g_content_type_guess);
#endif

// Each bind stands to the left of &&, so it runs even after an earlier one has failed. With the
// operands swapped, the first failure would leave the rest of the table unbound. The result is
// true only when every function was found.
bool BindGioLibrary(const SharedLibrary& library, GioLibrary& table, std::string& error) {
  bool complete = library.bind(table.g_content_type_guess, "g_content_type_guess", error);
  complete =
      library.bind(table.g_content_type_is_unknown, "g_content_type_is_unknown", error) && complete;
  complete =
      library.bind(table.g_content_type_get_mime_type, "g_content_type_get_mime_type", error) &&
      complete;
  complete = library.bind(table.g_format_size, "g_format_size", error) && complete;
  complete = library.bind(table.g_app_info_get_default_for_uri_scheme, "g_app_info_get_default_for_uri_scheme",
                          error) && complete;
  complete = library.bind(table.g_object_unref, "g_object_unref", error) && complete;
  return library.bind(table.g_free, "g_free", error) && complete;
}

// Made on first use and never destroyed, so it stays usable while other static objects are torn
// down at exit.
LibraryTable<GioLibrary>& GioLibraryTable() {
  static auto* table = new LibraryTable<GioLibrary>(kGioSoname, &BindGioLibrary);
  return *table;
}

std::string FormatSize(std::uint64_t bytes) {
  if (const GioLibrary* gio = GioLibraryTable().get()) {
    if (gchar* text = gio->g_format_size(bytes)) {
      std::string result = text;
      gio->g_free(text);
      return result;
    }
  }
  // GLib's own form, without the library: bytes, then kB, MB, ... at
  // 1000, a no-break space before those units.
  if (bytes == 1) return "1 byte";
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  // 1234567 bytes start as 1234.567 kB, are divided once more and print as 1.2 MB. The loop stops
  // at the last unit, so the index stays in range; the largest 64-bit count prints as 18.4 EB.
  double value = static_cast<double>(bytes) / 1000;
  std::size_t unit = 0;
  while (value >= 1000 && unit + 1 < std::size(kUnits)) value /= 1000, ++unit;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f\u00a0%s", value, kUnits[unit]);
  return text;
}

// Tries the environment variable, then share/folivo next to the program's own folder, then the
// path set at build time. A program at /usr/bin/folivo leads to /usr/share/folivo. The variable is
// taken as given, without a look at whether the folder exists.
std::string ResourcesFolder() {
  if (const char* env = std::getenv("FOLIVO_RESOURCES"); env && *env) return env;
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path installed = exe.parent_path().parent_path() / "share" / "folivo";
    if (fs::is_directory(installed, error)) return installed.string();
  }
  return FOLIVO_SOURCE_RESOURCES;
}

std::optional<ResourceBundle> ResourceBundle::Named(std::string_view name) {
  // The name has to be one path component, so that the bundle is looked for directly in the
  // resources folder.
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
    return std::nullopt;
  const std::string folder = ResourcesFolder() + "/" + std::string(name) + ".bundle";
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::nullopt;
  return ResourceBundle(folder);
}

ResourceBundle ResourceBundle::Main() { return ResourceBundle(ResourcesFolder()); }

// The type is the extension without its dot and may be empty: ("logo", "png") and ("logo.png", "")
// name the same file. Slashes are refused in both, so subfolders cannot be reached this way, and a
// folder of that name is not a resource.
std::optional<std::string> ResourceBundle::PathForResource(std::string_view name, std::string_view type) const {
  if (name.empty() || name.find('/') != std::string_view::npos || type.find('/') != std::string_view::npos)
    return std::nullopt;
  std::string path = folder_ + "/" + std::string(name);
  if (!type.empty()) path += "." + std::string(type);
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  return path;
}

// The most wanted language comes first, each tag is followed by its bare language, and none
// appears twice. LANGUAGE=de_AT:fr with LANG=en_US.UTF-8 gives de_AT, de, fr, en_US, en.
std::vector<std::string> PreferredLanguages() {
  std::vector<std::string> languages;
  auto add = [&](std::string tag) {
    // The encoding and modifier are cut before the test for C and POSIX, so that C.UTF-8 is
    // dropped as well.
    const std::size_t cut = tag.find_first_of(".@");
    if (cut != std::string::npos) tag.resize(cut);
    if (tag.empty() || tag == "C" || tag == "POSIX") return;
    for (const std::string& t : {tag, tag.substr(0, tag.find('_'))})
      if (std::find(languages.begin(), languages.end(), t) == languages.end()) languages.push_back(t);
  };
  if (const char* list = std::getenv("LANGUAGE"); list && *list) {
    std::stringstream in(list);
    for (std::string tag; std::getline(in, tag, ':');) add(tag);
  }
  // Only the first of these that is set and not empty counts, so LC_ALL=C hides a language named
  // in LANG.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = std::getenv(name); v && *v) {
      add(v);
      break;
    }
  }
  return languages;
}

// The first lookup reads the tables and concurrent ones wait for it; later changes to the language
// variables have no effect on tables already read. Tables are searched from the most wanted
// language to "default", so a key missing for de_AT may still be found under de. A key found
// nowhere is returned as its own text.
std::string ResourceBundle::LocalizedString(std::string_view key) const {
  Tables& held = *tables_;
  std::call_once(held.read, [&] {
    std::vector<std::string> names = PreferredLanguages();
    names.push_back("default");
    for (const std::string& language : names) {
      // The tag comes from the environment and becomes part of a path, so one with a slash is
      // passed over.
      if (language.find('/') != std::string::npos) continue;
      std::ifstream in(folder_ + "/strings/" + language + ".json", std::ios::binary);
      if (!in) continue;
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::optional<settings::Value> table = settings::ParseJson(text);
      // A file that does not parse, or holds no dictionary, is treated like a missing one, and the
      // lookup falls to the next language.
      if (!table || !table->dictionary()) continue;
      std::map<std::string, std::string> strings;
      for (const auto& [k, v] : **table->dictionary())
        if (const std::string* s = v.string()) strings.emplace(k, *s);
      held.tables.push_back(std::move(strings));
    }
  });
  for (const auto& table : held.tables) {
    auto it = table.find(std::string(key));
    if (it != table.end()) return it->second;
  }
  return std::string(key);
}

// Makes the path absolute and escapes byte by byte what is not an ASCII letter, a digit, one of
// "-._~" or a slash. A space becomes %20, and an é in UTF-8 becomes %C3%A9. An empty path gives an
// empty string.
std::string FileURLForPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (path.empty()) return {};
  std::error_code error;
  std::string absolute = fs::absolute(fs::path(path), error).string();
  if (error) absolute = std::string(path);
  std::string url = "file://";
  url.reserve(url.size() + absolute.size());
  // The bytes must be unsigned: where char is signed, 0xC3 would be negative and index kHex before
  // its start.
  for (const unsigned char c : absolute) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::optional<std::string> PathForFileURL(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (url.size() < kScheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return std::nullopt;
  url.remove_prefix(kScheme.size());
  // A local file only: no host, or this one by name.
  if (url.rfind("localhost/", 0) == 0) url.remove_prefix(std::string_view("localhost").size());
  if (url.empty() || url.front() != '/') return std::nullopt;
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string path;
  path.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    // A plain ? or # ends the path; one escaped as %3F or %23 is decoded below and stays part of
    // it.
    if (c == '?' || c == '#') break;
    if (c == '%') {
      // Both digits must lie inside the text, so a URL ending in "%4" is refused. The second is
      // read only when the first is valid. For %41 the result is 4 * 16 + 1 = 65, the letter A.
      const int high = i + 2 < url.size() ? hex(url[i + 1]) : -1, low = high >= 0 ? hex(url[i + 2]) : -1;
      if (low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    path += c;
  }
  return path;
}

namespace {

// One of the user's own folders: $XDG_<KEY>_DIR, else the one
// user-dirs.dirs names (absolute, or relative to the home folder through
// $HOME), else $HOME/<fallback>; not made here.
std::string WantedUserDirectory(const std::string& key, const std::string& fallback) {
  const std::string variable = "XDG_" + key + "_DIR";
  const char* named = std::getenv(variable.c_str());
  if (named && named[0] == '/') return named;
  std::ifstream dirs(EnvOr("XDG_CONFIG_HOME", Home() + "/.config") + "/user-dirs.dirs");
  const std::string prefix = variable + "=\"";
  for (std::string line; std::getline(dirs, line);) {
    // The length test matters for a line that ends right after its opening quote: that quote would
    // pass for the closing one, and the length taken below would wrap round.
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    // "$HOME" is five characters long, so "$HOME/Papers" keeps "/Papers" behind the home folder.
    if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
    // A value that is the home folder itself means no such folder.
    if (value.empty() || value[0] != '/' || value == Home() || value == Home() + "/") break;
    return value;
  }
  return Home() + "/" + fallback;
}

}  // namespace

std::string UserDocumentsFolder() { return Made(WantedUserDirectory("DOCUMENTS", "Documents")); }
std::string UserPicturesFolder() { return Made(WantedUserDirectory("PICTURES", "Pictures")); }

// Makes the same choice as DocumentsFolder but creates nothing, so the path returned may not
// exist.
std::string WantedDocumentsFolder() {
  if (std::optional<std::string> chosen = ChosenDocumentsFolder()) return *chosen;
  return WantedUserDirectory("DOCUMENTS", "Documents");
}

// This is more than a question: it tries to make the folder, and on success leaves it on the disk
// and returns an empty string. Otherwise it climbs to the nearest existing part of the path and
// tests the causes in turn, from a file in the way to the system's own message.
std::string WhyFolderCannotBeMade(const std::string& folder) {
  std::error_code error;
  if (fs::create_directories(folder, error), fs::is_directory(folder, error)) return "";
  const auto quoted = [](const fs::path& path) { return "\u201c" + path.string() + "\u201d"; };
  // The nearest part of the path that is there says what stands in the way.
  fs::path there = fs::path(folder).lexically_normal();
  while (there.has_relative_path() && !fs::exists(fs::symlink_status(there, error))) there = there.parent_path();
  if (fs::exists(there, error) && !fs::is_directory(there, error))
    return quoted(there) + " is a file, not a folder";
  // The climb above looks at links themselves and so stops at a broken one, while exists follows
  // the link and finds nothing.
  if (!fs::exists(there, error)) return quoted(there) + " leads nowhere (a link to a folder that is not there)";
  // Making an entry in a folder takes both write and search permission. On a read-only disk access
  // fails with EROFS, which is told apart from a lack of permission.
  if (access(there.c_str(), W_OK | X_OK) != 0) {
    if (errno == EROFS) return quoted(there) + " is on a disk that cannot be written to";
    return "you may not make folders in " + quoted(there);
  }
  // The checks since the first attempt have overwritten its error, so the creation is tried again
  // to learn the reason.
  fs::create_directories(folder, error);
  if (error == std::errc::no_space_on_device) return "the disk is full";
  if (error == std::errc::read_only_file_system) return quoted(there) + " is on a disk that cannot be written to";
  return "the system refused it (" + error.message() + ")";
}

// The table is a file in the format of /proc/mounts. One that cannot be opened gives an empty
// list, the same as one without entries.
std::vector<MountedFileSystem> MountedFileSystems(const std::string& table) {
  std::vector<MountedFileSystem> out;
  FILE* file = setmntent(table.c_str(), "r");
  if (!file) return out;
  struct mntent entry {};
  // getmntent_r places the text of each entry in this buffer and overwrites it on the next call,
  // so the pointers in entry hold only for one round.
  char buffer[4096];
  while (getmntent_r(file, &entry, buffer, sizeof buffer))
    out.push_back({entry.mnt_type ? entry.mnt_type : "", entry.mnt_dir ? entry.mnt_dir : ""});
  endmntent(file);
  return out;
}

// Gives the kernel's name for the machine type, such as x86_64, or an empty string when uname
// fails.
std::string HardwareModel() {
  struct utsname name {};
  return uname(&name) == 0 ? name.machine : "";
}

std::string ShortVersion() { return FOLIVO_VERSION; }

}  // namespace platform::files
