/*
 * Finds the app's folders, answers questions about files, and edits paths as text. The
 * component-wise edits split a path with pathComponents and join it again with pathWithComponents,
 * so doubled and trailing slashes vanish on the way. The two folders sit in function-local
 * statics, filled on first use and unchanged for the rest of the process. Trimming and restoring
 * archived paths build on both: they compare components with the last component of each folder.
 */
#include "pods/building-blocks/file_utilities.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/files/files.h"
#include "platform/files/folder_problems.h"

namespace pods {

namespace {

struct Folder {
  std::string path;
  std::string url;
};

Folder MakeFolder(const std::string& path) {
  if (path.empty()) return {};
  const std::string standard = stringByStandardizingPath(path);
  return {standard, "file://" + standard};
}

const Folder& Documents() {
  // One that cannot be made is still the one named: what goes there fails
  // as in a folder that cannot be written, never lands in the working folder.
  static const Folder folder = [] {
    // The language runs this initialiser once, even when several threads ask first at the same
    // time.
    const std::string made = platform::files::DocumentsFolder();
    return MakeFolder(made.empty() ? platform::files::WantedDocumentsFolder() : made);
  }();
  return folder;
}

const Folder& ApplicationSupport() {
  static const Folder folder = MakeFolder(platform::files::ApplicationSupportFolder());
  return folder;
}

// Decodes each sequence and checks the resulting code point. For the bytes c3 a9, n is 1, the lead
// byte gives 3, and 3 << 6 | 0x29 is 0xe9.
bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes, -1 for a byte that cannot lead. Two-byte leads start
    // at 0xc2 because 0xc0 and 0xc1 could only spell ASCII in an overlong form.
    const int n = c < 0x80 ? 0 : c >= 0xc2 && c < 0xe0 ? 1 : c >= 0xe0 && c < 0xf0 ? 2 : c >= 0xf0 && c < 0xf5 ? 3 : -1;
    // The sequence takes n + 1 bytes, so more than n must be left; this check has to come before
    // the loop that reads s[i + k].
    if (n < 0 || s.size() - i <= static_cast<std::size_t>(n)) return false;
    // The shift leaves the payload bits of the lead byte: 0x1f, 0x0f or 0x07 for n of 1, 2 or 3.
    std::uint32_t cp = n == 0 ? c : c & (0x3f >> n);
    for (int k = 1; k <= n; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t >> 6) != 2) return false;
      cp = cp << 6 | (t & 0x3f);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((n == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) || (n == 3 && (cp < 0x10000 || cp > 0x10ffff)))
      return false;
    i += static_cast<std::size_t>(n) + 1;
  }
  return true;
}

}  // namespace

const std::string& BBDocumentsDirectoryPath() { return Documents().path; }
const std::string& BBDocumentsDirectoryURL() { return Documents().url; }
const std::string& BBApplicationSupportDirectoryPath() { return ApplicationSupport().path; }
const std::string& BBApplicationSupportDirectoryURL() { return ApplicationSupport().url; }

std::optional<std::string> mimeTypeForPath(std::string_view path) {
  std::string lower(path);
  // The lambda takes an unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string extension = pathExtension(lower);
  if (extension.empty()) return std::nullopt;
  // The system's answer comes first; the built-in type serves only where the system has none.
  if (auto type = platform::files::MediaTypeForExtension(extension)) return type;
  if (extension == BBFileTypes::publisherExtension) return std::string(BBFileTypes::publisherMimeType);
  return std::nullopt;
}

// Follows links, so a link reports the size of its target. A result of 0 may mean an empty file as
// well as a failed stat.
std::uint64_t fileSizeForPath(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::optional<std::string> xattrAtPath(const std::string& path, std::string_view name) {
  std::optional<std::string> value = platform::files::GetAttribute(path, name);
  if (!value || value->empty() || !IsUtf8(*value)) return std::nullopt;
  return value;
}

void setXattr(const std::optional<std::string>& text, const std::string& path, std::string_view name) {
  if (text)
    platform::files::SetAttribute(path, name, *text);
  else
    platform::files::RemoveAttribute(path, name);
}

// "/a//b/" gives "/", "a", "b". The root is a component of its own, so in an absolute path the
// first name has index 1.
std::vector<std::string> pathComponents(std::string_view path) {
  std::vector<std::string> components;
  if (!path.empty() && path.front() == '/') components.push_back("/");
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    // Empty runs are skipped, which also passes over the leading slash already recorded above.
    if (end > at) components.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  return components;
}

// A "/" counts only at the very start and is ignored later on. No separator is added after the
// root, so "/" and "a" join to "/a", not "//a".
std::string pathWithComponents(const std::vector<std::string>& components) {
  std::string path;
  for (const std::string& c : components) {
    if (c == "/") {
      if (path.empty()) path = "/";
      continue;
    }
    if (!path.empty() && path.back() != '/') path += '/';
    path += c;
  }
  return path;
}

// Works on the text alone and resolves no links. "/a/../b" becomes "/b"; a relative path keeps its
// ".." because what it would take back may lie outside the text.
std::string stringByStandardizingPath(std::string_view path) {
  const std::vector<std::string> in = pathComponents(path);
  const bool absolute = !in.empty() && in.front() == "/";
  std::vector<std::string> out;
  for (const std::string& c : in) {
    if (c == ".") continue;
    if (c == ".." && absolute) {
      // The size test keeps the root in place, so "/../a" becomes "/a" and stays absolute.
      if (out.size() > 1) out.pop_back();
      continue;
    }
    out.push_back(c);
  }
  return pathWithComponents(out);
}

std::string lastPathComponent(std::string_view path) {
  const std::vector<std::string> c = pathComponents(path);
  return c.empty() ? std::string() : c.back();
}

std::string stringByDeletingLastPathComponent(std::string_view path) {
  std::vector<std::string> c = pathComponents(path);
  // The root is its own parent, and an empty path stays empty.
  if (c.empty() || (c.size() == 1 && c[0] == "/")) return std::string(c.empty() ? "" : "/");
  c.pop_back();
  return pathWithComponents(c);
}

// A leading slash in the component does not start again at the root: "/a" with "/b" gives "/a/b".
std::string stringByAppendingPathComponent(std::string_view path, std::string_view component) {
  std::vector<std::string> c = pathComponents(path);
  for (std::string& extra : pathComponents(component))
    if (extra != "/") c.push_back(std::move(extra));
  return pathWithComponents(c);
}

// Takes what follows the last dot of the last component: "a.tar.gz" gives "gz", and a name ending
// in a dot gives nothing.
std::string pathExtension(std::string_view path) {
  const std::string last = lastPathComponent(path);
  const std::size_t dot = last.rfind('.');
  // A leading dot names a hidden file; it starts no extension.
  return dot == std::string::npos || dot == 0 || last == "/" ? std::string() : last.substr(dot + 1);
}

// The rebuilt path ends exactly with the extension, so it can be cut by length: "/a/report.docx"
// has 14 bytes, and 14 - 4 - 1 leaves "/a/report". Cutting the path as given would go wrong after
// a trailing slash.
std::string stringByDeletingPathExtension(std::string_view path) {
  const std::string extension = pathExtension(path);
  std::string p = pathWithComponents(pathComponents(path));
  return extension.empty() ? p : p.substr(0, p.size() - extension.size() - 1);
}

std::string stringByReplacingLastPathComponentWithComponent(std::string_view path, std::string_view component) {
  return stringByAppendingPathComponent(stringByDeletingLastPathComponent(path), component);
}

std::string stringByReplacingPathComponentAtIndex(std::string_view path, std::size_t index, std::string_view name) {
  std::vector<std::string> c = pathComponents(path);
  if (index < c.size()) c[index] = std::string(name);
  return pathWithComponents(c);
}

std::string stringByReplacingPathExtensionWithExtension(std::string_view path, std::string_view extension) {
  return stringByDeletingPathExtension(path) + "." + std::string(extension);
}

bool pathStartsWithPath(std::string_view p, std::string_view q) {
  const std::vector<std::string> pc = pathComponents(stringByStandardizingPath(p));
  const std::vector<std::string> qc = pathComponents(stringByStandardizingPath(q));
  // std::equal reads as many components of pc as qc has, so the length must be checked first.
  // Comparing components keeps "/a/bc" from counting as below "/a/b".
  if (pc.size() < qc.size()) return false;
  return std::equal(qc.begin(), qc.end(), pc.begin());
}

std::string stringByDeletingPrefix(std::string_view text, std::string_view prefix) {
  return prefix.size() >= text.size() ? std::string() : std::string(text.substr(prefix.size()));
}

std::string stringByDeletingSuffix(std::string_view text, std::string_view suffix) {
  return suffix.size() >= text.size() ? std::string() : std::string(text.substr(0, text.size() - suffix.size()));
}

std::string normalizedFilename(std::string_view name) { return std::string(name); }

int normalizeFilenamesInDirectoryPath(const std::string& directory) { return 0; }

bool isSinglePathComponent(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The plain name is the first try, so the last one is base(9999). Nothing is created here: the
// path is free only until something else takes it.
std::optional<std::string> uniquePathInDirectoryPath(const std::string& directory, std::string_view filename) {
  if (!isSinglePathComponent(filename)) return std::nullopt;
  const std::string extension = pathExtension(filename);
  const std::string base = extension.empty() ? std::string(filename)
                                             : std::string(filename.substr(0, filename.size() - extension.size() - 1));
  std::string candidate(filename);
  for (int n = 1; n <= kMaxUniqueNameTries; ++n) {
    const std::string path = stringByAppendingPathComponent(directory, candidate);
    if (!itemExistsAtPath(path)) return path;
    candidate = base + "(" + std::to_string(n) + ")" + (extension.empty() ? "" : "." + extension);
  }
  return std::nullopt;
}

// Uses lstat, not stat, so that a link leading nowhere still counts; uniquePathInDirectoryPath
// relies on this to pass over such names.
bool itemExistsAtPath(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The Documents name is looked for first and from the front, the Application Support name only
// after that and from the back. The folders are matched by name, not by full path, so a path from
// another home directory trims the same way.
std::string trimmedPathFromFullPath(std::string_view path) {
  const std::string standard = stringByStandardizingPath(path);
  std::vector<std::string> c = pathComponents(standard);
  const std::string documents = lastPathComponent(BBDocumentsDirectoryPath());
  if (!documents.empty()) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (c[i] != documents || c[i] == "/") continue;
      // The leading "/" marks the result as lying in Documents, where a path below Application
      // Support starts with that folder's name instead.
      std::vector<std::string> rest = {"/"};
      rest.insert(rest.end(), c.begin() + static_cast<std::ptrdiff_t>(i) + 1, c.end());
      return pathWithComponents(rest);
    }
  }
  const std::string support = lastPathComponent(BBApplicationSupportDirectoryPath());
  if (c.size() > 1 && !support.empty()) {
    // The test comes before the decrement, so the unsigned index visits 0 as well and ends without
    // wrapping into the body.
    for (std::size_t i = c.size(); i-- > 0;) {
      if (c[i] != support) continue;
      return pathWithComponents(std::vector<std::string>(c.begin() + static_cast<std::ptrdiff_t>(i), c.end()));
    }
  }
  return standard;
}

std::string fullPathFromTrimmedPath(std::string_view trimmed) {
  if (trimmed.empty()) return std::string();
  const std::vector<std::string> c = pathComponents(trimmed);
  const std::string support = BBApplicationSupportDirectoryPath();
  // The trimmed path still carries the support folder's name, so it is appended to that folder's
  // parent; appending it to the folder itself would repeat the name.
  if (!c.empty() && !support.empty() && c.front() == lastPathComponent(support))
    return stringByStandardizingPath(
        stringByAppendingPathComponent(stringByDeletingLastPathComponent(support), trimmed));
  return stringByStandardizingPath(stringByAppendingPathComponent(BBDocumentsDirectoryPath(), trimmed));
}

}  // namespace pods
