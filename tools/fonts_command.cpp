// folivo fonts FILE [--page N] [--json] [--password PW]: the fonts the
// pages use (page resources and the forms, patterns, Type 3 resources and
// annotation appearances they reach; each font dictionary once) as
// pdffonts lists them: name, type, encoding, whether the program is
// embedded, a subset, whether a ToUnicode map is given, the object; then
// where folivo takes the glyphs from and whether the font can be drawn.
// Exit 0; 1 for usage errors or a page out of range; 2 when the file
// cannot be opened; 3 when a password is missing or wrong.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/document/document_caches.h"
#include "engine/document/page_map.h"
#include "engine/fonts/embedded_program.h"
#include "engine/fonts/pdf_font_cache.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/container_impl.h"
#include "engine/store/store.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/file_arguments.h"
#include "tools/json_output.h"
#include "tools/page_fonts.h"

namespace folivo::cli {
namespace {

using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;

struct FontsOptions {
  FileArguments file;
  std::optional<std::int32_t> page;
  bool json = false;
};

struct FontRow {
  std::string name, type, encoding;
  bool embedded = false, subset = false, unicode = false;
  std::optional<morvane::pdf::store::ObjectReference> object;
  std::string program;
  bool usable = false;
};

std::string NameOf(const Object& value) {
  if (value.GetKind() == ObjectKind::kName || value.GetKind() == ObjectKind::kString)
    return std::string(value.GetBytes());
  return {};
}

bool IsStream(const Object& value) {
  return value.GetKind() == ObjectKind::kDictionary && value.AsDictionary().payload().HasStream();
}

// The bytes as UTF-8 when they are, else each byte as its Latin-1
// character (as pdffonts prints a name's bytes).
std::string TextOfBytes(std::string_view bytes) {
  bool utf8 = true;
  for (std::size_t i = 0; i < bytes.size() && utf8;) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) utf8 = false;
    for (std::size_t k = 1; utf8 && k < length; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 2) utf8 = false;
    i += length ? length : 1;
  }
  if (utf8) return std::string(bytes);
  std::string text;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x80) {
      text += byte;
    } else {
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// "ABCDEF+": six capitals and a plus sign.
bool IsSubsetName(const std::string& name) {
  if (name.size() < 7 || name[6] != '+') return false;
  for (int i = 0; i < 6; ++i)
    if (name[i] < 'A' || name[i] > 'Z') return false;
  return true;
}

// What an embedded program's first bytes say it is.
enum class DataKind { kOpenTypeCff, kSfnt, kCff, kType1, kOther };

DataKind ProgramDataKind(const Dictionary& stream) {
  try {
    mvk::owned_data_block_stream data = morvane::pdf::text::OpenDecodedStream(stream);
    const mvk::data_block block = data->next_block();
    if (block.length < 4) return DataKind::kOther;
    const std::string_view magic(reinterpret_cast<const char*>(block.data), 4);
    if (magic == "OTTO") return DataKind::kOpenTypeCff;
    if (magic == std::string_view("\0\1\0\0", 4) || magic == "true") return DataKind::kSfnt;
    if (magic.starts_with("%!") || magic.starts_with("\x80\x01")) return DataKind::kType1;
    // A CFF header: version 1, a header of at least four bytes, offsets of
    // one to four bytes.
    if (magic[0] == 1 && magic[2] >= 4 && magic[3] >= 1 && magic[3] <= 4) return DataKind::kCff;
  } catch (const std::exception&) {
  }
  return DataKind::kOther;
}

// The embedded program as pdffonts reads it: its kind, and whether a
// program stream is there at all.
struct ProgramData {
  bool embedded = false;
  DataKind data = DataKind::kOther;
};

// pdffonts' word for the font's type, from the Subtype and the embedded
// program's kind, as its bytes show it where they show one (a Type 1
// font's FontFile may hold CFF or TrueType data), else as the descriptor
// names it.
std::string TypeWord(const Dictionary& font, ProgramData& program) {
  const std::string subtype = NameOf(font.Get("Subtype"));
  if (subtype == "Type3") {
    program.embedded = true;
    return "Type 3";
  }
  Dictionary descriptor_owner = font;
  const bool cid = subtype == "Type0";
  std::string cid_subtype;
  if (cid) {
    const Object descendants = font.Get("DescendantFonts");
    if (descendants.GetKind() != ObjectKind::kArray || descendants.AsArray().size() == 0)
      return "unknown";
    const Object descendant = descendants.AsArray().Get(0);
    if (descendant.GetKind() != ObjectKind::kDictionary) return "unknown";
    descriptor_owner = descendant.AsDictionary();
    cid_subtype = NameOf(descriptor_owner.Get("Subtype"));
  }
  std::string key;
  bool open_type = false;
  const Object descriptor = descriptor_owner.Get("FontDescriptor");
  if (descriptor.GetKind() == ObjectKind::kDictionary) {
    for (const char* candidate : {"FontFile", "FontFile2", "FontFile3"}) {
      const Object file = descriptor.AsDictionary().Get(candidate);
      if (!IsStream(file)) continue;
      key = candidate;
      open_type = NameOf(file.AsDictionary().Get("Subtype")) == "OpenType";
      program.data = ProgramDataKind(file.AsDictionary());
      break;
    }
  }
  program.embedded = !key.empty();
  // OpenType data with CFF outlines are the CFF kinds, whatever the
  // Subtype; with TrueType outlines the TrueType kinds.
  const DataKind data = program.data;
  if (cid) {
    if (data == DataKind::kOpenTypeCff) return "CID Type 0C (OT)";
    if (open_type) return "CID TrueType (OT)";
    if (data == DataKind::kSfnt) return "CID TrueType";
    if (data == DataKind::kCff) return "CID Type 0C";
    if (cid_subtype == "CIDFontType2") return "CID TrueType";
    if (cid_subtype != "CIDFontType0") return "unknown";
    return key == "FontFile3" ? "CID Type 0C" : "CID Type 0";
  }
  if (data == DataKind::kOpenTypeCff) return "Type 1C (OT)";
  if (open_type) return "TrueType (OT)";
  if (data == DataKind::kSfnt) return "TrueType";
  if (data == DataKind::kCff) return "Type 1C";
  if (data == DataKind::kType1) return "Type 1";
  if (subtype == "TrueType") return "TrueType";
  if (subtype == "Type1" || subtype == "MMType1" || subtype == "core") {
    if (key == "FontFile3") return "Type 1C";
    if (key == "FontFile2") return "TrueType";
    return "Type 1";
  }
  return "unknown";
}

// The names pdffonts takes for the standard fonts when their program is
// not embedded (exactly these: "Times" or a subset tag is none of them).
bool IsStandardFontName(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "Arial", "Arial,Bold", "Arial,BoldItalic", "Arial,Italic", "Arial-Bold",
      "Arial-BoldItalic", "Arial-BoldItalicMT", "Arial-BoldMT", "Arial-Italic", "Arial-ItalicMT",
      "ArialMT", "Courier", "Courier,Bold", "Courier,BoldItalic", "Courier,Italic", "Courier-Bold",
      "Courier-BoldOblique", "Courier-Oblique", "CourierNew", "CourierNew,Bold",
      "CourierNew,BoldItalic", "CourierNew,Italic", "CourierNew-Bold", "CourierNew-BoldItalic",
      "CourierNew-Italic", "CourierNewPS-BoldItalicMT", "CourierNewPS-BoldMT",
      "CourierNewPS-ItalicMT", "CourierNewPSMT", "Helvetica", "Helvetica,Bold",
      "Helvetica,BoldItalic", "Helvetica,Italic", "Helvetica-Bold", "Helvetica-BoldItalic",
      "Helvetica-BoldOblique", "Helvetica-Italic", "Helvetica-Oblique", "Symbol", "Symbol,Bold",
      "Symbol,BoldItalic", "Symbol,Italic", "Times-Bold", "Times-BoldItalic", "Times-Italic",
      "Times-Roman", "TimesNewRoman", "TimesNewRoman,Bold", "TimesNewRoman,BoldItalic",
      "TimesNewRoman,Italic", "TimesNewRoman-Bold", "TimesNewRoman-BoldItalic",
      "TimesNewRoman-Italic", "TimesNewRomanPS", "TimesNewRomanPS-Bold",
      "TimesNewRomanPS-BoldItalic", "TimesNewRomanPS-BoldItalicMT", "TimesNewRomanPS-BoldMT",
      "TimesNewRomanPS-Italic", "TimesNewRomanPS-ItalicMT", "TimesNewRomanPSMT", "ZapfDingbats"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// pdffonts' word for the encoding. A simple font's Differences make it
// "Custom"; else a MacRoman, MacExpert or WinAnsi base names it; any other
// name counts as none. Without one: the built-in encoding of an embedded
// Type 1 or readable CFF program, "Standard" for an OpenType or unreadable
// CFF program, "WinAnsi" for TrueType, the standard encoding of a
// standard font that is not embedded. A Type 0 font's CMap by name; an
// embedded CMap is "Custom".
std::string EncodingWord(const Dictionary& font, const std::string& type,
                         const ProgramData& program) {
  const std::string subtype = NameOf(font.Get("Subtype"));
  const Object encoding = font.Get("Encoding");
  if (subtype == "Type0") {
    if (encoding.GetKind() == ObjectKind::kName) return std::string(encoding.GetBytes());
    return IsStream(encoding) ? "Custom" : "unknown";
  }
  Object base = encoding;
  if (encoding.GetKind() == ObjectKind::kDictionary) {
    const Dictionary dictionary = encoding.AsDictionary();
    if (dictionary.Get("Differences").GetKind() == ObjectKind::kArray) return "Custom";
    base = dictionary.Get("BaseEncoding");
  }
  const std::string base_name = NameOf(base);
  for (const char* known : {"MacRoman", "MacExpert", "WinAnsi"})
    if (base.GetKind() == ObjectKind::kName && base_name == std::string(known) + "Encoding")
      return known;
  if (subtype == "Type3") return "Standard";
  if (program.embedded) {
    if (type == "Type 1") return "Builtin";
    if (type == "Type 1C") return program.data == DataKind::kCff ? "Builtin" : "Standard";
    return type.starts_with("TrueType") ? "WinAnsi" : "Standard";
  }
  const Object base_font = font.Get("BaseFont");
  const std::string name = base_font.GetKind() == ObjectKind::kName ? NameOf(base_font) : "";
  if (IsStandardFontName(name)) {
    if (name.starts_with("Symbol")) return "Symbol";
    return name == "ZapfDingbats" ? "ZapfDingbats" : "Standard";
  }
  return subtype == "TrueType" ? "WinAnsi" : "Standard";
}

FontRow DescribeFont(const PageFont& use, morvane::pdf::text::PDFFontCache& cache) {
  FontRow row;
  const Dictionary& font = use.font;
  row.object = use.object;
  try {
    // Only a name is a BaseFont here, as pdffonts reads it.
    const Object base_font = font.Get("BaseFont");
    if (base_font.GetKind() == ObjectKind::kName) row.name = TextOfBytes(base_font.GetBytes());
    ProgramData program;
    row.type = TypeWord(font, program);
    row.embedded = program.embedded;
    row.encoding = EncodingWord(font, row.type, program);
    row.unicode = IsStream(font.Get("ToUnicode"));
  } catch (const std::exception&) {
    if (row.type.empty()) row.type = "unknown";
  }
  if (row.name.empty()) row.name = "[none]";
  if (row.encoding.empty()) row.encoding = "unknown";
  row.subset = IsSubsetName(row.name);
  try {
    const auto built = cache.GetFont(font);
    row.usable = built->usable();
    row.program = row.usable ? ProgramSourceName(built->program_source()) : "none";
  } catch (...) {
    row.program = "none";
  }
  return row;
}

void WriteText(std::ostream& out, const std::vector<FontRow>& rows) {
  out << "name                                 type              encoding         emb sub uni "
         "object ID program      usable\n"
         "------------------------------------ ----------------- ---------------- --- --- --- "
         "--------- ------------ ------\n";
  for (const FontRow& row : rows) {
    char object[32] = "[none]";
    if (row.object)
      std::snprintf(object, sizeof object, "%6d %2d", row.object->number, row.object->generation);
    char line[1024];
    std::snprintf(line, sizeof line, "%-36s %-17s %-16s %-3s %-3s %-3s %s %-12s %s\n",
                  row.name.c_str(), row.type.c_str(), row.encoding.c_str(),
                  row.embedded ? "yes" : "no", row.subset ? "yes" : "no",
                  row.unicode ? "yes" : "no", object, row.program.c_str(),
                  row.usable ? "yes" : "no");
    out << line;
  }
}

Json RowsAsJson(const std::vector<FontRow>& rows) {
  Json array = Json::array();
  for (const FontRow& row : rows) {
    Json entry;
    entry["name"] = row.name;
    entry["type"] = row.type;
    entry["encoding"] = row.encoding;
    entry["emb"] = row.embedded;
    entry["sub"] = row.subset;
    entry["uni"] = row.unicode;
    entry["object"] = row.object ? Json::array({row.object->number, row.object->generation})
                                 : Json(nullptr);
    entry["program"] = row.program;
    entry["usable"] = row.usable;
    array.push_back(std::move(entry));
  }
  return array;
}

int RunFonts(const FontsOptions& options, std::ostream& out, std::ostream& err) {
  StorePointer store;
  if (const int code = OpenFile(options.file, store, err); code != kExitOk) return code;
  morvane::pdf::document::DocumentCaches caches(*store);
  std::vector<FontRow> rows;
  try {
    const morvane::pdf::document::PageMap map(*store);
    const std::int32_t count = map.GetPageCount();
    std::int32_t first = 1, last = count;
    if (options.page) {
      if (*options.page > count) {
        err << "folivo: " << options.file.file << ": page " << *options.page
            << ": the document has " << count << (count == 1 ? " page\n" : " pages\n");
        return kExitUsage;
      }
      first = last = *options.page;
    }
    PageFontWalker walker;
    morvane::pdf::text::PDFFontCache& cache = morvane::pdf::text::GetPDFFontCache(caches);
    for (std::int32_t page = first; page <= last; ++page) {
      std::vector<PageFont> fonts;
      try {
        walker.Walk(morvane::pdf::document::GetPageDictionary(*store, map.GetPageIDForIndex(page - 1)),
                    fonts);
      } catch (const std::exception&) {
        // A page that cannot be read uses no fonts.
      }
      for (const PageFont& font : fonts) rows.push_back(DescribeFont(font, cache));
    }
  } catch (...) {
    return Fail(err, options.file.file, DescribeFailure(false));
  }
  if (options.json) {
    WriteJson(out, RowsAsJson(rows));
  } else {
    WriteText(out, rows);
  }
  return kExitOk;
}

}  // namespace

CommandRun SetUpFontsCommand(CLI::App& command) {
  auto options = std::make_shared<FontsOptions>();
  AddFileArguments(command, options->file);
  AddPageOption(
      command, [options = options.get()](std::int32_t page) { options->page = page; },
      "only the fonts of page N (from 1)");
  command.add_flag("--json", options->json, "a JSON array, one object per font");
  return [options](std::ostream& out, std::ostream& err) { return RunFonts(*options, out, err); };
}

}  // namespace folivo::cli
