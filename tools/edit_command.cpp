// folivo edit IN -o OUT [--info KEY=TEXT]... [--delete RANGE]...
// [--rotate ANGLE[:RANGE]]... [--move RANGE:N]... [--flatten]
// [--paragraph N:X,Y --text T]... [--delete-paragraph N:X,Y]... [--full]
// [--password PW]: the document opened through the document API, as the
// viewer opens it, its information entries set as asked (text strings:
// ASCII as it stands, anything else as UTF-16 with a byte order mark), its
// pages deleted, turned (multiples of 90 degrees, clockwise when positive)
// and moved (before input page N, z the last; past the end, to the end), its
// annotations flattened into the pages, its paragraphs replaced by plain
// text or deleted (the paragraph under page-space X,Y of input page N, as
// a tap of the viewer's paragraph editor takes it: exit 4 when no editable
// paragraph lies there), the page edits in the order given
// and every RANGE numbering the input's pages, and saved to OUT: by
// default as the viewer's "save as" does (IN's bytes, then an update of
// the document's changes; a byte copy when there are none), with --full
// rewritten whole without the objects nothing uses. OUT may be IN: the
// file is replaced only once the new one is complete. The document's error
// texts go to stderr.
#include <CLI/CLI.hpp>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "docapi/empdf/document_metadata.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_copier.h"
#include "engine/store/store.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/document_open.h"
#include "tools/file_arguments.h"
#include "tools/page_ranges.h"
#include "tools/paragraph_edit_session.h"

namespace folivo::cli {
namespace {

// One page edit as given on the command line.
struct PageEdit {
  enum Kind { kDelete, kRotate, kMove, kFlatten, kParagraph, kDeleteParagraph } kind;
  std::string argument;
  // A paragraph's replacement (--text after its --paragraph).
  std::optional<std::string> text;
};

// The edit as the command line gave it, for its messages: "--rotate 90:1-2".
std::string GivenAs(const PageEdit& edit) {
  static constexpr const char* kOptions[] = {"--delete",   "--rotate",    "--move",
                                             "--flatten",  "--paragraph", "--delete-paragraph"};
  return std::string(kOptions[edit.kind]) + " " + edit.argument;
}

constexpr int kExitNoParagraph = 4;

// --move's N given as z.
constexpr std::int32_t kLastPage = -1;

// N:X,Y: an input page number from 1 and a page-space point.
bool ParseParagraphPoint(const std::string& argument, std::int32_t& page, double& x, double& y) {
  const std::size_t colon = argument.find(':');
  const std::size_t comma = argument.find(',', colon == std::string::npos ? 0 : colon);
  if (colon == std::string::npos || comma == std::string::npos) return false;
  try {
    std::size_t used = 0;
    const std::string n = argument.substr(0, colon);
    const long number = std::stol(n, &used);
    if (used != n.size() || number < 1 || number > 1000000000) return false;
    const std::string xs = argument.substr(colon + 1, comma - colon - 1);
    const std::string ys = argument.substr(comma + 1);
    x = std::stod(xs, &used);
    if (used != xs.size()) return false;
    y = std::stod(ys, &used);
    if (used != ys.size()) return false;
    page = static_cast<std::int32_t>(number);
  } catch (const std::exception&) {
    return false;
  }
  return std::isfinite(x) && std::isfinite(y);
}

struct EditOptions {
  FileArguments file;
  std::string output;
  std::vector<std::string> info;
  std::vector<PageEdit> edits;
  bool full = false;
};

// A page edit read: the input's page numbers it names (from 1), and the
// quarter turns or the target page.
struct ResolvedEdit {
  PageEdit::Kind kind;
  std::vector<std::int32_t> pages;
  std::int32_t quarterTurns = 0;
  std::int32_t target = 0;
};

// Reads an edit's argument: false with the problem in error for text that
// is no such argument. The ranges are checked against the page count once
// the document is open.
bool ParseEdit(const PageEdit& edit, std::optional<PageRanges>& ranges, ResolvedEdit& resolved,
               std::string& error) {
  resolved.kind = edit.kind;
  std::string range = edit.argument;
  if (edit.kind == PageEdit::kFlatten) return true;
  if (edit.kind == PageEdit::kParagraph || edit.kind == PageEdit::kDeleteParagraph) {
    double x = 0, y = 0;
    if (!ParseParagraphPoint(edit.argument, resolved.target, x, y)) {
      error = "--paragraph and --delete-paragraph take N:X,Y (input page N, page-space X,Y)";
      return false;
    }
    if (edit.kind == PageEdit::kParagraph && !edit.text) {
      error = "--paragraph needs its --text";
      return false;
    }
    return true;
  }
  if (edit.kind == PageEdit::kRotate) {
    const std::size_t colon = range.find(':');
    const std::string angle = range.substr(0, colon);
    range = colon == std::string::npos ? "1-z" : range.substr(colon + 1);
    std::size_t used = 0;
    long degrees = 0;
    try {
      degrees = std::stol(angle, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (angle.empty() || used != angle.size() || degrees % 90 != 0 || degrees > 36000 ||
        degrees < -36000) {
      error = "--rotate takes an angle that is a multiple of 90, then :RANGE";
      return false;
    }
    resolved.quarterTurns = static_cast<std::int32_t>(degrees / 90);
  } else if (edit.kind == PageEdit::kMove) {
    const std::size_t colon = range.rfind(':');
    const std::string target = colon == std::string::npos ? "" : range.substr(colon + 1);
    std::size_t used = 0;
    long n = 0;
    try {
      // z, as in ranges: the last page.
      n = target == "z" ? kLastPage : std::stol(target, &used);
      if (target == "z") used = 1;
    } catch (const std::exception&) {
      used = 0;
    }
    if (target.empty() || used != target.size() || (n < 1 && n != kLastPage) || n > 1000000000) {
      error = "--move takes RANGE:N, N a page number from 1 or z for the last";
      return false;
    }
    resolved.target = static_cast<std::int32_t>(n);
    range = range.substr(0, colon);
  }
  ranges = PageRanges::Parse(range, error);
  return ranges.has_value();
}

// Runs the page edits in order on the open document; false with the
// problem in error (and the exit code in exit).
bool RunPageEdits(nqdoc::Document& document, const std::vector<PageEdit>& edits, std::string& error,
                  int& exit, std::vector<std::string>& skipped) {
  const std::vector<nqdoc::PageID> input = document.getPageList();
  const auto count = static_cast<std::int32_t>(input.size());
  for (const PageEdit& edit : edits) {
    std::optional<PageRanges> ranges;
    ResolvedEdit resolved;
    if (!ParseEdit(edit, ranges, resolved, error)) return false;
    std::vector<nqdoc::PageID> pages;
    if (ranges) {
      const std::optional<std::vector<std::int32_t>> numbers = ranges->Resolve(count, error);
      if (!numbers) return false;
      std::string gone;
      for (const std::int32_t number : *numbers) {
        if (document.getPageIndex(input[number - 1]) < 0)
          gone += (gone.empty() ? "" : ", ") + std::to_string(number);
        pages.push_back(input[number - 1]);
      }
      // A page an earlier edit deleted is left out of this one: said,
      // never skipped without a word.
      if (!gone.empty())
        skipped.push_back(GivenAs(edit) + ": input page" + (gone.find(',') == std::string::npos ? " " : "s ") +
                          gone + " deleted by an earlier --delete, left out");
    }
    bool done = false;
    switch (resolved.kind) {
      case PageEdit::kDelete: {
        std::set<nqdoc::PageSetEntry> set;
        for (const nqdoc::PageID& page : pages) {
          const std::int32_t index = document.getPageIndex(page);
          if (index >= 0) set.insert({index, page});
        }
        done = document.deletePages(set);
        if (!done && static_cast<std::int32_t>(set.size()) >= document.getPageCount()) {
          error = "its pages cannot be edited (" + GivenAs(edit) +
                  " would delete every page, and a document keeps at least one)";
          return false;
        }
        break;
      }
      case PageEdit::kRotate:
        done = document.rotatePages(pages, resolved.quarterTurns);
        break;
      case PageEdit::kMove: {
        // Before input page N where it now stands; a page since deleted
        // stands for the first input page after it still there.
        std::int32_t target = document.getPageCount();
        for (std::int32_t n = resolved.target == kLastPage ? count : resolved.target; n <= count;
             ++n) {
          const std::int32_t index = document.getPageIndex(input[n - 1]);
          if (index >= 0) {
            target = index;
            break;
          }
        }
        done = document.movePages(pages, target);
        break;
      }
      case PageEdit::kFlatten:
        // Nothing to flatten is no failure.
        document.flattenPDFInPlace(0);
        done = true;
        break;
      case PageEdit::kParagraph:
      case PageEdit::kDeleteParagraph: {
        std::int32_t number = 0;
        double x = 0, y = 0;
        ParseParagraphPoint(edit.argument, number, x, y);
        auto* pdf = dynamic_cast<empdf::PDFDocument*>(&document);
        const std::int32_t index = number <= count ? document.getPageIndex(input[number - 1]) : -1;
        if (!pdf || !pdf->getTransactionManager() || index < 0) {
          error = "there is no page " + std::to_string(number) + " (" + edit.argument + ")";
          exit = kExitUsage;
          return false;
        }
        std::unique_ptr<nqdoc::Renderer, void (*)(nqdoc::Renderer*)> renderer(
            document.createRenderer(nullptr), [](nqdoc::Renderer* r) {
              if (r) r->release();
            });
        auto* pdfRenderer = dynamic_cast<empdf::PDFRenderer*>(renderer.get());
        if (!pdfRenderer) break;
        const ParagraphEditResult result =
            EditParagraphAt(*pdf, *pdfRenderer, *pdf->getTransactionManager(), input[number - 1], x,
                            y, edit.kind == PageEdit::kParagraph ? edit.text : std::nullopt, error);
        if (result == ParagraphEditResult::kNoParagraph) {
          error = "no editable paragraph lies at " + edit.argument;
          exit = kExitNoParagraph;
          return false;
        }
        if (result == ParagraphEditResult::kFailed) {
          error = "the paragraph at " + edit.argument + " cannot be edited: " + error;
          return false;
        }
        done = true;
        break;
      }
    }
    if (!done) {
      error = "its pages cannot be edited (" + GivenAs(edit) + ")";
      return false;
    }
  }
  return true;
}

// Sets the entries of the trailer's Info dictionary (made when there is
// none, or when what is there is no dictionary); an entry of another kind
// is replaced by the text. An Info written into the trailer itself becomes
// an object of its own first: the trailer is no object a save writes, so
// edits of it alone would be lost.
void SetInfoEntries(morvane::pdf::store::Store& store, const std::vector<std::string>& entries) {
  if (entries.empty()) return;
  const morvane::pdf::store::Dictionary trailer = store.GetTrailer().AsDictionary();
  morvane::pdf::store::Object info;
  try {
    info = trailer.Get("Info");
  } catch (const mvk::corrupt_data&) {
    info = morvane::pdf::store::Object();
  }
  if (info.GetKind() == morvane::pdf::store::ObjectKind::kDictionary && !info.IsIndirect()) {
    morvane::pdf::store::ObjectCopier copier(store, store);
    const morvane::pdf::store::ObjectReference reference = copier.CopyValue(info);
    trailer.SetReference("Info", reference);
    info = store.GetObject(reference);
  } else if (info.GetKind() != morvane::pdf::store::ObjectKind::kDictionary) {
    const morvane::pdf::store::ObjectReference reference = store.AddNewDictionaryObject();
    trailer.SetReference("Info", reference);
    info = store.GetObject(reference);
  }
  for (const std::string& entry : entries) {
    const std::size_t equals = entry.find('=');
    empdf::setInfoString(info.AsDictionary(), entry.substr(0, equals),
                         empdf::encodeTextString(entry.substr(equals + 1).c_str()));
  }
}

int RunEdit(const EditOptions& options, std::ostream&, std::ostream& err) {
  const std::string& file = options.file.file;
  if (const std::string problem = PathProblem(file); !problem.empty())
    return Fail(err, file, problem);
  for (const std::string& entry : options.info) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0)
      return UsageError(err, "edit", "--info takes KEY=TEXT");
  }
  for (const PageEdit& edit : options.edits) {
    std::optional<PageRanges> ranges;
    ResolvedEdit resolved;
    std::string problem;
    if (!ParseEdit(edit, ranges, resolved, problem)) return UsageError(err, "edit", problem);
  }

  OpenedDocument opened(options.file);
  if (const int code = OpenDocument(options.file, opened, err); code != kExitOk) return code;
  empdf::PDFDocument& pdf = *opened.pdf;
  const auto reportTexts = [&] { opened.reportTexts(err, file); };
  // Each change (information, pages, flattening, paragraphs) changes the
  // document; a plain copy changes nothing.
  if (!options.info.empty() || !options.edits.empty())
    if (const int refused = RequireRight(err, pdf, file, Right::kModify); refused != kExitOk) {
      reportTexts();
      return refused;
    }
  try {
    SetInfoEntries(*pdf.store(), options.info);
  } catch (const std::exception&) {
    return Fail(err, file, "its information dictionary cannot be changed");
  }
  // Paragraph edits are undoable edits of the document, as in the viewer.
  morvane::pdf::transactions::TransactionManager transactions;
  transactions.BindStore(*pdf.store());
  pdf.setTransactionManager(&transactions);
  struct Detach {
    nqdoc::Document& document;
    ~Detach() { document.setTransactionManager(nullptr); }
  } detach{pdf};
  int exit = kExitFailure;
  std::vector<std::string> skipped;
  if (std::string problem; !RunPageEdits(pdf, options.edits, problem, exit, skipped)) {
    reportTexts();
    Fail(err, file, problem);
    return exit;
  }
  for (const std::string& what : skipped) err << "folivo: " << file << ": " << what << "\n";
  reportTexts();
  const bool saved = options.full ? pdf.fullSave(nq::String(options.output.c_str()))
                                  : pdf.saveAsPDF(options.output.c_str());
  if (!saved) {
    // The failure's one line says it all; its coded text is the viewer's.
    opened.client.takeTexts();
    return FailSave(err, &pdf, file, options.output);
  }
  reportTexts();
  return kExitOk;
}

}  // namespace

CommandRun SetUpEditCommand(CLI::App& command) {
  auto options = std::make_shared<EditOptions>();
  AddFileArguments(command, options->file);
  command.add_option("-o,--output", options->output, "the file to write (may be FILE)")
      ->type_name("OUT")
      ->required();
  command
      .add_option("--info", options->info,
                  "set an entry of the document information (Title, Author...) to a text")
      ->type_name("KEY=TEXT");
  const auto addEdit = [&](const char* name, PageEdit::Kind kind, const char* help,
                           const char* type) {
    command
        .add_option_function<std::string>(
            name,
            [edits = &options->edits, kind](const std::string& value) {
              edits->push_back({kind, value, std::nullopt});
            },
            help)
        ->type_name(type)
        ->trigger_on_parse();
  };
  addEdit("--delete", PageEdit::kDelete,
          "delete these pages (ranges such as 2-4,7; z is the last page)", "RANGE");
  addEdit("--rotate", PageEdit::kRotate,
          "turn pages by a multiple of 90 degrees, clockwise when positive (all pages without "
          "RANGE)",
          "ANGLE[:RANGE]");
  addEdit("--move", PageEdit::kMove,
          "move pages before input page N (z: the last; past the end: to the end)",
          "RANGE:N");
  addEdit("--paragraph", PageEdit::kParagraph,
          "replace the paragraph under page-space X,Y of input page N by the --text that "
          "follows",
          "N:X,Y");
  command
      .add_option_function<std::string>(
          "--text",
          [edits = &options->edits](const std::string& value) {
            if (!edits->empty() && edits->back().kind == PageEdit::kParagraph &&
                !edits->back().text)
              edits->back().text = value;
            else
              edits->push_back({PageEdit::kParagraph, "--text without --paragraph", value});
          },
          "the text of the --paragraph before it")
      ->type_name("T")
      ->trigger_on_parse();
  addEdit("--delete-paragraph", PageEdit::kDeleteParagraph,
          "delete the paragraph under page-space X,Y of input page N", "N:X,Y");
  command
      .add_flag_callback(
          "--flatten",
          [edits = &options->edits] {
            edits->push_back({PageEdit::kFlatten, "--flatten", std::nullopt});
          },
          "draw every annotation into its page and remove it, emptying the form")
      ->trigger_on_parse();
  command.add_flag("--full", options->full,
                   "rewrite the whole file, leaving out what nothing uses, instead of "
                   "appending an update");
  return [options](std::ostream& out, std::ostream& err) { return RunEdit(*options, out, err); };
}

}  // namespace folivo::cli
