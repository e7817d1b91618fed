// File and path conveniences: the app's Documents and Application Support
// folders (computed once), media types by extension, file sizes and
// existence, short texts kept in extended attributes, component-wise path
// tests and edits, a free file name in a folder, and paths trimmed to their
// place below those folders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pods {

struct BBFileTypes {
  static constexpr const char* jpegMimeType = "image/jpeg";
  static constexpr const char* pngMimeType = "image/png";
  static constexpr const char* publisherExtension = "pub";
  static constexpr const char* publisherMimeType = "application/vnd.ms-publisher";
};

// The folders, each made when missing and computed on first use (empty
// when it cannot be made, but for the documents folder: the one wanted is
// named even then, and is not a folder). URLs are file: URLs of the
// standardised paths.
const std::string& BBDocumentsDirectoryPath();
const std::string& BBDocumentsDirectoryURL();
const std::string& BBApplicationSupportDirectoryPath();
const std::string& BBApplicationSupportDirectoryURL();

// The media type of the path's extension (any case), from the system's
// type registry, else the fallbacks ("pub"); nothing without an extension.
std::optional<std::string> mimeTypeForPath(std::string_view path);
// 0 when the file's attributes cannot be read.
std::uint64_t fileSizeForPath(const std::string& path);
// Whether anything is at the path (a link, too, wherever it leads).
bool itemExistsAtPath(const std::string& path);
// The attribute's text (links followed): nothing when it is missing,
// empty or not UTF-8.
std::optional<std::string> xattrAtPath(const std::string& path, std::string_view name);
// Writes the text's bytes (no terminator), or removes the attribute when
// there is no text. Errors are ignored.
void setXattr(const std::optional<std::string>& text, const std::string& path, std::string_view name);

// Path components ("/" leads an absolute path) and their joining.
std::vector<std::string> pathComponents(std::string_view path);
std::string pathWithComponents(const std::vector<std::string>& components);
// Without "." and empty components, ".." taken back in absolute paths,
// without a trailing slash.
std::string stringByStandardizingPath(std::string_view path);
std::string lastPathComponent(std::string_view path);
std::string stringByDeletingLastPathComponent(std::string_view path);
std::string stringByAppendingPathComponent(std::string_view path, std::string_view component);
std::string pathExtension(std::string_view path);
std::string stringByDeletingPathExtension(std::string_view path);

std::string stringByReplacingLastPathComponentWithComponent(std::string_view path, std::string_view component);
// Unchanged (rebuilt) when the index is not below the count.
std::string stringByReplacingPathComponentAtIndex(std::string_view path, std::size_t index, std::string_view name);
std::string stringByReplacingPathExtensionWithExtension(std::string_view path, std::string_view extension);
// Whether q's components, standardised, begin p's.
bool pathStartsWithPath(std::string_view p, std::string_view q);
// As many leading (trailing) bytes removed as the argument has, without
// comparing them; empty when the text is shorter.
std::string stringByDeletingPrefix(std::string_view text, std::string_view prefix);
std::string stringByDeletingSuffix(std::string_view text, std::string_view suffix);

// File names are bytes on Linux: the file system keeps them as given, so
// the name is its own normal form and no repair is ever needed.
std::string normalizedFilename(std::string_view name);
// Renames the entries whose names change under normalizedFilename (none
// on Linux); the number renamed.
int normalizeFilenamesInDirectoryPath(const std::string& directory);

// Whether a name (a server's, a user's) can stand as one path component
// inside a folder: not empty, not "." or "..", no "/" or NUL, at most 255
// bytes (the file systems' limit).
bool isSinglePathComponent(std::string_view name);

// The first of name, base(1).ext, base(2).ext, ... that nothing in the
// directory has. The name must be one path component
// (isSinglePathComponent); after kMaxUniqueNameTries candidates it gives up.
inline constexpr int kMaxUniqueNameTries = 10000;
std::optional<std::string> uniquePathInDirectoryPath(const std::string& directory, std::string_view filename);

// A path as archives keep it, the same on another machine: after the first
// component named as the Documents folder is ("/a/b.pdf" for
// Documents/a/b.pdf); else, with more than one component, from the last
// component named as the Application Support folder is ("folivo/x");
// else the standardised path.
std::string trimmedPathFromFullPath(std::string_view path);
// The inverse: a trimmed path beginning with the Application Support
// folder's name lies beside that folder, any other in Documents; empty for
// an empty path.
std::string fullPathFromTrimmedPath(std::string_view trimmed);

}  // namespace pods
