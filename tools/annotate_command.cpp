// folivo annotate FILE -o OUT --page N (--highlight|--underline|--strikeout
// QUADS | --ink PATHS) [--color R,G,B] [--opacity A] [--width W]
// [--author T] [--contents T] [--password PW]: one new comment on page N,
// made as the viewer makes it (with its popup and generated appearance),
// and FILE's bytes with an update of the change written to OUT (which may
// be FILE). QUADS: numbers in /QuadPoints order, eight a quadrilateral;
// PATHS: "x,y x,y ..." paths joined by ";". The colour is 1,1,0 for
// highlights and notes, else 1,0,0. Exit 1 for bad numbers or a page the
// document does not have.
//
// --note X,Y: a sticky note, its 18 x 18 icon's top-left corner at X,Y.
// --free-text X0,Y0,X1,Y1 --contents T [--font NAME] [--size S]
// [--color R,G,B]: free text laid out by the host's line layout
// (Helvetica, 12 and black by default; --color is the text's). Text no
// standard or CJK font shows is drawn with the desktop's faces, their
// subsets embedded.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_comment.h"
#include "docapi/host/free_text_layout.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/uft/vector.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/document_open.h"
#include "tools/file_arguments.h"

namespace folivo::cli {
namespace {

// Turns the command line into one parameter dictionary and has the document make a comment from
// it. SetUpAnnotateCommand binds the options to this struct and returns a closure that calls
// RunAnnotate once they are parsed. RunAnnotate insists on exactly one kind, builds markups and
// ink itself and passes notes and free text to RunTextAnnotate. Both end in AddComment, which
// opens the document, adds what needs it open (the page's identifier) and saves. The numbers are
// parsed and checked before the document is opened, so a malformed list never costs an open; only
// the page's upper bound has to wait.
struct AnnotateOptions {
  FileArguments file;
  std::string output;
  std::int32_t page = 0;
  std::optional<std::string> highlight, underline, strikeout, ink, note, freeText;
  std::optional<std::string> font;
  std::optional<double> size;
  std::optional<std::string> color;
  std::optional<double> opacity, width;
  std::optional<std::string> author, contents;
};

// Finite numbers separated by spaces or commas; empty on anything else.
std::optional<std::vector<double>> ParseNumberList(std::string_view text) {
  // Text that is empty or holds only separators gives an engaged optional with no numbers in it,
  // not nullopt, so callers must also check the size. A run of separators counts as one: "1,,2" is
  // two numbers.
  std::vector<double> out;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == ',' || text[at] == '\t')) ++at;
    // Trailing separators end the list here instead of starting a number with no digits.
    if (at == text.size()) break;
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != '\t') ++end;
    double value = 0;
    // from_chars ignores the locale, so the decimal sign is a point everywhere. It takes ".5" and
    // "1e3" but no leading plus sign.
    const auto result = std::from_chars(text.data() + at, text.data() + end, value);
    // The pointer must reach the end of the token, or "1x" would pass as 1. from_chars also reads
    // "nan" and "inf", which is why isfinite is asked; a magnitude of exactly 1e7 still passes.
    if (result.ec != std::errc() || result.ptr != text.data() + end || !std::isfinite(value) ||
        std::abs(value) > 1e7)
      return std::nullopt;
    out.push_back(value);
    at = end;
  }
  return out;
}

// The parameter dictionaries are keyed by values, so each integer property code is wrapped before
// it is used as a key.
uft::Value Key(std::int32_t code) { return uft::Value::fromInt(code); }

// Opens FILE, makes the comment of the parameters on the page (with the
// author and contents of the options), and writes OUT.
int AddComment(const AnnotateOptions& options, uft::Dict& params, std::ostream& err) {
  const std::string& file = options.file.file;
  // Owns the open document; pdf below is a reference into it, so it has to live until the save is
  // over.
  OpenedDocument opened(options.file);
  if (const int code = OpenDocument(options.file, opened, err); code != kExitOk) return code;
  empdf::PDFDocument& pdf = *opened.pdf;
  // Asked before anything is changed; a refusal's exit code goes back to the caller as it came.
  if (const int refused = RequireRight(err, pdf, file, Right::kAnnotate); refused != kExitOk)
    return refused;
  const std::int32_t count = pdf.getPageCount();
  // Only the upper bound is tested here. The lower one must hold already, since page - 1 is used
  // as an index below.
  if (options.page > count) {
    err << "folivo: " << file << ": page " << options.page << ": the document has " << count
        << (count == 1 ? " page\n" : " pages\n");
    return kExitUsage;
  }
  // Pages count from 1 on the command line and from 0 in the document: --page 1 is index 0.
  const nqdoc::PageID page = pdf.getPageIDForIndex(options.page - 1);
  // Set here and not by the callers, because the identifier exists only once the document is open.
  params.set(Key(nqdoc::prop::kPage), uft::Value::fromInt(page.m_id));
  if (options.author) params.set(Key(nqdoc::prop::kAuthor), uft::String(options.author->c_str()));
  if (options.contents)
    params.set(Key(nqdoc::prop::kContents),
               uft::String(options.contents->data(), options.contents->size()));

  // Made as the viewer makes one: through the document, which reads the
  // page's comments first and lists the new one among them.
  std::shared_ptr<nqdoc::Comment> comment;
  // An exception ends up the same as a null comment, so one branch below deals with both.
  try {
    comment = pdf.createComment(params, nullptr);
  } catch (const std::exception&) {
    comment = nullptr;
  }
  // dynamic_cast of a null pointer gives null, so a failed creation and a comment of another class
  // both take the failure path, and nothing is saved.
  auto* made = dynamic_cast<empdf::PDFComment*>(comment.get());
  if (!made) {
    opened.reportTexts(err, file);
    return Fail(err, file, "the comment cannot be made");
  }
  // Applies the contents from the same dictionary to the finished comment. It has to come before
  // the save for the written bytes to include its effect.
  if (options.contents) made->setProperty(params, nqdoc::prop::kContents, false);
  // Reported before the save, so that what came up while making the comment is printed even if
  // writing fails.
  opened.reportTexts(err, file);
  if (!pdf.saveAsPDF(options.output.c_str())) {
    // Takes the texts still pending after a failed save without printing them here; the failure is
    // told by FailSave alone.
    opened.client.takeTexts();
    return FailSave(err, &pdf, file, options.output);
  }
  opened.reportTexts(err, file);
  return kExitOk;
}

// An absent option yields the fallback, so nullopt means only that a colour was given and is bad.
// Both 0 and 1 are allowed for a component; "1,1" fails by its count and "2,0,0" by its range.
std::optional<std::vector<double>> ParseColor(const std::optional<std::string>& text,
                                              std::vector<double> fallback) {
  if (!text) return fallback;
  const auto parsed = ParseNumberList(*text);
  if (!parsed || parsed->size() != 3 ||
      std::any_of(parsed->begin(), parsed->end(), [](double v) { return v < 0 || v > 1; }))
    return std::nullopt;
  return parsed;
}

// Both the width and the height of a note's rectangle, in page units.
constexpr double kNoteSide = 18;

// --note and --free-text.
int RunTextAnnotate(const AnnotateOptions& options, std::ostream& err) {
  uft::Dict params = uft::Dict::create(16);
  if (options.note) {
    const auto at = ParseNumberList(*options.note);
    // The size test also turns away an empty list, which ParseNumberList accepts.
    if (!at || at->size() != 2) return UsageError(err, "annotate", "--note takes X,Y");
    const auto rgb = ParseColor(options.color, {1, 1, 0});
    if (!rgb) return UsageError(err, "annotate", "--color takes R,G,B from 0 to 1");
    params.set(Key(nqdoc::prop::kType), uft::Value::fromInt(nqdoc::kCommentText));
    // The rectangle is given as left, bottom, width and height, while the option names the
    // top-left corner, hence the subtraction. --note 72,780 gives a bottom of 762 and so the
    // rectangle 72 762 90 780.
    empdf::putRectIntoDict(params, nqdoc::prop::kRect, (*at)[0], (*at)[1] - kNoteSide, kNoteSide,
                           kNoteSide);
    params.set(Key(nqdoc::prop::kRed), uft::Value::fromDouble((*rgb)[0]));
    params.set(Key(nqdoc::prop::kGreen), uft::Value::fromDouble((*rgb)[1]));
    params.set(Key(nqdoc::prop::kBlue), uft::Value::fromDouble((*rgb)[2]));
    if (options.opacity) params.set(Key(nqdoc::prop::kOpacity), uft::Value::fromDouble(*options.opacity));
    return AddComment(options, params, err);
  }
  // Can be dereferenced because RunAnnotate comes here only with a note or free text, and the note
  // has returned above.
  const auto box = ParseNumberList(*options.freeText);
  // The comparisons take in equality, so a box without width or height is refused as well as one
  // with its corners swapped, such as 10,10,5,100.
  if (!box || box->size() != 4 || (*box)[2] <= (*box)[0] || (*box)[3] <= (*box)[1])
    return UsageError(err, "annotate", "--free-text takes X0,Y0,X1,Y1 with X0 < X1 and Y0 < Y1");
  // The layout below dereferences the contents, so they must be there by then.
  if (!options.contents) return UsageError(err, "annotate", "--free-text needs --contents");
  const auto rgb = ParseColor(options.color, {0, 0, 0});
  if (!rgb) return UsageError(err, "annotate", "--color takes R,G,B from 0 to 1");
  const double size = options.size.value_or(12);
  // Written as a negated range so that a NaN, which fails every comparison, is refused too. Zero
  // is refused and 1000 is allowed.
  if (!(size > 0 && size <= 1000)) return UsageError(err, "annotate", "--size takes a number from 0 to 1000");
  const std::string font = options.font.value_or("Helvetica");
  params.set(Key(nqdoc::prop::kType), uft::Value::fromInt(nqdoc::kCommentFreeText));
  empdf::putRectIntoDict(params, nqdoc::prop::kRect, (*box)[0], (*box)[1], (*box)[2] - (*box)[0],
                         (*box)[3] - (*box)[1]);
  params.set(Key(nqdoc::prop::kFontName), uft::String(font));
  params.set(Key(nqdoc::prop::kFontSize), uft::Value::fromDouble(size));
  // Free text carries its colour in a dictionary of its own under kTextColor, where the other
  // kinds set the three components directly in params.
  uft::Dict color = uft::Dict::create(3);
  color.set(Key(nqdoc::prop::kRed), uft::Value::fromDouble((*rgb)[0]));
  color.set(Key(nqdoc::prop::kGreen), uft::Value::fromDouble((*rgb)[1]));
  color.set(Key(nqdoc::prop::kBlue), uft::Value::fromDouble((*rgb)[2]));
  params.set(Key(nqdoc::prop::kTextColor), color);
  nqhost::FreeTextLayout layout;
  // Only the width of the box goes to the layout, not its height: a box from 320 to 590 is laid
  // out 270 wide.
  nqhost::putFreeTextLayout(params, layout, *options.contents, font, static_cast<float>(size),
                            static_cast<float>((*box)[2] - (*box)[0]));
  return AddComment(options, params, err);
}

int RunAnnotate(const AnnotateOptions& options, std::ostream&, std::ostream& err) {
  // Each has_value adds 0 or 1. What counts is that an option was given, not whether its text is
  // any good.
  const int kinds = options.highlight.has_value() + options.underline.has_value() +
                    options.strikeout.has_value() + options.ink.has_value() +
                    options.note.has_value() + options.freeText.has_value();
  if (kinds != 1)
    return UsageError(err, "annotate",
                      "give one of --highlight, --underline, --strikeout, --ink, --note, --free-text");
  // Checked for every kind: a value out of range is never silently dropped.
  if (options.opacity && !(*options.opacity >= 0 && *options.opacity <= 1))
    return UsageError(err, "annotate", "--opacity takes a number from 0 to 1");
  // Zero is a permitted width; the negated form refuses NaN as well.
  if (options.width && !(*options.width >= 0 && *options.width <= 1000))
    return UsageError(err, "annotate", "--width takes a number from 0 to 1000");
  // Has to come before the code below, which takes a missing quadsText to mean that ink was given.
  if (options.note || options.freeText) return RunTextAnnotate(options, err);
  // Ink stands unless one of the three tests below changes it. At most one of them can, as exactly
  // one kind was given.
  std::int32_t type = nqdoc::kCommentInk;
  const std::string* quadsText = nullptr;
  if (options.highlight) type = nqdoc::kCommentHighlight, quadsText = &*options.highlight;
  if (options.underline) type = nqdoc::kCommentUnderline, quadsText = &*options.underline;
  if (options.strikeout) type = nqdoc::kCommentStrikeOut, quadsText = &*options.strikeout;

  uft::Dict params = uft::Dict::create(16);
  // Starts inside out and far beyond the 1e7 that ParseNumberList allows, so the first point
  // included replaces all four bounds.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  const auto include = [&](double x, double y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  };
  if (quadsText) {
    const auto quads = ParseNumberList(*quadsText);
    // Zero is a multiple of eight, so an empty list needs its own test.
    if (!quads || quads->empty() || quads->size() % 8 != 0)
      return UsageError(err, "annotate", "QUADS are numbers, eight a quadrilateral");
    uft::Vector values = uft::Vector::create(0, quads->size());
    // Goes by points, not numbers. The multiple of eight checked above keeps i + 1 in range. The
    // points 72 720 300 720 72 700 300 700 leave bounds of 72..300 by 700..720.
    for (std::size_t i = 0; i < quads->size(); i += 2) {
      include((*quads)[i], (*quads)[i + 1]);
      values.append(uft::Value::fromDouble((*quads)[i]));
      values.append(uft::Value::fromDouble((*quads)[i + 1]));
    }
    params.set(Key(nqdoc::prop::kQuadPoints), values);
  } else {
    uft::Vector paths = uft::Vector::create();
    std::string_view rest = *options.ink;
    // Takes one path each time round. "100,100 150,180 200,120;300,300 350,350" gives a path of
    // three points and one of two, and the bounds grow over both.
    while (true) {
      const std::size_t semicolon = rest.find(';');
      // Without a semicolon left, find gives npos and substr takes all of the rest.
      const auto numbers = ParseNumberList(rest.substr(0, semicolon));
      // A trailing or doubled ";" leaves an empty piece, which is refused here. A path of a single
      // point is accepted.
      if (!numbers || numbers->empty() || numbers->size() % 2 != 0)
        return UsageError(err, "annotate", "PATHS are \"x,y x,y ...\" joined by \";\"");
      uft::Vector path = uft::Vector::create(0, numbers->size());
      for (std::size_t i = 0; i < numbers->size(); i += 2) {
        include((*numbers)[i], (*numbers)[i + 1]);
        path.append(uft::Value::fromDouble((*numbers)[i]));
        path.append(uft::Value::fromDouble((*numbers)[i + 1]));
      }
      paths.append(path);
      // Tested after the append, so that the last path is kept.
      if (semicolon == std::string_view::npos) break;
      rest.remove_prefix(semicolon + 1);
    }
    params.set(Key(nqdoc::prop::kInkList), paths);
  }
  const auto color = ParseColor(options.color, type == nqdoc::kCommentHighlight
                                                   ? std::vector<double>{1, 1, 0}
                                                   : std::vector<double>{1, 0, 0});
  if (!color) return UsageError(err, "annotate", "--color takes R,G,B from 0 to 1");
  const std::vector<double>& rgb = *color;

  params.set(Key(nqdoc::prop::kType), uft::Value::fromInt(type));
  // The bounds of the points alone, turned from corners into an origin and a size; the line width
  // is not added here.
  empdf::putRectIntoDict(params, nqdoc::prop::kRect, x0, y0, x1 - x0, y1 - y0);
  params.set(Key(nqdoc::prop::kRed), uft::Value::fromDouble(rgb[0]));
  params.set(Key(nqdoc::prop::kGreen), uft::Value::fromDouble(rgb[1]));
  params.set(Key(nqdoc::prop::kBlue), uft::Value::fromDouble(rgb[2]));
  // An option that was not given leaves its key unset, so no default is chosen here for opacity or
  // width.
  if (options.opacity) params.set(Key(nqdoc::prop::kOpacity), uft::Value::fromDouble(*options.opacity));
  if (options.width) params.set(Key(nqdoc::prop::kStrokeWidth), uft::Value::fromDouble(*options.width));
  return AddComment(options, params, err);
}

}  // namespace

CommandRun SetUpAnnotateCommand(CLI::App& command) {
  // The parser writes into this struct after the function has returned, so it lives on the heap.
  // The returned closure holds the pointer that keeps it alive, and must therefore be kept at
  // least until parsing is done.
  auto options = std::make_shared<AnnotateOptions>();
  AddFileArguments(command, options->file);
  command.add_option("-o,--output", options->output, "the file to write (may be FILE)")
      ->type_name("OUT")
      ->required();
  // The callback captures a bare pointer and so does not itself keep the options alive.
  AddPageOption(
      command, [options = options.get()](std::int32_t page) { options->page = page; },
      "the page, from 1")
      ->required();
  command.add_option("--highlight", options->highlight, "a highlight of these quadrilaterals")
      ->type_name("QUADS");
  command.add_option("--underline", options->underline, "an underline of these quadrilaterals")
      ->type_name("QUADS");
  command.add_option("--strikeout", options->strikeout, "a strike-out of these quadrilaterals")
      ->type_name("QUADS");
  command.add_option("--ink", options->ink, "an ink comment of these paths")->type_name("PATHS");
  command.add_option("--note", options->note, "a sticky note, its icon's top-left corner at X,Y")
      ->type_name("X,Y");
  command.add_option("--free-text", options->freeText, "free text in this box (needs --contents)")
      ->type_name("X0,Y0,X1,Y1");
  command.add_option("--font", options->font, "the free text's font (default Helvetica)")
      ->type_name("NAME");
  command.add_option("--size", options->size, "the free text's font size (default 12)")
      ->type_name("S");
  command.add_option("--color", options->color, "the colour (default 1,1,0 for highlights and notes, black for free text, else 1,0,0)")
      ->type_name("R,G,B");
  command.add_option("--opacity", options->opacity, "the opacity, 0 to 1")->type_name("A");
  command.add_option("--width", options->width, "the ink's line width")->type_name("W");
  command.add_option("--author", options->author, "the author")->type_name("T");
  command.add_option("--contents", options->contents, "the text of the comment")->type_name("T");
  // Copies the shared pointer into the closure, which becomes the owner of the options when the
  // local one goes.
  return [options](std::ostream& out, std::ostream& err) { return RunAnnotate(*options, out, err); };
}

}  // namespace folivo::cli
