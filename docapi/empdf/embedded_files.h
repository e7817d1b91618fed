// The entries of a document's embedded files (its EmbeddedFiles name tree)
// as the portfolio operations of empdf::PDFDocument read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docapi/nq/string.h"
#include "engine/store/dictionary.h"

namespace empdf {

class PDFDocument;

// The name given for a file whose own name leaves nothing usable.
inline constexpr char kUnnamedAttachment[] = "attachment";

struct EmbeddedFileEntry {
  // From a key "<n>name", else 0.
  std::int32_t folder = 0;
  // A plain base name (plainFileName).
  std::string name;
  morvane::pdf::store::Dictionary specification;
};

// What follows the last "/" or "\" of the name, without control
// characters; kUnnamedAttachment for what is then empty, "." or "..".
std::string plainFileName(std::string_view name);

// One name-tree pair as an entry; a value that is not a file
// specification, or one without UF or F string, is mvk::corrupt_data.
EmbeddedFileEntry parseEmbeddedFileEntry(const morvane::pdf::store::Object& key,
                                         const morvane::pdf::store::Object& value);

// Every entry of the tree, in tree order (every depth, each node once).
std::vector<EmbeddedFileEntry> embeddedFileEntries(PDFDocument& document);

// "name (n).ext" ("name (n)" without an extension).
std::string numberedFileName(const std::string& name, int n);

// The entries of one folder in tree order, each name unique in it: a
// name met again takes the first numbered one no file of the folder has
// ("dup.txt", "dup (1).txt", "dup (2).txt").
std::vector<EmbeddedFileEntry> folderEntries(PDFDocument& document, std::int32_t folder);

// The entry of the folder the path names with that (unique) file name.
std::optional<EmbeddedFileEntry> findEmbeddedFile(PDFDocument& document, const nq::String& path,
                                                  const nq::String& fileName);

}  // namespace empdf
