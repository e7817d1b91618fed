// folivo info FILE [--json]: the header version, the cross-reference form,
// whether the file was repaired, the object count (the trailer's Size), the
// page count (the pages the page tree holds), the ID, how the file is
// encrypted and what its reader may do, the Info dictionary and the
// linearization.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/page_map.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/security/standard_security_handler.h"
#include "engine/store/store.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/document_info.h"
#include "tools/file_arguments.h"
#include "tools/json_output.h"
#include "tools/pdf_syntax_writer.h"

namespace folivo::cli {
namespace {

using morvane::pdf::security::StandardSecurityHandler;
using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;
using morvane::pdf::store::PdfVersion;
using morvane::pdf::store::Store;
using morvane::pdf::store::XRefForm;

struct InfoOptions {
  FileArguments file;
  bool json = false;
};

std::string HexText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

// The trailer's ID strings in hexadecimal, when it has a well-formed ID.
std::optional<std::vector<std::string>> FileId(Store& store) {
  const Object id = store.GetTrailer().AsDictionary().Get("ID");
  if (id.GetKind() != ObjectKind::kArray) return std::nullopt;
  std::vector<std::string> parts;
  for (const Object& part : id.AsArray()) {
    if (part.GetKind() != ObjectKind::kString) return std::nullopt;
    parts.push_back(HexText(part.GetBytes()));
  }
  return parts;
}

const char* FormName(XRefForm form) {
  switch (form) {
    case XRefForm::kStream:
      return "stream";
    case XRefForm::kHybrid:
      return "hybrid";
    default:
      return "table";
  }
}

// The page count of the page map: the pages the tree really holds. Empty
// when it cannot be read. problem says why no page could be had: the tree
// cannot be read, or its faults left it no page (an empty tree that is
// sound is no problem).
std::optional<std::int32_t> PageCount(Store& store, std::string& problem) {
  try {
    const morvane::pdf::document::PageMap map(store);
    const std::int32_t count = map.GetPageCount();
    if (count == 0 && !map.tree_faults().empty()) problem = map.tree_faults().front().what;
    return count;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    problem = DescribeProblem();
    return std::nullopt;
  }
}

// The permissions of the permission word, with the words the text output
// and the JSON keys give them; bit 1 is the lowest.
struct Permission {
  int bit;
  const char* word;
  const char* key;
};
constexpr Permission kPermissions[] = {
    {3, "print", "print"},
    {4, "modify", "modify"},
    {5, "copy", "copy"},
    {6, "annotate", "annotate"},
    {9, "fill-forms", "fill_forms"},
    {10, "accessibility", "accessibility"},
    {11, "assemble", "assemble"},
    {12, "print-high-quality", "print_high_quality"},
};

bool Allows(std::int32_t word, const Permission& permission) {
  return (static_cast<std::uint32_t>(word) >> (permission.bit - 1) & 1) != 0;
}

// How a document is encrypted, as the command reports it.
struct EncryptionReport {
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
  if (handler.version() < 4) return "V2";
  const Dictionary& encrypt = handler.encrypt();
  const std::optional<Object> name = encrypt.GetOptionalName(entry);
  if (!name || name->GetBytes() == "Identity") return "Identity";
  const std::optional<Object> method =
      encrypt.GetDictionary("CF").GetDictionary(name->GetBytes()).GetOptionalName("CFM");
  return method ? PdfNameText(method->GetBytes()) : "None";
}

// Empty for a document that is not encrypted.
std::optional<EncryptionReport> ReportEncryption(Store& store) {
  const auto* handler = dynamic_cast<const StandardSecurityHandler*>(store.security_handler());
  if (!handler) return std::nullopt;
  return EncryptionReport{
      .filter = PdfNameText(store.security_filter_name().value_or("Standard")),
      .version = handler->encrypt().GetInteger("V", 0),
      .revision = handler->revision(),
      .key_bits = static_cast<std::int64_t>(handler->key_length()) * 8,
      .stream_method = CryptMethodName(*handler, "StmF"),
      .string_method = CryptMethodName(*handler, "StrF"),
      .permissions = handler->GetPermissions(),
  };
}

// Everything the command reports, read before any of it is written.
struct Report {
  std::optional<PdfVersion> version;
  const char* form = "";
  bool repaired = false;
  std::int64_t objects = 0;
  std::optional<std::int32_t> pages;
  std::string pages_problem;  // why no page could be had
  std::optional<std::vector<std::string>> id;
  std::optional<EncryptionReport> encryption;
  std::optional<std::vector<InfoEntry>> info;
  Linearization linearization;

  std::string VersionText() const {
    return std::to_string(version->major) + "." + std::to_string(version->minor);
  }
};

Report ReadReport(Store& store) {
  Report report;
  report.version = store.header_version();
  report.form = FormName(store.GetXRefForm());
  report.repaired = store.repaired();
  report.objects = std::int64_t{store.GetHighestObjectNumber()} + 1;
  report.id = FileId(store);
  report.pages = PageCount(store, report.pages_problem);
  report.encryption = ReportEncryption(store);
  report.info = ReadInfoEntries(store);
  report.linearization = ReadLinearization(store);
  return report;
}

void WriteJsonReport(std::ostream& out, const Report& report) {
  Json json;
  json["version"] = report.version ? Json(report.VersionText()) : Json();
  json["xref"] = report.form;
  json["repaired"] = report.repaired;
  json["objects"] = report.objects;
  json["pages"] = report.pages ? Json(*report.pages) : Json();
  json["id"] = report.id ? Json(*report.id) : Json();
  // (Members are set whole: a reference into an ordered object does not
  // survive the next member added to it.)
  Json encryption;
  if (const auto& e = report.encryption) {
    Json allowed;
    for (const Permission& permission : kPermissions)
      allowed[permission.key] = Allows(e->permissions, permission);
    encryption = {{"filter", e->filter},
                  {"v", e->version},
                  {"r", e->revision},
                  {"length", e->key_bits},
                  {"stream_method", e->stream_method},
                  {"string_method", e->string_method},
                  {"permissions", e->permissions},
                  {"allowed", allowed}};
  }
  json["encryption"] = encryption;
  // "info" maps each key to its text and "info_dates" the dates among them
  // to ISO 8601 (both null when there is no readable dictionary).
  Json info, dates;
  if (report.info) {
    info = Json::object();
    dates = Json::object();
    for (const InfoEntry& entry : *report.info) {
      info[entry.key] = entry.text;
      if (entry.iso8601) dates[entry.key] = *entry.iso8601;
    }
  }
  json["info"] = info;
  json["info_dates"] = dates;
  json["linearized"] = report.linearization.linearized;
  if (report.linearization.linearized) {
    const auto& end = report.linearization.first_page_end;
    json["first_page_bytes"] = end ? Json({0, *end}) : Json();
  }
  WriteJson(out, json);
}

void WriteTextReport(std::ostream& out, const Report& report) {
  out << "version: " << (report.version ? report.VersionText() : "none") << "\n"
      << "xref: " << report.form << "\n"
      << "repaired: " << (report.repaired ? "yes" : "no") << "\n"
      << "objects: " << report.objects << "\n"
      << "pages: " << (report.pages ? std::to_string(*report.pages) : "unknown") << "\n"
      << "id:";
  if (report.id) {
    for (const std::string& part : *report.id) out << " <" << part << '>';
  } else {
    out << " none";
  }
  out << "\nencryption: ";
  if (const auto& e = report.encryption) {
    out << e->filter << " V " << e->version << " R " << e->revision << ", " << e->key_bits
        << "-bit key, streams " << e->stream_method << ", strings " << e->string_method
        << "\npermissions:";
    for (const Permission& permission : kPermissions)
      out << ' ' << permission.word << (Allows(e->permissions, permission) ? ":yes" : ":no");
    out << " (" << e->permissions << ")";
  } else {
    out << "none";
  }
  // "info:" then an indented line per entry (a date followed by its ISO
  // 8601 form), and "linearized: yes|no".
  out << "\ninfo:" << (report.info && !report.info->empty() ? "" : " none") << "\n";
  if (report.info) {
    for (const InfoEntry& entry : *report.info) {
      out << "  " << entry.key << ": " << entry.text;
      if (entry.iso8601) out << " (" << *entry.iso8601 << ')';
      out << "\n";
    }
  }
  out << "linearized: " << (report.linearization.linearized ? "yes" : "no");
  if (report.linearization.first_page_end)
    out << " (first page: bytes 0 to " << *report.linearization.first_page_end << ')';
  out << "\n";
}

int RunInfo(const InfoOptions& options, std::ostream& out, std::ostream& err) {
  StorePointer store;
  if (const int code = OpenFile(options.file, store, err); code != kExitOk) return code;
  try {
    const Report report = ReadReport(*store);
    if (options.json)
      WriteJsonReport(out, report);
    else
      WriteTextReport(out, report);
    // What could be read is reported; a file whose page tree cannot be read
    // is still a failure, as it is to every command that reads pages.
    if (!report.pages_problem.empty())
      return Fail(err, options.file.file,
                  "the page tree cannot be read (" + report.pages_problem + ")");
  } catch (...) {
    return Fail(err, options.file.file, DescribeFailure(false));
  }
  return kExitOk;
}

}  // namespace

CommandRun SetUpInfoCommand(CLI::App& command) {
  auto options = std::make_shared<InfoOptions>();
  AddFileArguments(command, options->file);
  command.add_flag("--json", options->json, "write the report as JSON");
  return [options](std::ostream& out, std::ostream& err) { return RunInfo(*options, out, err); };
}

}  // namespace folivo::cli
