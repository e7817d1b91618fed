/*
 * Implements three commands that inspect a PDF: a summary of the file, one object or its stream
 * data, and the list of pages. Each parses its arguments, answers bad ones with the usage text,
 * opens the file into a store and then reads from it inside a try block, so that an exception ends
 * as a message and an exit code. The summary gathers its facts through the small helpers before it
 * prints, so a failure while reading leaves no half-written report. The page list instead moves
 * the store into a document and prints as it goes, reporting a bad page and carrying on with the
 * next.
 */
#include "tools/inspect_commands.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/security/standard_security_handler.h"
#include "engine/store/store.h"
#include "tools/cli.h"
#include "tools/document_info.h"
#include "tools/file_arguments.h"
#include "tools/pdf_syntax_writer.h"

namespace folivo::cli {
namespace {

using morvane::pdf::security::StandardSecurityHandler;
using morvane::pdf::store::Array;
using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;
using morvane::pdf::store::ObjectReference;
using morvane::pdf::store::PdfVersion;
using morvane::pdf::store::Store;
using morvane::pdf::store::XRefForm;

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // The loop variable is unsigned on purpose: a signed byte such as 0xE9 would be negative, and
  // the shift would index before the table. As written it gives "e9".
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

// The trailer's ID strings, when it has a well-formed ID.
std::optional<std::vector<std::string>> FileId(Store& store) {
  const Object id = store.GetTrailer().AsDictionary().Get("ID");
  // A missing ID and one that is not an array end here alike. One part that is not a string
  // discards the whole ID, so a caller never gets half of it. The number of parts is not checked,
  // so an empty array gives an empty list, not nullopt.
  if (id.GetKind() != ObjectKind::kArray) return std::nullopt;
  std::vector<std::string> parts;
  for (const Object& part : id.AsArray()) {
    if (part.GetKind() != ObjectKind::kString) return std::nullopt;
    parts.push_back(Hex(part.GetBytes()));
  }
  return parts;
}

const char* FormName(XRefForm form) {
  switch (form) {
    case XRefForm::kStream:
      return "stream";
    case XRefForm::kHybrid:
      return "hybrid";
    // Whatever is neither a stream nor a hybrid is reported as a table.
    default:
      return "table";
  }
}

bool ParseNumber(const std::string& text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // The whole text has to be a number: "12x" stops short of the end, an empty text or a leading
  // "+" is an error, and 2147483648 is out of range for 32 bits. A value such as -1 parses and is
  // then refused. The output may have been changed even when the result is false, so callers must
  // not use it then.
  return result.ec == std::errc() && result.ptr == end && value >= 0;
}

// The page count of the page map: the pages the tree really holds. Empty
// when it cannot be read.
std::optional<std::int32_t> PageCount(Store& store) {
  try {
    return morvane::pdf::document::PageMap(store).GetPageCount();
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the page tree, so it is passed on to the command's
    // own handler instead of being shown as an unknown count.
    throw;
  } catch (...) {
    return std::nullopt;
  }
}

// A box coordinate as the command prints it: at most four decimals, no
// trailing zeros.
std::string FormatCoordinate(double value) {
  char text[64];
  // The format always writes four decimals for a finite number, so stripping zeros stops at the
  // point: 100.0000 becomes "100." and then "100", never "1".
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A tiny negative value rounds to "-0.0000" and strips down to "-0", which would be an odd
  // coordinate to print.
  return s == "-0" ? "0" : s;
}

// [x0 y0 x1 y1] with the separator given.
std::string FormatBox(const morvane::Rectangle& box, const char* separator) {
  // The rectangle holds a corner and a size, while PDF boxes name two corners, so width and height
  // are added: x 10 with width 90 prints as 10 and 100. With ", " as separator the text is also a
  // JSON array.
  return "[" + FormatCoordinate(box.x) + separator + FormatCoordinate(box.y) + separator +
         FormatCoordinate(box.x + box.width) + separator + FormatCoordinate(box.y + box.height) +
         "]";
}

// A name's bytes as PDF syntax writes them (without the slash): bytes
// outside printable ASCII, and "#", as #xx. The text is ASCII, fit for JSON.
std::string NameText(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    // The lower bound leaves out the space itself, so "A B" becomes "A#20B". Escaping "#" as #23
    // keeps the result unambiguous.
    if (c > 0x20 && c < 0x7F && c != '#') {
      text += static_cast<char>(c);
    } else {
      // Room for "#", two hex digits and the terminating null. The unsigned loop variable keeps
      // the number to two digits.
      char escape[4];
      std::snprintf(escape, sizeof escape, "#%02X", c);
      text += escape;
    }
  }
  return text;
}

// How a document is encrypted, as the commands report it.
struct EncryptionReport {
  // Filter and method names are kept as text ready to print, since both output forms write them
  // without further conversion apart from JSON quoting.
  std::string filter;
  std::int32_t version = 0;
  std::int32_t revision = 0;
  std::int64_t key_bits = 0;
  std::string stream_method;
  std::string string_method;
  std::int32_t permissions = 0;  // the permission word of whoever opened it
};

// The method of the crypt filter StmF or StrF names: before V 4 always RC4
// ("V2"); from V 4 on "Identity" when absent or so named, else the filter's
// CFM ("None" when it has none).
std::string CryptMethodName(const StandardSecurityHandler& handler, std::string_view entry) {
  // Crypt filters exist only from V 4 on, so for older files StmF and StrF are not looked at.
  if (handler.version() < 4) return "V2";
  const Dictionary& encrypt = handler.encrypt();
  const std::optional<Object> name = encrypt.GetOptionalName(entry);
  if (!name || name->GetBytes() == "Identity") return "Identity";
  // With StmF naming StdCF, and CF holding StdCF with CFM AESV2, the result is "AESV2". Names come
  // from the file and may hold odd bytes, hence the conversion to ASCII.
  const std::optional<Object> method =
      encrypt.GetDictionary("CF").GetDictionary(name->GetBytes()).GetOptionalName("CFM");
  return method ? NameText(method->GetBytes()) : "None";
}

// Empty for a document that is not encrypted.
std::optional<EncryptionReport> ReportEncryption(Store& store) {
  // The cast gives null both when the store has no handler and when the handler is of another
  // class, so both are reported as not having these details.
  const auto* handler = dynamic_cast<const StandardSecurityHandler*>(store.security_handler());
  if (!handler) return std::nullopt;
  return EncryptionReport{
      .filter = NameText(store.security_filter_name().value_or("Standard")),
      .version = handler->encrypt().GetInteger("V", 0),
      .revision = handler->revision(),
      .key_bits = static_cast<std::int64_t>(handler->key_length()) * 8,
      .stream_method = CryptMethodName(*handler, "StmF"),
      .string_method = CryptMethodName(*handler, "StrF"),
      .permissions = handler->GetPermissions(),
  };
}

// A stream's data, written as they are: as the file stores them (still
// encoded and encrypted), or decrypted and decoded as every reader takes
// them.
void WriteStreamData(std::ostream& out, const Dictionary& stream, bool decoded) {
  // Raw output comes first in the choice, so it ignores replaced data. For decoded output, data
  // replaced in memory wins over what the file stores.
  const mvk::owned_data_block_stream data = !decoded ? stream.OpenRawStream()
                                            : stream.payload().HasReplacedData()
                                                ? stream.OpenReplacedStream()
                                                : stream.OpenStream(true, nullptr);
  // An empty block marks the end of the data. Each block is written out before the next one is
  // asked for.
  for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block())
    out.write(reinterpret_cast<const char*>(block.data),
              static_cast<std::streamsize>(block.length));
}

// The information dictionary's entries and the linearization, as members
// of the JSON object: "info" maps each key to its text and "info_dates" the
// dates among them to ISO 8601 (null when there is no readable dictionary);
// "linearized", and when true "first_page_bytes" [0, end).
void WriteInfoJson(std::ostream& out, const std::optional<std::vector<InfoEntry>>& info,
                   const Linearization& linearization) {
  // The text starts with a comma, so the caller must have an open object with at least one member
  // in it, and must close the object afterwards.
  out << ", \"info\": ";
  if (info) {
    out << '{';
    for (std::size_t i = 0; i < info->size(); ++i) {
      out << (i ? ", " : "");
      WriteJsonString(out, (*info)[i].key);
      out << ": ";
      WriteJsonString(out, (*info)[i].text);
    }
    out << "}, \"info_dates\": {";
    // The index cannot decide on the comma here, because entries without a date are skipped: if
    // only the second entry is a date, an index test would put a comma before the first member.
    const char* separator = "";
    for (const InfoEntry& entry : *info) {
      if (!entry.iso8601) continue;
      out << separator;
      WriteJsonString(out, entry.key);
      out << ": ";
      WriteJsonString(out, *entry.iso8601);
      separator = ", ";
    }
    out << '}';
  } else {
    out << "null, \"info_dates\": null";
  }
  out << ", \"linearized\": " << (linearization.linearized ? "true" : "false");
  // The range is left out for a file that is not linearized and is null for a linearized one whose
  // first page end is unknown, so a reader can tell the two apart.
  if (linearization.linearized) {
    out << ", \"first_page_bytes\": ";
    if (linearization.first_page_end)
      out << "[0, " << *linearization.first_page_end << ']';
    else
      out << "null";
  }
}

// The same as lines: "info:" then an indented line per entry (a date
// followed by its ISO 8601 form), and "linearized: yes|no".
void WriteInfoText(std::ostream& out, const std::optional<std::vector<InfoEntry>>& info,
                   const Linearization& linearization) {
  // An empty dictionary and a missing one both print "none" here; only the JSON form tells them
  // apart, as {} and null.
  out << "info:" << (info && !info->empty() ? "" : " none") << "\n";
  if (info) {
    for (const InfoEntry& entry : *info) {
      out << "  " << entry.key << ": " << entry.text;
      if (entry.iso8601) out << " (" << *entry.iso8601 << ')';
      out << "\n";
    }
  }
  out << "linearized: " << (linearization.linearized ? "yes" : "no");
  if (linearization.first_page_end)
    out << " (first page: bytes 0 to " << *linearization.first_page_end << ')';
  out << "\n";
}

}  // namespace

int Info(Arguments args, std::ostream& out, std::ostream& err) {
  static constexpr char kUsage[] = "info FILE [--json] [--password PW]";
  const std::optional<FileArguments> arguments = ParseFileArguments(args, {"--json"});
  if (!arguments) return Usage(err, kUsage);
  const std::string& file = arguments->file;
  const bool json = arguments->Has("--json");

  StorePointer store;
  if (const int code = OpenFile(*arguments, store, err); code != kExitOk) return code;
  try {
    // This refers to a value inside the store, so the store has to stay alive until the report is
    // written.
    const std::optional<PdfVersion>& version = store->header_version();
    const std::string version_text =
        version ? std::to_string(version->major) + "." + std::to_string(version->minor) : "";
    const char* form = FormName(store->GetXRefForm());
    // Object 0 is counted too: a file whose highest object is 5 reports 6, as Size in its trailer
    // would. The number is widened before one is added, so the sum cannot overflow 32 bits.
    const std::int64_t objects = std::int64_t{store->GetHighestObjectNumber()} + 1;
    const std::optional<std::vector<std::string>> id = FileId(*store);
    const std::optional<std::int32_t> pages = PageCount(*store);
    const std::optional<EncryptionReport> encryption = ReportEncryption(*store);
    const std::optional<std::vector<InfoEntry>> info = ReadInfoEntries(*store);
    const Linearization linearization = ReadLinearization(*store);
    if (json) {
      out << "{\"version\": " << (version ? "\"" + version_text + "\"" : "null") << ", \"xref\": \""
          << form << "\", \"repaired\": " << (store->repaired() ? "true" : "false")
          << ", \"objects\": " << objects
          << ", \"pages\": " << (pages ? std::to_string(*pages) : "null") << ", \"id\": ";
      // The parts are hex digits from the helper, so they can go between quotes without JSON
      // escaping.
      if (id) {
        out << '[';
        for (std::size_t i = 0; i < id->size(); ++i)
          out << (i ? ", " : "") << '"' << (*id)[i] << '"';
        out << ']';
      } else {
        out << "null";
      }
      out << ", \"encryption\": ";
      if (encryption) {
        out << "{\"filter\": ";
        WriteJsonString(out, encryption->filter);
        out << ", \"v\": " << encryption->version << ", \"r\": " << encryption->revision
            << ", \"length\": " << encryption->key_bits << ", \"stream_method\": ";
        WriteJsonString(out, encryption->stream_method);
        out << ", \"string_method\": ";
        WriteJsonString(out, encryption->string_method);
        out << ", \"permissions\": " << encryption->permissions << "}";
      } else {
        out << "null";
      }
      // This has to follow the encryption member and come before the closing brace, as its text
      // begins with a comma and leaves the object open.
      WriteInfoJson(out, info, linearization);
      out << "}\n";
    } else {
      out << "version: " << (version ? version_text : "none") << "\n"
          << "xref: " << form << "\n"
          << "repaired: " << (store->repaired() ? "yes" : "no") << "\n"
          << "objects: " << objects << "\n"
          << "pages: " << (pages ? std::to_string(*pages) : "unknown") << "\n"
          << "id:";
      if (id) {
        for (const std::string& part : *id) out << " <" << part << '>';
      } else {
        out << " none";
      }
      out << "\nencryption: ";
      if (encryption) {
        out << encryption->filter << " V " << encryption->version << " R " << encryption->revision
            << ", " << encryption->key_bits << "-bit key, streams " << encryption->stream_method
            << ", strings " << encryption->string_method << ", permissions "
            << encryption->permissions;
      } else {
        out << "none";
      }
      out << "\n";
      WriteInfoText(out, info, linearization);
    }
  } catch (...) {
    return Fail(err, file, DescribeFailure(false));
  }
  return kExitOk;
}

int Show(Arguments args, std::ostream& out, std::ostream& err) {
  static constexpr char kUsage[] =
      "show FILE OBJ [GEN] [--raw|--decoded] | show FILE trailer [--password PW]";
  const std::optional<FileArguments> arguments =
      ParseFileArguments(args, {"--raw", "--decoded"}, 2);
  if (!arguments || arguments->operands.empty()) return Usage(err, kUsage);
  const std::string& file = arguments->file;
  const std::vector<std::string>& operands = arguments->operands;
  const bool trailer = operands[0] == "trailer";
  const bool raw = arguments->Has("--raw");
  const bool decoded = arguments->Has("--decoded");
  // The checks below fill this in as they run, so it is usable only once they have passed.
  ObjectReference reference;
  // The conditional binds more loosely than the "or" signs, so each branch is one whole list of
  // reasons to refuse. The word "trailer" must stand alone, without either stream option.
  // Otherwise the first operand has to be an object number, a second one a generation, and the two
  // options exclude each other.
  if (trailer ? operands.size() != 1 || raw || decoded
              : !ParseNumber(operands[0], reference.number) ||
                    (operands.size() == 2 && !ParseNumber(operands[1], reference.generation)) ||
                    (raw && decoded))
    return Usage(err, kUsage);

  StorePointer store;
  if (const int code = OpenFile(*arguments, store, err); code != kExitOk) return code;
  try {
    if (trailer) {
      WriteObject(out, store->GetTrailer());
      return kExitOk;
    }
    // Without a generation, the object's own.
    if (operands.size() == 1)
      reference.generation = store->GetIndirectObject(reference, true)->generation();
    const Object object = store->GetObject(reference);
    // Without an option the object is written as PDF syntax, even when it has a stream.
    if (!raw && !decoded) {
      WriteObject(out, object);
      return kExitOk;
    }
    // A stream shows up as a dictionary whose container has data attached. The kind is tested
    // first because only a dictionary's value is asked for its container here.
    if (object.GetKind() != ObjectKind::kDictionary || !object.GetValue().container->HasStream())
      return Fail(err, file,
                  "object " + std::to_string(reference.number) + " " +
                      std::to_string(reference.generation) + " is not a stream");
    // Blocks go out as they are read, so if decoding fails midway, the output already holds the
    // part before the failure.
    WriteStreamData(out, object.AsDictionary(), decoded);
  } catch (...) {
    return Fail(err, file, DescribeFailure(false));
  }
  return kExitOk;
}

int Pages(Arguments args, std::ostream& out, std::ostream& err) {
  static constexpr char kUsage[] = "pages FILE [--json] [--password PW]";
  const std::optional<FileArguments> arguments = ParseFileArguments(args, {"--json"});
  if (!arguments) return Usage(err, kUsage);
  const std::string& file = arguments->file;
  const bool json = arguments->Has("--json");

  StorePointer store;
  if (const int code = OpenFile(*arguments, store, err); code != kExitOk) return code;
  // Remembers that some page failed, so the command can list the remaining pages and still end
  // with a failure code.
  bool problems = false;
  try {
    // The document takes over the store, so from here on it must be reached through the document;
    // the local pointer is no longer of use.
    mvk::pdf::document document(std::move(store));
    morvane::pdf::document::PageMap& map =
        morvane::pdf::document::GetPageMap(document.caches(), document.store());
    if (json) out << "{\"pages\": [";
    for (std::int32_t index = 0; index < map.GetPageCount(); ++index) {
      const std::string number = std::to_string(index + 1);
      // The object text starts as "null" or "none" and stays so for a page without an object
      // number of its own.
      std::string object = json ? "null" : "none", media, crop, rotate;
      try {
        const Dictionary page = morvane::pdf::document::GetPageDictionary(
            document.store(), map.GetPageIDForIndex(index));
        // A page written inside its parent's Kids has no object of its own.
        if (page.indirect_object() && page.node() == page.indirect_object()->GetValueNode()) {
          // Having an indirect object is not enough, since for a page written in place that is the
          // object around it; the node must be that object's own value. Object 3 then prints as
          // [3, 0] in JSON and as 3 0 in text.
          const ObjectReference reference = page.indirect_object()->reference();
          object =
              json ? "[" + std::to_string(reference.number) + ", " +
                         std::to_string(reference.generation) + "]"
                   : std::to_string(reference.number) + " " + std::to_string(reference.generation);
        }
        media = FormatBox(morvane::pdf::document::GetPageMediaBox(page), json ? ", " : " ");
        crop = FormatBox(morvane::pdf::document::GetPageCropBox(page), json ? ", " : " ");
        // Rotation comes as a number of quarter turns, so 1 prints as 90 and 3 as 270.
        rotate = std::to_string(90 * morvane::pdf::document::GetPageRotation(page));
      } catch (const std::bad_alloc&) {
        throw;
      } catch (...) {
        // All values of a page are worked out before any is printed, so a failure here leaves no
        // partial record, just an entry with the error in the page's place.
        const std::string what = DescribeFailure(false);
        problems = true;
        err << "folivo: " << file << ": page " << number << ": " << what << "\n";
        if (json)
          out << (index ? ", " : "") << "{\"page\": " << number << ", \"error\": \"" << what
              << "\"}";
        continue;
      }
      if (json) {
        // A comma by index is enough, as a page writes exactly one record whether it succeeds or
        // fails.
        out << (index ? ", " : "") << "{\"page\": " << number << ", \"object\": " << object
            << ", \"mediabox\": " << media << ", \"cropbox\": " << crop
            << ", \"rotate\": " << rotate << "}";
      } else {
        out << "page " << number << ": object " << object << ", MediaBox " << media << ", CropBox "
            << crop << ", rotate " << rotate << "\n";
      }
    }
    if (json) out << "]}\n";
  } catch (...) {
    if (json) out << "]}\n";
    return Fail(err, file, DescribeFailure(false));
  }
  // The list is complete at this point even if the code is a failure; the pages concerned are
  // named on the error stream.
  return problems ? kExitFailure : kExitOk;
}

}  // namespace folivo::cli
