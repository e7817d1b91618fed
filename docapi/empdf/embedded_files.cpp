// The embedded files and portfolio folders of empdf::PDFDocument: folder
// paths to folder IDs, the files of a folder, and an embedded file's bytes
// streamed to the document client in blocks.
//
// A file's name comes from its file specification (UF, else F); the
// client is given a plain base name only: what follows the last "/" or
// "\", without control characters, never "." or "..", so that a viewer
// writing the file out cannot be led outside the folder it chose. Names
// are unique in their folder (a name met again is numbered), so that each
// file is listed, asked for and written as itself.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "docapi/empdf/document_metadata.h"
#include "docapi/empdf/embedded_files.h"
#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/name_tree_entries.h"
#include "docapi/empdf/pdf_document.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

// The most bytes handed to the client in one call, so it is asked whether to go on at least once
// for each 2048 bytes.
constexpr std::size_t kFileDataBlock = 2048;
// A folder tree deeper or wider than this is damage, not a portfolio.
constexpr int kFolderWalkLimit = 1 << 16;

// Orders references by object number and then generation, so that sets of them can tell which
// folders have been met.
struct FolderOrder {
  bool operator()(store::ObjectReference a, store::ObjectReference b) const {
    return a.number != b.number ? a.number < b.number : a.generation < b.generation;
  }
};

// The folder's subfolders: its Child and the Next siblings, each once.
std::vector<store::Dictionary> subfolders(const store::Dictionary& folder) {
  std::vector<store::Dictionary> found;
  std::set<store::ObjectReference, FolderOrder> seen;
  std::optional<store::Dictionary> next = folder.GetOptionalDictionary("Child");
  while (next && found.size() < kFolderWalkLimit) {
    // A Next chain that returns to a folder already listed ends the walk. A folder without an
    // object reference cannot be recognised again, so for those only the size limit ends a long
    // chain.
    if (const std::optional<store::ObjectReference> self = store::GetObjectReference(*next)) {
      if (!seen.insert(*self).second) break;
    }
    found.push_back(*next);
    next = next->GetOptionalDictionary("Next");
  }
  return found;
}

// A Name that is missing or not a string gives an empty name, which walkPath never matches because
// it skips empty components.
std::string folderName(const store::Dictionary& folder) {
  const store::Object name = folder.Get("Name");
  return name.GetKind() == store::ObjectKind::kString ? textStringToUTF8(name) : std::string();
}

// The folder a path names, from the root folder; empty when a component
// matches no subfolder.
std::optional<store::Dictionary> walkPath(const store::Dictionary& root, std::string_view path) {
  store::Dictionary current = root;
  std::size_t at = 0;
  // The bound includes the path's size so that the part after the last slash is looked at too.
  // Empty components are skipped: "/" and an empty path both give the root, and "/a//b/" is the
  // same as "a/b".
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    const std::string_view component = path.substr(at, slash - at);
    at = slash + 1;
    if (component.empty()) continue;
    bool matched = false;
    // The first subfolder with the name wins, and the walk never goes back to try a later one of
    // the same name.
    for (const store::Dictionary& folder : subfolders(current)) {
      if (folderName(folder) == component) {
        current = folder;
        matched = true;
        break;
      }
    }
    if (!matched) return std::nullopt;
  }
  return current;
}

// Looks for the root under Collection and then Folders in the catalog. A missing root is no error
// to the callers: getPortfolioFolderIndex answers 0 for it and the name listing is empty.
std::optional<store::Dictionary> folderRoot(store::Store& current) {
  const std::optional<store::Dictionary> collection =
      current.GetRoot().GetOptionalDictionary("Collection");
  return collection ? collection->GetOptionalDictionary("Folders") : std::nullopt;
}

}  // namespace

std::string plainFileName(std::string_view name) {
  // Both separators count, whatever the platform: "../../y" becomes "y", and "a\b/c" becomes "c".
  const std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  std::string plain;
  for (const char c : name) {
    // Without the unsigned conversion, UTF-8 bytes from 0x80 up could be negative and would be
    // dropped as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    plain.push_back(c);
  }
  // The check comes after the control characters are gone, since dropping one can turn a
  // harmless-looking name into "..".
  if (plain.empty() || plain == "." || plain == "..") return kUnnamedAttachment;
  return plain;
}

// Takes the folder from the name tree key and the name from the file specification. A key
// "<12>report.pdf" gives folder 12; a key without such a prefix leaves the entry's folder at its
// default.
EmbeddedFileEntry parseEmbeddedFileEntry(const store::Object& key, const store::Object& value) {
  EmbeddedFileEntry entry;
  const std::string text = textStringToUTF8(key);
  if (text.size() > 2 && text[0] == '<') {
    const std::size_t close = text.find('>');
    // Between one and nine digits are accepted, so the largest value, 999999999, fits the integer
    // conversion. "<>" and prefixes with anything but digits are not taken as a folder.
    bool digits = close != std::string::npos && close > 1 && close <= 10;
    for (std::size_t i = 1; digits && i < close; ++i) digits = text[i] >= '0' && text[i] <= '9';
    if (digits) entry.folder = std::stoi(text.substr(1, close - 1));
  }
  const store::Dictionary spec = value.AsDictionary();
  entry.specification = spec;
  const store::Object uf = spec.Get("UF");
  const std::string name = uf.GetKind() == store::ObjectKind::kString
                               ? textStringToUTF8(uf)
                               : textStringToUTF8(spec.GetRequired("F"));
  entry.name = plainFileName(name);
  return entry;
}

// Lists the files of all folders in the order the name tree gives them. Names are already plain
// but not yet unique; folderEntries does that for one folder.
std::vector<EmbeddedFileEntry> embeddedFileEntries(PDFDocument& document) {
  std::vector<EmbeddedFileEntry> entries;
  const std::optional<store::Dictionary> names =
      document.store()->GetRoot().GetOptionalDictionary("Names");
  const std::optional<store::Dictionary> tree =
      names ? names->GetOptionalDictionary("EmbeddedFiles") : std::nullopt;
  if (!tree) return entries;
  forEachNameTreeEntry(*tree, [&](const store::Object& key, const store::Object& value) {
    entries.push_back(parseEmbeddedFileEntry(key, value));
    return true;
  });
  return entries;
}

std::string numberedFileName(const std::string& name, int n) {
  const std::size_t dot = name.rfind('.');
  // The number goes before the last extension: "report.pdf" becomes "report (1).pdf". A dot in
  // first place starts no extension, so ".profile" becomes ".profile (1)".
  const std::size_t stem = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, stem) + " (" + std::to_string(n) + ")" + name.substr(stem);
}

std::vector<EmbeddedFileEntry> folderEntries(PDFDocument& document, std::int32_t folder) {
  std::vector<EmbeddedFileEntry> entries;
  for (EmbeddedFileEntry& entry : embeddedFileEntries(document))
    if (entry.folder == folder) entries.push_back(std::move(entry));
  // Each name as the file gives it is its first holder's; a later holder
  // takes the first numbered name that no file of the folder has.
  std::set<std::string> taken;
  // All names are collected before any is numbered, so that a new name cannot take one that a
  // later file already has. For "a.txt", "a.txt" and "a (1).txt", the second becomes "a (2).txt"
  // and the third keeps its name.
  for (const EmbeddedFileEntry& entry : entries) taken.insert(entry.name);
  std::set<std::string> given;
  for (EmbeddedFileEntry& entry : entries) {
    if (given.insert(entry.name).second) continue;
    for (int n = 1;; ++n) {
      std::string numbered = numberedFileName(entry.name, n);
      if (taken.insert(numbered).second) {
        entry.name = std::move(numbered);
        break;
      }
    }
    given.insert(entry.name);
  }
  return entries;
}

// The ID of the folder a path names, or -1 when there is none or the lookup fails. A document that
// is no portfolio but has embedded files answers 0 for any path that is not null, so its files are
// looked up in folder 0.
std::int32_t PDFDocument::getPortfolioFolderIndex(const nq::String& path) {
  try {
    if (!loaded_ || !store()) return -1;
    if (!portfolio_) return path.isNull() || !hasEmbeddedFiles() ? -1 : 0;
    if (path.isNull()) return -1;
    const std::optional<store::Dictionary> root = folderRoot(*store());
    if (!root) return 0;
    const std::optional<store::Dictionary> folder = walkPath(*root, path.view());
    return folder ? folder->GetRequiredInteger("ID") : -1;
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getPortfolioFolderIndex", kSeverityError);
    return -1;
  }
}

// A failed lookup also gives -1, so a folder that could not be read counts as not existing.
bool PDFDocument::portfolioFolderExists(const nq::String& path) {
  return getPortfolioFolderIndex(path) != -1;
}

// The list is declared outside the try block, so a failure part way through returns the names
// gathered until then.
std::vector<nq::String> PDFDocument::getPortfolioChildrenFolderNames(const nq::String& path) {
  std::vector<nq::String> names;
  try {
    if (!loaded_ || !store() || !portfolio_ || path.isNull()) return names;
    const std::optional<store::Dictionary> root = folderRoot(*store());
    if (!root) return names;
    const std::optional<store::Dictionary> folder = walkPath(*root, path.view());
    if (!folder) return names;
    for (const store::Dictionary& child : subfolders(*folder)) {
      const std::string name = folderName(child);
      names.emplace_back(name.data(), name.size());
    }
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getPortfolioChildrenFolderNames",
                           kSeverityError);
  }
  return names;
}

std::vector<nq::String> PDFDocument::getPortfolioChildrenFileNames(const nq::String& path) {
  std::vector<nq::String> names;
  try {
    if (!loaded_ || !store() || path.isNull() || !hasEmbeddedFiles()) return names;
    const std::int32_t folder = getPortfolioFolderIndex(path);
    if (folder < 0) return names;
    // Names come from folderEntries, numbered where needed, and are the ones findEmbeddedFile
    // compares against. Both must keep using it, or a listed name might not be found again.
    for (const EmbeddedFileEntry& entry : folderEntries(*this, folder))
      names.emplace_back(entry.name.data(), entry.name.size());
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getPortfolioChildrenFileNames",
                           kSeverityError);
  }
  return names;
}

// Compares the plain, numbered name, not the one written in the file. Exceptions from reading the
// entries are left to the callers, which catch and report them.
std::optional<EmbeddedFileEntry> findEmbeddedFile(PDFDocument& document, const nq::String& path,
                                                  const nq::String& fileName) {
  if (!document.loaded() || !document.store() || path.isNull() || fileName.isNull() ||
      !document.hasEmbeddedFiles())
    return std::nullopt;
  const std::int32_t folder = document.getPortfolioFolderIndex(path);
  if (folder < 0) return std::nullopt;
  for (EmbeddedFileEntry& entry : folderEntries(document, folder))
    if (entry.name == fileName.view()) return std::move(entry);
  return std::nullopt;
}

bool PDFDocument::portfolioFileExists(const nq::String& path, const nq::String& fileName) {
  try {
    return findEmbeddedFile(*this, path, fileName).has_value();
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::portfolioFileExists", kSeverityError);
    return false;
  }
}

// Sends the client a begin call, then the data in pieces, then an end call. Only the end call and
// a true result mean that the whole file was delivered: a refusal by the client or an exception
// after the begin call leaves without it.
bool PDFDocument::getPortfolioFileData(const nq::String& path, const nq::String& fileName) {
  try {
    if (!client_) return false;
    const std::optional<EmbeddedFileEntry> entry = findEmbeddedFile(*this, path, fileName);
    if (!entry) return false;
    client_->portfolioFileDataBegin(nq::String(entry->name.data(), entry->name.size()));
    const store::Dictionary stream = entry->specification.GetDictionary("EF").GetDictionary("F");
    // Declared before the data stream, so it is destroyed after the stream.
    mvk::transient_heap_scope scope;
    // A stream whose data has been replaced in the open document is read from the replacement.
    const mvk::owned_data_block_stream data = stream.payload().HasReplacedData()
                                                  ? stream.OpenReplacedStream()
                                                  : stream.OpenStream(true, nullptr);
    if (!data) throw mvk::corrupt_data();
    mvk::data_block block = data->next_block();
    std::size_t offset = 0;
    for (;;) {
      // The client is asked before each piece, so it can stop a large file midway.
      if (!client_->shouldContinueOperation(nqdoc::kOperationPortfolioFileData)) return false;
      if (offset >= block.length) {
        block = data->next_block();
        offset = 0;
      }
      // A block of 5000 bytes goes out as 2048, 2048 and 904; the next turn then fetches another
      // block.
      const std::size_t length = std::min(kFileDataBlock, block.length - offset);
      client_->portfolioFileDataReceived(block.data + offset, length);
      // An empty piece marks the end of the data. The client receives it as a call with length 0
      // just before the end call.
      if (length == 0) {
        client_->portfolioFileDataEnd();
        return true;
      }
      offset += length;
    }
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getPortfolioFileData", kSeverityError);
    return false;
  }
}

nq::String PDFDocument::getDefaultattachmentPath() {
  try {
    if (!loaded_ || !store() || !portfolio_) return nq::String("");
    const store::Dictionary collection = store()->GetRoot().GetDictionary("Collection");
    const store::Object view = collection.Get("View");
    if (view.GetKind() != store::ObjectKind::kName) return nq::String("");
    const std::string_view letters = view.GetBytes();
    // Only a View name starting with H, in either case, leads to a default attachment.
    if (letters.empty() || (letters[0] != 'H' && letters[0] != 'h')) return nq::String("");
    const std::vector<EmbeddedFileEntry> entries = embeddedFileEntries(*this);
    if (entries.empty()) return nq::String("");
    // The first entry of the tree is also the first holder of its name in its folder, so
    // folderEntries never numbers it and this name can be used to ask for the file.
    return nq::String(entries.front().name.data(), entries.front().name.size());
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getDefaultattachmentPath", kSeverityError);
    return nq::String("");
  }
}

nq::String PDFDocument::getFolderNameForIndex(std::int32_t index) {
  try {
    if (index < 0 || !loaded_ || !store() || !portfolio_) return nq::String();
    // Index 0 is answered as the root path without reading the folder tree.
    if (index == 0) return nq::String("/");
    const std::optional<store::Dictionary> root = folderRoot(*store());
    if (!root) return nq::String();
    // Breadth first over the whole folder tree, each folder once.
    std::set<store::ObjectReference, FolderOrder> seen;
    std::vector<store::Dictionary> level{*root};
    int visited = 0;
    while (!level.empty() && visited < kFolderWalkLimit) {
      std::vector<store::Dictionary> below;
      for (const store::Dictionary& folder : level) {
        // Folders are counted across all levels. Passing the limit leaves this loop and then fails
        // the outer condition, so the search ends.
        if (++visited > kFolderWalkLimit) break;
        const store::Object id = folder.Get("ID");
        // An ID that is missing or not an integer is passed over, but the folder's children are
        // still searched.
        if (id.GetKind() == store::ObjectKind::kInteger && id.GetInteger() == index) {
          const std::string name = folderName(folder);
          return nq::String(name.data(), name.size());
        }
        for (const store::Dictionary& child : subfolders(folder)) {
          const std::optional<store::ObjectReference> self = store::GetObjectReference(child);
          // A folder already queued is not queued again, so a tree that links back into itself
          // does not repeat its branches.
          if (self && !seen.insert(*self).second) continue;
          below.push_back(child);
        }
      }
      level = std::move(below);
    }
    return nq::String();
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getFolderNameForIndex", kSeverityError);
    return nq::String();
  }
}

}  // namespace empdf
