// folivo paragraphs FILE --page N [--rotation R] [--at X,Y] [--json]
// [--password PW]: the paragraphs of page N that the paragraph editor
// offers in a view turned by R degrees (default the page's /Rotate), in
// layer and paragraph order. Each: layer, index, page box x0 y0 x1 y1,
// baseline angle in degrees, alignment (left, right, centre or none), line
// count and text (authoring::LineText: the lines' pieces joined with the
// word spaces their gaps imply), lines joined by \n, a backslash \\.
// With --at only the paragraph under that page point; exit 4 when there
// is none. Other exits as folivo text: 1 for a page the
// document does not have, 2 when the file or the page's content cannot be
// read, 3 for a missing or wrong password.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/authoring/authoring_cache.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/utf32_to_utf8.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/file_arguments.h"
#include "tools/json_output.h"

namespace folivo::cli {
namespace {

namespace authoring = morvane::pdf::authoring;

constexpr int kExitNoParagraph = 4;

struct ParagraphsOptions {
  FileArguments file;
  std::int32_t page = 0;
  std::optional<double> rotation;
  std::vector<double> at;
  bool json = false;
};

const char* AlignmentName(std::int32_t bits) {
  if (bits & authoring::kAlignLeft) return "left";
  if (bits & authoring::kAlignRight) return "right";
  if (bits & authoring::kAlignCentre) return "centre";
  return "none";
}

// The paragraph's text, its lines joined by a line feed.
std::u32string ParagraphText(const authoring::PDFAuthoringPageRecord& record,
                             std::uint64_t layer, const authoring::Paragraph& paragraph) {
  std::u32string text;
  for (std::size_t k = 0; k < paragraph.members.size(); ++k) {
    if (k) text += U'\n';
    text += authoring::LineText(record.linesByLayer[layer][paragraph.members[k]],
                                record.runsByLayer[layer]);
  }
  return text;
}

// The text for the plain output: UTF-8, one line, the line feed written
// \n, a backslash \\ and every other control \uXXXX. JSON escapes for
// itself.
std::string Printable(const std::u32string& text, bool json) {
  std::string out;
  for (char32_t c : text) {
    if (json) {
      mvk::append_utf8(out, c);
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\\') {
      out += "\\\\";
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    } else {
      mvk::append_utf8(out, c);
    }
  }
  return out;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
  return text;
}

int RunParagraphs(const ParagraphsOptions& options, std::ostream& out, std::ostream& err) {
  StorePointer store;
  if (const int code = OpenFile(options.file, store, err); code != kExitOk) return code;
  morvane::pdf::document::DocumentCaches caches(*store);
  const std::string where = "page " + std::to_string(options.page);
  morvane::pdf::document::PageID id;
  try {
    morvane::pdf::document::PageMap& map = morvane::pdf::document::GetPageMap(caches, *store);
    const std::int32_t count = map.GetPageCount();
    if (options.page > count) {
      err << "folivo: " << options.file.file << ": " << where << ": the document has " << count
          << (count == 1 ? " page\n" : " pages\n");
      return kExitUsage;
    }
    id = map.GetPageIDForIndex(options.page - 1);
  } catch (...) {
    return Fail(err, options.file.file, "pages: " + DescribeFailure(false));
  }
  std::shared_ptr<authoring::PDFAuthoringPageRecord> record;
  double rotation = 0;
  try {
    rotation = options.rotation
                   ? *options.rotation
                   : 90.0 * morvane::pdf::document::GetPageRotation(
                                morvane::pdf::document::GetPageDictionary(*store, id));
    record = authoring::GetPageRecord(caches, id);
  } catch (...) {
    return Fail(err, options.file.file, where + ": " + DescribeFailure(false));
  }
  for (std::uint64_t layer : record->unorderedLayers)
    err << "folivo: " << options.file.file << ": " << where << ": layer " << layer
        << ": too many lines in one column to order; no paragraphs\n";

  std::optional<authoring::ParagraphAddress> only;
  if (!options.at.empty()) {
    only = record->FindParagraphAt(options.at[0], options.at[1], rotation);
    if (!only) return kExitNoParagraph;
  }
  Json list = Json::array();
  std::ostringstream plain;
  for (std::uint64_t layer = 0; layer < record->paragraphsByLayer.size(); ++layer) {
    const std::vector<authoring::Paragraph>& paragraphs = record->paragraphsByLayer[layer];
    for (std::uint64_t i = 0; i < paragraphs.size(); ++i) {
      const authoring::Paragraph& p = paragraphs[i];
      if (only ? !(*only == authoring::ParagraphAddress{layer, i})
               : !(p.hasVisibleText && !p.rightToLeft &&
                   authoring::MatchesRotation(p.angle, rotation)))
        continue;
      const morvane::Rectangle box = authoring::PageBox(p);
      const double degrees = p.angle * 180 / std::numbers::pi;
      const std::u32string text = ParagraphText(*record, layer, p);
      if (options.json) {
        list.push_back({{"layer", layer},
                        {"index", i},
                        {"box", {box.x, box.y, box.x + box.width, box.y + box.height}},
                        {"angle", degrees},
                        {"alignment", AlignmentName(p.alignment)},
                        {"lines", p.members.size()},
                        {"text", Printable(text, true)}});
      } else {
        plain << layer << ' ' << i << ' ' << Number(box.x) << ' ' << Number(box.y) << ' '
              << Number(box.x + box.width) << ' ' << Number(box.y + box.height) << ' '
              << Number(degrees) << ' ' << AlignmentName(p.alignment) << ' ' << p.members.size()
              << ' ' << Printable(text, false) << '\n';
      }
    }
  }
  if (options.json)
    WriteJson(out, list);
  else
    out << plain.str();
  out.flush();
  return kExitOk;
}

}  // namespace

CommandRun SetUpParagraphsCommand(CLI::App& command) {
  auto options = std::make_shared<ParagraphsOptions>();
  AddFileArguments(command, options->file);
  AddPageOption(
      command, [options = options.get()](std::int32_t page) { options->page = page; },
      "the page, from 1")
      ->required();
  command.add_option("--rotation", options->rotation,
                     "the view's rotation in degrees (default: the page's /Rotate)");
  command.add_option("--at", options->at, "only the paragraph under this page point")
      ->delimiter(',')
      ->expected(2);
  command.add_flag("--json", options->json, "write JSON");
  return [options](std::ostream& out, std::ostream& err) {
    return RunParagraphs(*options, out, err);
  };
}

}  // namespace folivo::cli
