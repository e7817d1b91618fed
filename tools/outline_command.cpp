// folivo outline FILE [--json] [--password PW]: the document's outline as
// the viewer's bookmark panel walks it (the root item, each item's
// children): one item a line, indented two spaces a level, its title and
// where it leads: the page (from 1) and the destination's kind (/XYZ,
// /Fit, /FitH, ...), or "-" for an item that leads to no page. A chain
// that comes back to an item met before ends there. With --json:
// {"file", "outline": [{"title", "kind", "page", "kids"}]}, kind and page
// null for an item without a page. Exit codes as `folivo info`.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "docapi/empdf/outline.h"
#include "docapi/empdf/pdf_document.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/control_escapes.h"
#include "tools/document_open.h"
#include "tools/file_arguments.h"
#include "tools/json_output.h"

namespace folivo::cli {
namespace {

// Deeper levels are not listed: each costs a frame of the walk.
constexpr int kMaxOutlineDepth = 256;

struct OutlineOptions {
  FileArguments file;
  bool json = false;
};

struct TOCItemReleaser {
  void operator()(nqdoc::TOCItem* item) const {
    if (item) item->release();
  }
};
using TOCItemPointer = std::unique_ptr<nqdoc::TOCItem, TOCItemReleaser>;

// The item's children as JSON (kids), printing each as text when out is
// given.
Json OutlineChildren(empdf::PDFDocument& pdf, nqdoc::TOCItem& item, int depth,
                     std::ostream* out) {
  static const char* const kKinds[] = {"/XYZ",  "/Fit",  "/FitH",  "/FitV",
                                       "/FitR", "/FitB", "/FitBH", "/FitBV"};
  Json kids = Json::array();
  if (depth >= kMaxOutlineDepth) return kids;
  const std::int64_t count = item.getChildCount();
  for (std::int64_t i = 0; i < count; ++i) {
    TOCItemPointer child(item.getChild(static_cast<std::size_t>(i)));
    if (!child) continue;
    Json entry;
    const std::string title(child->getTitle().view());
    entry["title"] = title;
    const std::shared_ptr<empdf::PDFDest> dest =
        static_cast<empdf::PDFTOCItem&>(*child).getDestination();
    const std::int32_t page =
        dest && dest->kind >= 0 && dest->kind <= 7 ? pdf.getPageIndex(dest->page) : -1;
    if (page >= 0) {
      entry["kind"] = kKinds[dest->kind];
      entry["page"] = page + 1;
    } else {
      entry["kind"] = nullptr;
      entry["page"] = nullptr;
    }
    if (out) {
      *out << std::string(2 * static_cast<std::size_t>(depth), ' ') << EscapeControls(title);
      if (page >= 0)
        *out << " -> page " << page + 1 << " " << kKinds[dest->kind] << "\n";
      else
        *out << " -> -\n";
    }
    entry["kids"] = OutlineChildren(pdf, *child, depth + 1, out);
    kids.push_back(std::move(entry));
  }
  return kids;
}

int RunOutline(const OutlineOptions& options, std::ostream& out, std::ostream& err) {
  OpenedDocument opened(options.file);
  if (const int code = OpenDocument(options.file, opened, err); code != kExitOk) return code;
  int code = kExitOk;
  Json outline = Json::array();
  try {
    TOCItemPointer root(opened.pdf->getTOCRoot());
    if (root) outline = OutlineChildren(*opened.pdf, *root, 0, options.json ? nullptr : &out);
  } catch (const std::exception&) {
    err << "folivo: " << options.file.file << ": the outline: " << DescribeFailure(false) << "\n";
    code = kExitFailure;
  }
  if (options.json) {
    Json document;
    document["file"] = options.file.file;
    document["outline"] = std::move(outline);
    out << JsonWithEscapedControls(document) << "\n";
  }
  opened.reportTexts(err, options.file.file);
  return code;
}

}  // namespace

CommandRun SetUpOutlineCommand(CLI::App& command) {
  auto options = std::make_shared<OutlineOptions>();
  AddFileArguments(command, options->file);
  command.add_flag("--json", options->json, "write JSON");
  return
      [options](std::ostream& out, std::ostream& err) { return RunOutline(*options, out, err); };
}

}  // namespace folivo::cli
