// folivo select FILE --page N --from X,Y [--to X,Y] [--words] [--json]
//   [--password PW]: selects text as the viewer does. A touch at --from
// (the word, or the character, under the point or nearest to it) starts a
// new selection; a drag to --to finds its location by the same query and
// moves the selection's end there (its start, when the point lies before
// it), by character or by word. Prints the selection's copied text, its
// quadrilaterals on each page (default user space, /QuadPoints order) and
// the two handles (start bottom and top, end bottom and top). Exit 4 when
// no text is near the touch, otherwise as `folivo info`.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_location.h"
#include "docapi/empdf/pdf_renderer.h"
#include "engine/foundation/base/format_pdf_real.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/document_open.h"
#include "tools/file_arguments.h"
#include "tools/json_output.h"
#include "tools/text_hits.h"

namespace folivo::cli {
namespace {

struct SelectOptions {
  FileArguments file;
  std::int32_t page = 1;
  std::string from, to;
  bool words = false, json = false;
};

// "X,Y" as two numbers.
bool ParsePoint(const std::string& text, double& x, double& y) {
  std::istringstream in(text);
  char comma = 0;
  in >> x >> comma >> y;
  return in && comma == ',' && in.peek() == std::char_traits<char>::eof();
}

struct RendererRelease {
  void operator()(nqdoc::Renderer* renderer) const {
    if (renderer) renderer->release();
  }
};

int RunSelect(const SelectOptions& options, std::ostream& out, std::ostream& err) {
  double fx = 0, fy = 0, tx = 0, ty = 0;
  if (!ParsePoint(options.from, fx, fy))
    return UsageError(err, "select", "--from must be X,Y");
  if (!options.to.empty() && !ParsePoint(options.to, tx, ty))
    return UsageError(err, "select", "--to must be X,Y");
  OpenedDocument opened(options.file);
  if (const int code = OpenDocument(options.file, opened, err); code != kExitOk) return code;
  empdf::PDFDocument& pdf = *opened.pdf;
  if (options.page > pdf.getPageCount()) {
    err << "folivo: " << options.file.file << ": page " << options.page << ": the document has "
        << pdf.getPageCount() << (pdf.getPageCount() == 1 ? " page\n" : " pages\n");
    return kExitUsage;
  }
  std::unique_ptr<nqdoc::Renderer, RendererRelease> renderer(pdf.createRenderer(&opened.client));
  if (!renderer) return Fail(err, options.file.file, "no renderer");
  const nqdoc::PageID page = pdf.getPageIDForIndex(options.page - 1);
  const std::int32_t mode = options.words ? 1 : 0;
  // The first touch snaps to the nearest text and starts a selection.
  nqdoc::Location *s = nullptr, *e = nullptr;
  if (!renderer->getWordBoundary({fx, fy, page}, 6, &s, &e, 0, mode).ok) {
    opened.reportTexts(err, options.file.file);
    return 4;
  }
  LocationPointer start(s), end(e);
  double handles[8] = {};
  std::int64_t index = renderer->updateTextSelection(start.get(), end.get(), 0, 0, 0,
                                                     options.words ? 2 : 0, nullptr, handles);
  if (!options.to.empty()) {
    nqdoc::Location *ds = nullptr, *de = nullptr;
    if (renderer->getWordBoundary({tx, ty, page}, 6, &ds, &de, 1, mode).ok) {
      LocationPointer dragStart(ds), dragEnd(de);
      bool comparable = false;
      const bool before = dragStart->compare(*start, &comparable) < 0;
      const std::int64_t moved = renderer->updateTextSelection(
          nullptr, before ? dragStart.get() : dragEnd.get(), before ? 1 : 0, 1, 0,
          options.words ? 2 : 0, nullptr, handles);
      if (moved >= 0) index = moved;
    }
  }
  nqdoc::Location *a = nullptr, *b = nullptr;
  if (index < 0 || !renderer->getHighlight(1, index, &a, &b)) {
    opened.reportTexts(err, options.file.file);
    return 4;
  }
  LocationPointer selectionStart(a), selectionEnd(b);
  const auto pointOf = [](nqdoc::Location& l) {
    return static_cast<empdf::PDFLocation&>(l).point();
  };
  const TextHit hit = DescribeRange(pdf, {pointOf(*a), pointOf(*b)});
  opened.reportTexts(err, options.file.file);
  if (options.json) {
    Json j = HitJson(hit);
    j["handles"] = std::vector<double>(handles, handles + 8);
    WriteJson(out, j);
  } else {
    WriteHit(out, hit);
    out << "handles";
    for (double v : handles) out << ' ' << mvk::format_pdf_real(v);
    out << "\n";
  }
  return kExitOk;
}

}  // namespace

CommandRun SetUpSelectCommand(CLI::App& command) {
  auto options = std::make_shared<SelectOptions>();
  AddFileArguments(command, options->file);
  AddPageOption(
      command, [options = options.get()](std::int32_t page) { options->page = page; },
      "the page, from 1")
      ->required();
  command.add_option("--from", options->from, "where the touch is, X,Y in page space")
      ->required();
  command.add_option("--to", options->to, "where the drag ends, X,Y in page space");
  command.add_flag("--words", options->words, "select by word");
  command.add_flag("--json", options->json, "JSON output");
  return [options](std::ostream& out, std::ostream& err) { return RunSelect(*options, out, err); };
}

}  // namespace folivo::cli
