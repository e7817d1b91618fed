// folivo annots FILE [--page N] [--json] [--password PW]: the comments of
// each page (or of page N), as the viewer lists them: in /Annots order,
// each followed by its replies (a reply whose thread has no top comment on
// the page stands alone). For each: page, type, object number, /Rect,
// author, modification date (month/day/year), contents, colour, opacity,
// quadrilaterals of markups, whether it is a reply. Texts print control
// characters (C0, DEL, C1) as \uXXXX. Exit codes as `folivo info`; 1 for
// a page the document does not have.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/pdf_document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/format_pdf_real.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/control_escapes.h"
#include "tools/document_open.h"
#include "tools/file_arguments.h"
#include "tools/json_output.h"

namespace folivo::cli {
namespace {

struct AnnotsOptions {
  FileArguments file;
  std::optional<std::int32_t> page;
  bool json = false;
};

std::string Numbers(const std::vector<double>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ' ';
    out += mvk::format_pdf_real(values[i]);
  }
  return out + "]";
}

struct ListedComment {
  std::int32_t page = 0;
  std::string type;
  std::int32_t object = 0;  // 0: a direct dictionary
  std::vector<double> rect;
  std::string author, date, contents;
  std::optional<std::vector<double>> color;
  double opacity = 1;
  std::optional<std::vector<double>> quads;
  bool reply = false;
};

ListedComment Describe(empdf::PDFComment& comment, std::int32_t page, bool reply,
                       const nqdoc::CommentSummary& summary) {
  ListedComment listed;
  const morvane::pdf::store::Dictionary& annotation = comment.annotation();
  listed.page = page;
  listed.type = std::string(annotation.GetName("Subtype").GetBytes());
  if (annotation.IsIndirect())
    if (const auto reference = morvane::pdf::store::GetObjectReference(annotation))
      listed.object = reference->number;
  if (const auto rect = annotation.GetOptionalArray("Rect")) {
    const morvane::Rectangle r = morvane::pdf::store::RectangleFromArray(*rect);
    listed.rect = {r.x, r.y, r.x + r.width, r.y + r.height};
  }
  listed.author = std::string(summary.author.view());
  listed.date = std::string(summary.modificationDate.view());
  listed.contents = std::string(summary.contents.view());
  if (const auto c = annotation.GetOptionalArray("C")) {
    std::vector<double> numbers;
    for (std::size_t i = 0; i < c->size() && i < 4; ++i) numbers.push_back(c->GetNumber(i));
    listed.color = numbers;
  }
  listed.opacity = comment.getOpacity();
  const std::int32_t subtype = comment.getSubtye();
  if (subtype == nqdoc::kCommentHighlight || subtype == nqdoc::kCommentStrikeOut ||
      subtype == nqdoc::kCommentUnderline)
    if (const auto quads = comment.readQuadPoints())
      listed.quads = std::vector<double>(quads->begin(), quads->end());
  listed.reply = reply;
  return listed;
}

void WriteText(std::ostream& out, const ListedComment& c) {
  out << (c.reply ? "  reply " : "") << "page " << c.page << " " << c.type << " " << (c.object ? std::to_string(c.object) : "direct")
      << " rect " << (c.rect.empty() ? "none" : Numbers(c.rect)) << " author \""
      << EscapeControls(c.author) << "\" date " << (c.date.empty() ? "none" : c.date)
      << " color " << (c.color ? Numbers(*c.color) : "none") << " opacity "
      << mvk::format_pdf_real(c.opacity);
  if (c.quads) out << " quads " << Numbers(*c.quads);
  out << " contents \"" << EscapeControls(c.contents) << "\"\n";
}

Json ToJson(const ListedComment& c) {
  Json j;
  j["page"] = c.page;
  j["type"] = c.type;
  j["object"] = c.object ? Json(c.object) : Json();
  j["rect"] = c.rect.empty() ? Json() : Json(c.rect);
  j["author"] = c.author;
  j["date"] = c.date;
  j["contents"] = c.contents;
  j["color"] = c.color ? Json(*c.color) : Json();
  j["opacity"] = c.opacity;
  j["quadpoints"] = c.quads ? Json(*c.quads) : Json();
  j["reply"] = c.reply;
  return j;
}

int RunAnnots(const AnnotsOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& file = options.file.file;
  OpenedDocument opened(options.file);
  if (const int code = OpenDocument(options.file, opened, err); code != kExitOk) return code;
  empdf::PDFDocument& pdf = *opened.pdf;
  const std::int32_t count = pdf.getPageCount();
  if (options.page && *options.page > count) {
    err << "folivo: " << file << ": page " << *options.page << ": the document has " << count
        << (count == 1 ? " page\n" : " pages\n");
    return kExitUsage;
  }
  const std::int32_t first = options.page ? *options.page - 1 : 0;
  const std::int32_t last = options.page ? *options.page : count;
  Json comments = Json::array();
  int code = kExitOk;
  empdf::PDFCommentManager& manager = *pdf.commentManager();
  for (std::int32_t index = first; index < last; ++index) {
    try {
      const nqdoc::PageID page = pdf.getPageIDForIndex(index);
      for (const auto& [comment, reply] : manager.orderedPageComments(page)) {
        std::vector<nqdoc::CommentSummary> summary;
        manager.appendCommentSummary(*comment, summary, reply, page);
        if (summary.empty()) continue;
        const ListedComment listed = Describe(*comment, index + 1, reply, summary[0]);
        if (options.json)
          comments.push_back(ToJson(listed));
        else
          WriteText(out, listed);
      }
      manager.destroyPDFCommentsListForPage(page);
    } catch (const std::exception&) {
      err << "folivo: " << file << ": page " << index + 1 << ": " << DescribeFailure(false) << "\n";
      code = kExitFailure;
    }
  }
  if (options.json) {
    Json document;
    document["file"] = file;
    document["comments"] = std::move(comments);
    out << JsonWithEscapedControls(document) << "\n";
  }
  opened.reportTexts(err, file);
  return code;
}

}  // namespace

CommandRun SetUpAnnotsCommand(CLI::App& command) {
  auto options = std::make_shared<AnnotsOptions>();
  AddFileArguments(command, options->file);
  AddPageOption(
      command, [options = options.get()](std::int32_t page) { options->page = page; },
      "the page, from 1 (default: every page)");
  command.add_flag("--json", options->json, "write JSON");
  return [options](std::ostream& out, std::ostream& err) { return RunAnnots(*options, out, err); };
}

}  // namespace folivo::cli
