// Test support only (used by the *_test.cpp files of engine/fonts): the font
// programs the comparison tests read: the CFF faces of Debian's
// fonts-urw-base35 and the FontFile3 programs embedded in the shared
// corpus's PDF files, decoded as the store decodes them.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "engine/store/xref_entry.h"
#include "tests/support/chunked_data.h"
#include "engine/fonts/testing/font_oracles.h"
#include "tests/support/testing.h"

namespace morvane::fonts::testing {

struct FontProgram {
  std::string name;  // where it came from, for messages
  std::string bytes;
};

// The files of one fonts-urw-base35 folder with the extension, sorted by
// name; every step-th (all of them with FOLIVO_FULL_CORPUS set). Empty when
// not installed.
inline std::vector<FontProgram> UrwFonts(const std::filesystem::path& folder,
                                         const std::string& extension, std::size_t step) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  if (std::getenv("FOLIVO_FULL_CORPUS")) step = 1;
  std::vector<FontProgram> fonts;
  for (std::size_t i = 0; i < files.size(); i += step)
    fonts.push_back({files[i].filename().string(), folivo::testing::ReadFile(files[i])});
  return fonts;
}

// The OpenType CFF faces.
inline std::vector<FontProgram> UrwCffFonts(std::size_t step) {
  return UrwFonts("/usr/share/fonts/opentype/urw-base35", ".otf", step);
}

// The Type 1 faces (.t1, PostScript text with binary eexec).
inline std::vector<FontProgram> UrwType1Fonts(std::size_t step) {
  return UrwFonts("/usr/share/fonts/type1/urw-base35", ".t1", step);
}

// The decoded font streams under key ("FontFile", "FontFile2" or
// "FontFile3") of the font descriptors of one PDF file, in object order.
inline std::vector<FontProgram> EmbeddedFontPrograms(const std::filesystem::path& pdf,
                                                     const char* key) {
  std::vector<FontProgram> programs;
  pdf::store::Store store(mvk::make_shared_file_data_store(pdf.c_str()));
  store.Open();
  for (std::int32_t n = 1; n <= store.GetHighestObjectNumber(); ++n) {
    const pdf::store::XRefEntry entry = store.FindXRefEntry(n);
    if (entry.type != pdf::store::XRefEntry::kInUse && entry.type != pdf::store::XRefEntry::kCompressed)
      continue;
    try {
      const pdf::store::Object object = store.GetObject({n, entry.generation});
      if (object.GetKind() != pdf::store::ObjectKind::kDictionary) continue;
      const pdf::store::Dictionary descriptor = object.AsDictionary();
      const auto file = descriptor.Get(key);
      if (file.GetKind() != pdf::store::ObjectKind::kDictionary) continue;
      auto stream = file.AsDictionary().OpenStream(false, nullptr);
      programs.push_back({pdf.filename().string() + " object " + std::to_string(n),
                          folivo::testing::DrainStream(*stream)});
    } catch (const std::exception&) {
      // Objects the store cannot read are no font programs to compare.
    }
  }
  return programs;
}

// The FontFile3 streams (CFF, CID-keyed CFF or OpenType) of one PDF file.
inline std::vector<FontProgram> EmbeddedFontFile3Programs(const std::filesystem::path& pdf) {
  return EmbeddedFontPrograms(pdf, "FontFile3");
}

// Corpus files with FontFile3 programs (tests/fixtures/fonts lists them):
// the ones the font tests name, and every tenth of the others; all of them
// with FOLIVO_FULL_CORPUS set.
inline std::vector<std::string> CorpusCffPdfs() {
  static const std::vector<std::string> named = {"cid_cff.pdf", "text_clip_cff_cid.pdf",
                                                 "issue_cff_unsigned_bbox.pdf", "glyph_accent.pdf",
                                                 "mmtype1.pdf"};
  std::vector<std::string> files = named;
  const bool all = std::getenv("FOLIVO_FULL_CORPUS") != nullptr;
  std::size_t index = 0;
  for (const std::string& line :
       Lines(folivo::testing::ReadFile(folivo::testing::FixturePath("fonts/fontfile3-corpus.txt")))) {
    if (line.empty() || line[0] == '#') continue;
    if (std::find(named.begin(), named.end(), line) != named.end()) continue;
    if (all || index++ % 10 == 0) files.push_back(line);
  }
  return files;
}

// Corpus files with FontFile (Type 1) programs: the ones the font tests
// name and a fixed few others.
inline std::vector<std::string> CorpusType1Pdfs() {
  return {"tracemonkey_annotation_on_page_8.pdf", "issue845r.pdf"};
}

}  // namespace morvane::fonts::testing
