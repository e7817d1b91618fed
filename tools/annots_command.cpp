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
#include <unordered_map>
#include <utility>
#include <vector>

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

// A comment of a page as the listing's first reading keeps it: where it
// stands in /Annots, its object number (0: a direct dictionary) and, for a
// simple reply, the object it replies to.
struct PageEntry {
  std::size_t index = 0;
  std::int32_t object = 0;
  std::int32_t parent = 0;
  bool simpleReply = false;
};

// The comments of the page in the viewer's order, each top comment followed
// by its replies and a reply whose thread has no top comment on the page
// standing alone, as {index in /Annots, is a reply}. Each comment is read
// and let go in turn, so that a page of many comments never holds them all.
std::vector<std::pair<std::size_t, bool>> OrderedPageComments(empdf::PDFDocument& pdf, const nqdoc::PageID& page,
                                                             const morvane::pdf::store::Array& annots) {
  std::vector<PageEntry> entries;
  for (std::size_t i = 0; i < annots.size(); ++i) {
    const morvane::pdf::store::Object element = annots.Get(i);
    if (element.GetKind() != morvane::pdf::store::ObjectKind::kDictionary) continue;
    const morvane::pdf::store::Dictionary annotation = element.AsDictionary();
    const std::shared_ptr<nqdoc::Comment> made = empdf::PDFCommentFactory::newComment(&pdf, annotation, page);
    auto* comment = dynamic_cast<empdf::PDFComment*>(made.get());
    if (!comment) continue;
    PageEntry entry;
    entry.index = i;
    if (annotation.IsIndirect())
      if (const auto reference = morvane::pdf::store::GetObjectReference(annotation)) entry.object = reference->number;
    entry.simpleReply = comment->isCommentSimpleReply();
    if (entry.simpleReply)
      if (const auto irt = annotation.GetOptionalReference("IRT")) entry.parent = irt->number;
    entries.push_back(entry);
  }
  // The first comment of each object (an object listed twice is one comment).
  std::unordered_map<std::int32_t, std::size_t> positions;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].object) positions.emplace(entries[i].object, i);
  // The top comment of each (none for a ring of replies), chains walked once.
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::size_t> roots(entries.size(), kNone);
  std::vector<std::uint8_t> state(entries.size(), 0);  // 0 new, 1 on the current chain, 2 done
  std::vector<std::size_t> chain;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (state[i] == 2) continue;
    chain.clear();
    std::size_t result = kNone;
    for (std::size_t j = i;;) {
      if (state[j] == 2) {
        result = roots[j];
        break;
      }
      if (state[j] == 1) break;
      state[j] = 1;
      chain.push_back(j);
      const auto at = entries[j].simpleReply && entries[j].parent ? positions.find(entries[j].parent)
                                                                  : positions.end();
      if (at == positions.end()) {
        result = j;
        break;
      }
      j = at->second;
    }
    for (const std::size_t k : chain) {
      roots[k] = result;
      state[k] = 2;
    }
  }
  std::unordered_map<std::size_t, std::vector<std::size_t>> replies;
  std::vector<bool> threaded(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (roots[i] != kNone && roots[i] != i && !entries[roots[i]].simpleReply) {
      replies[roots[i]].push_back(i);
      threaded[i] = true;
    }
  std::vector<std::pair<std::size_t, bool>> ordered;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (threaded[i]) continue;
    ordered.emplace_back(entries[i].index, entries[i].simpleReply);
    if (entries[i].simpleReply) continue;
    if (const auto it = replies.find(i); it != replies.end())
      for (const std::size_t r : it->second) ordered.emplace_back(entries[r].index, true);
  }
  return ordered;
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
      const std::optional<morvane::pdf::store::Array> annots =
          morvane::pdf::document::GetPageDictionary(*pdf.store(), page).GetOptionalArray("Annots");
      if (!annots) continue;
      for (const auto& [at, reply] : OrderedPageComments(pdf, page, *annots)) {
        const std::shared_ptr<nqdoc::Comment> made =
            empdf::PDFCommentFactory::newComment(&pdf, annots->Get(at).AsDictionary(), page);
        auto* comment = dynamic_cast<empdf::PDFComment*>(made.get());
        if (!comment) continue;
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
