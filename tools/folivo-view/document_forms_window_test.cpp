// Forms filled in the document window as a user fills them: text fields
// clicked, typed and tabbed, combs, check boxes and radios, combo and list
// boxes picked in the bottom panel, a date from the calendar, scripted
// buttons; each saved as the window closes, qpdf --check clean, with the
// values `folivo form --set` writes for the same input (qpdf reads both).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/geometry.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/document_window_walk.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view::document_walk {
namespace {

// A rectangle [x0 y0 x1 y1] of a page (PDF units, origin at the bottom left).
using PageRect = std::array<double, 4>;

// Such a rectangle of a 612 x 792 page on screen.
platform::ui::Rect OnPage(const Shown& shown, const PageRect& r) {
  const double sx = shown.rect.width() / 612, sy = shown.rect.height() / 792;
  return platform::ui::Rect(shown.rect.x() + r[0] * sx, shown.rect.y() + (792 - r[3]) * sy, (r[2] - r[0]) * sx,
                            (r[3] - r[1]) * sy);
}

// Whether the focus frame is drawn about a field's rectangle on screen:
// within a few pixels of its edges, in the frame's blue (an optional
// field's) or red (a required one's), along at least its perimeter's
// length (the frame is two points deep).
bool FocusFramed(const platform::ui::Rect& field) {
  const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
  if (screen.rgba().empty()) return false;
  const int x0 = static_cast<int>(std::floor(field.x())), y0 = static_cast<int>(std::floor(field.y()));
  const int x1 = static_cast<int>(std::ceil(field.MaxX())), y1 = static_cast<int>(std::ceil(field.MaxY()));
  int framed = 0;
  for (int y = std::max(0, y0 - 4); y <= std::min(899, y1 + 4); ++y)
    for (int x = std::max(0, x0 - 4); x <= std::min(799, x1 + 4); ++x) {
      if (x > x0 + 4 && x < x1 - 4 && y > y0 + 4 && y < y1 - 4) continue;
      const std::uint8_t* p = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
      const bool blue = std::abs(p[0] - 51) < 40 && std::abs(p[1] - 102) < 40 && p[2] > 215;
      const bool red = p[0] > 215 && p[1] < 40 && p[2] < 40;
      framed += blue || red;
    }
  return framed >= 2 * ((x1 - x0) + (y1 - y0));
}

// A click (xdotool's arguments) on the field whose rectangle on screen is
// field: whether the field took the focus (its frame drawn, polled), then
// once the screen stands still, so that what comes next reaches it.
bool ClickField(const std::vector<std::string>& click, const platform::ui::Rect& field) {
  if (RunProgram(click) != 0) return false;
  const bool focused = XServer::Shared().WaitFor([&] { return FocusFramed(field); }, 300);
  XServer::Shared().WaitStill();
  return focused;
}

// The acroform values of a file, by full name, as qpdf reads them.
std::map<std::string, std::string> FormValues(const std::string& file) {
  std::string json;
  RunProgram({"qpdf", "--json", "--json-key=acroform", file}, &json);
  std::map<std::string, std::string> values;
  // "fullname": "A.NOM", ... "value": "u:Dupont": a field's name comes
  // before its value in qpdf's objects.
  std::size_t at = 0;
  while ((at = json.find("\"fullname\": \"", at)) != std::string::npos) {
    at += 13;
    const std::string name = json.substr(at, json.find('"', at) - at);
    const std::size_t next = json.find("\"fullname\"", at);
    const std::size_t v = json.find("\"value\": ", at);
    if (v == std::string::npos || (next != std::string::npos && v > next)) continue;
    const std::size_t open = v + 9;
    if (json.compare(open, 1, "\"") != 0) continue;
    values[name] = json.substr(open + 1, json.find('"', open + 1) - open - 1);
  }
  return values;
}

// A user's copy of a form: the form (source), the test's folder, and the
// copy in it the window opens (file).
struct FormCopy {
  std::string source, folder, file;
};

// A copy of the corpus's form at path, named name in a folder of the
// test's own (named after it); none when the corpus lacks the form. The
// corpus is read-only; a user's own copy is theirs to change.
std::optional<FormCopy> CopyOfCorpusForm(const std::filesystem::path& path, const std::string& name) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  FormCopy copy{path.string(), TestFolder(std::filesystem::path(name).stem().string()), ""};
  copy.file = copy.folder + "/" + name;
  std::filesystem::copy_file(path, copy.file);
  std::filesystem::permissions(copy.file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  return copy;
}

// What `folivo form --set` writes for the same input (each of sets a
// NAME=VALUE), filled into a copy of source in folder: the copy's path,
// empty (with a failure) when the command failed.
std::string FilledByTheCommandLine(const std::string& source, const std::string& folder,
                                   const std::vector<std::string>& sets) {
  const std::string expected = folder + "/expected.pdf";
  std::vector<std::string> argv = {kRenderer, "form", source, "-o", expected};
  for (const std::string& set : sets) argv.insert(argv.end(), {"--set", set});
  std::string err;
  EXPECT_EQ(RunProgram(argv, nullptr, {}, &err), 0) << err;
  return std::filesystem::exists(expected) ? expected : std::string();
}

// A field's value in values (FormValues), "(none)" when it has none.
std::string ValueOf(const std::map<std::string, std::string>& values, const std::string& name) {
  const auto at = values.find(name);
  return at == values.end() ? "(none)" : at->second;
}

// Rectangles of fields on 160F-2019.pdf's first page, whose media box is
// [-11.9622 11.9906 583.238 853.671].
constexpr PageRect kNom = {241.894, 751.543, 394.359, 764.793}, kPrenom = {413.108, 751.543, 526.824, 764.793},
                   kF1 = {280.029, 826.905, 526.507, 841.929};

// Such a rectangle on screen.
platform::ui::Rect On160F(const Shown& shown, const PageRect& r) {
  const double sx = shown.rect.width() / 595.2, sy = shown.rect.height() / 841.68;
  return platform::ui::Rect(shown.rect.x() + (r[0] + 11.9622) * sx, shown.rect.y() + (853.671 - r[3]) * sy,
                            (r[2] - r[0]) * sx, (r[3] - r[1]) * sy);
}

// A text field of a real form filled as a new user fills it: a click on
// it, typing (ASCII, then accented letters in the next field reached with
// Tab), the window closed while still editing. The saved file passes qpdf
// --check, keeps the original bytes first, and holds the values `folivo
// form --set` writes for the same input.
TEST(DocumentWindow, AFormFieldClickedTypedAndTabbedIsSavedAtClose) {
  FOLIVO_SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::optional<FormCopy> form = CopyOfCorpusForm(corpus / "pdfjs/test/pdfs/160F-2019.pdf", "form.pdf");
  if (!form) GTEST_SKIP() << "160F-2019.pdf is not in the corpus";
  const auto& [source, folder, file] = *form;
  const std::string original = Window::Read(file);
  {
    Window w({file});
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("form.pdf"), &shown));
    // A.NOM's rectangle [241.894 751.543 394.359 764.793] on a page whose
    // media box is [-11.9622 11.9906 583.238 853.671].
    const double x = shown.rect.x() + (318.13 + 11.9622) / 595.2 * shown.rect.width();
    const double y = shown.rect.y() + (853.671 - 758.17) / 841.68 * shown.rect.height();
    ASSERT_TRUE(ClickField({"xdotool", "mousemove", std::to_string(static_cast<int>(x)),
                            std::to_string(static_cast<int>(y)), "click", "1"},
                           On160F(shown, kNom)))
        << "A.NOM took no focus";
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "40", "Dupont"}), 0);
    ASSERT_EQ(RunProgram({"xdotool", "key", "Tab"}), 0);
    XServer::Shared().WaitStill();
    ASSERT_TRUE(platform::ui::testing::TypeText("J\xC3\xA9r\xC3\xB4me", 120));
    XServer::Shared().WaitStill();
    ExpectClosedQuietlyByCtrlW(w);
  }
  const std::string saved = Window::Read(file);
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << "the original bytes are a prefix";
  ExpectQpdfChecks(file);
  const std::string expected =
      FilledByTheCommandLine(source, folder, {"A.NOM=Dupont", "A.PRENOM=J\xC3\xA9r\xC3\xB4me"});
  ASSERT_FALSE(expected.empty());
  const auto values = FormValues(file);
  EXPECT_EQ(ValueOf(values, "A.NOM"), "u:Dupont");
  EXPECT_EQ(ValueOf(values, "A.PRENOM"), "u:J\xC3\xA9r\xC3\xB4me");
  const auto wanted = FormValues(expected);
  for (const char* name : {"A.NOM", "A.PRENOM"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ValueOf(values, name), ValueOf(wanted, name));
  }
  std::filesystem::remove_all(folder);
}

// A comb field of a real form (F.1 of 160F-2019.pdf: 13 cells, a
// keystroke script whose mask wants 13 digits) clicked and typed: a
// Backspace takes the last digit back, a fourteenth finds no cell, and the
// file saved at close holds what `folivo form --set` writes for the same
// digits.
TEST(DocumentWindow, ACombFieldTypedThroughItsScriptIsSavedAtClose) {
  FOLIVO_SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::optional<FormCopy> form = CopyOfCorpusForm(corpus / "pdfjs/test/pdfs/160F-2019.pdf", "comb.pdf");
  if (!form) GTEST_SKIP() << "160F-2019.pdf is not in the corpus";
  const auto& [source, folder, file] = *form;
  {
    Window w({file});
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("comb.pdf"), &shown));
    // F.1's rectangle [280.029 826.905 526.507 841.929]; the media box as
    // above.
    const double x = shown.rect.x() + (403.27 + 11.9622) / 595.2 * shown.rect.width();
    const double y = shown.rect.y() + (853.671 - 834.42) / 841.68 * shown.rect.height();
    ASSERT_TRUE(ClickField({"xdotool", "mousemove", std::to_string(static_cast<int>(x)),
                            std::to_string(static_cast<int>(y)), "click", "1"},
                           On160F(shown, kF1)))
        << "F.1 took no focus";
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "12345678901239"}), 0);
    ASSERT_EQ(RunProgram({"xdotool", "key", "BackSpace"}), 0);
    XServer::Shared().WaitStill();
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "45"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "comb-field.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ExpectClosedQuietlyByCtrlW(w);
  }
  ExpectQpdfChecks(file);
  const std::string expected = FilledByTheCommandLine(source, folder, {"F.1=1234567890124"});
  ASSERT_FALSE(expected.empty());
  const auto values = FormValues(file);
  const auto wanted = FormValues(expected);
  EXPECT_EQ(ValueOf(values, "F.1"), "u:1234567890124");
  EXPECT_EQ(ValueOf(values, "F.1"), ValueOf(wanted, "F.1"));
  std::filesystem::remove_all(folder);
}

// A click at a point of 160F-2019.pdf's first page (page units, its media
// box [-11.9622 11.9906 583.238 853.671]) inside the field of rectangle
// field, which takes the focus.
void ClickOn160F(const Shown& shown, double x, double y, const PageRect& field) {
  const double sx = shown.rect.x() + (x + 11.9622) / 595.2 * shown.rect.width();
  const double sy = shown.rect.y() + (853.671 - y) / 841.68 * shown.rect.height();
  ASSERT_TRUE(ClickField({"xdotool", "mousemove", std::to_string(static_cast<int>(sx)),
                          std::to_string(static_cast<int>(sy)), "click", "1"},
                         On160F(shown, field)))
      << "the field at " << x << "," << y << " took no focus";
}

// The dark pixels (text) the screen shows inside a rectangle of the
// screen, a few pixels in from its edges.
int DarkPixels(double x0, double y0, double x1, double y1) {
  const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
  int dark = 0;
  for (int y = static_cast<int>(y0) + 3; y < static_cast<int>(y1) - 3; ++y)
    for (int x = static_cast<int>(x0) + 3; x < static_cast<int>(x1) - 3; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(screen.width()) || y >= static_cast<int>(screen.height())) continue;
      const std::uint8_t* p = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
      if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++dark;
    }
  return dark;
}

// The same inside a rectangle of 160F-2019.pdf's first page (page units).
int DarkPixelsOn160F(const Shown& shown, double x0, double y0, double x1, double y1) {
  const auto sx = [&](double x) { return shown.rect.x() + (x + 11.9622) / 595.2 * shown.rect.width(); };
  const auto sy = [&](double y) { return shown.rect.y() + (853.671 - y) / 841.68 * shown.rect.height(); };
  return DarkPixels(sx(x0), sy(y1), sx(x1), sy(y0));
}

// A value typed into a text field stays on the page once another field is
// clicked: the field's new appearance is drawn where its editor was.
TEST(DocumentWindow, AFieldClickedAwayFromShowsTheValueTyped) {
  FOLIVO_SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::optional<FormCopy> form = CopyOfCorpusForm(corpus / "pdfjs/test/pdfs/160F-2019.pdf", "shown.pdf");
  if (!form) GTEST_SKIP() << "160F-2019.pdf is not in the corpus";
  const auto& [source, folder, file] = *form;
  Window w({file});
  Shown shown;
  ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("shown.pdf"), &shown));
  // A.NOM's rectangle [241.894 751.543 394.359 764.793].
  const auto nom = [&] { return DarkPixelsOn160F(shown, 241.894, 751.543, 394.359, 764.793); };
  const int before = nom();
  ASSERT_NO_FATAL_FAILURE(ClickOn160F(shown, 318.13, 758.17, kNom));  // A.NOM
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "40", "Dupont"}), 0);
  ASSERT_NO_FATAL_FAILURE(ClickOn160F(shown, 480, 758.17, kPrenom));  // A.PRENOM
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return nom() > before + 40; }, 200))
      << "dark pixels before " << before << ", now " << nom();
  SavePng(::testing::TempDir() + "shown-value.png", platform::ui::testing::ScreenTopLeft(800, 900));
  Key("Escape");
  ExpectClosedQuietlyByCtrlW(w);
  EXPECT_EQ(FormValues(file)["A.NOM"], "u:Dupont");
  std::filesystem::remove_all(folder);
}

// Letters typed into F.1, whose mask wants digits, are refused as they are
// typed; the digits left are too few for the mask, so the window closed
// while F.1 is still edited saves the value accepted before (none) and the
// other field's accepted value, never the refused text.
TEST(DocumentWindow, ClosingSavesOnlyValuesTheFieldsScriptsAccept) {
  FOLIVO_SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::optional<FormCopy> form = CopyOfCorpusForm(corpus / "pdfjs/test/pdfs/160F-2019.pdf", "refused.pdf");
  if (!form) GTEST_SKIP() << "160F-2019.pdf is not in the corpus";
  const auto& [source, folder, file] = *form;
  {
    Window w({file});
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("refused.pdf"), &shown));
    ASSERT_NO_FATAL_FAILURE(ClickOn160F(shown, 318.13, 758.17, kNom));  // A.NOM
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "Dupont"}), 0);
    ASSERT_NO_FATAL_FAILURE(ClickOn160F(shown, 403.27, 834.42, kF1));  // F.1
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "80", "12a3b4"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "refused-field.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ExpectClosedQuietlyByCtrlW(w);
  }
  ExpectQpdfChecks(file);
  const auto values = FormValues(file);
  EXPECT_EQ(ValueOf(values, "A.NOM"), "u:Dupont");
  EXPECT_EQ(ValueOf(values, "F.1"), "(none)");
  std::filesystem::remove_all(folder);
}

// Check boxes and a radio button of a real form clicked, one check box
// unticked again with Space while it has the focus: the file saved at
// close holds the states `folivo form --set` writes.
TEST(DocumentWindow, CheckBoxesAndRadiosClickedAndSpacedAreSavedAtClose) {
  FOLIVO_SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::optional<FormCopy> form = CopyOfCorpusForm(corpus / "pdfjs/test/pdfs/resetform.pdf", "buttons.pdf");
  if (!form) GTEST_SKIP() << "resetform.pdf is not in the corpus";
  const auto& [source, folder, file] = *form;
  {
    Window w({file});
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("buttons.pdf"), &shown));
    // Each button clicked has the focus before the next input.
    const auto click = [&](double x, double y, const PageRect& button) {
      ASSERT_TRUE(ClickField(ClickOnPage(shown, x, y), OnPage(shown, button))) << "no focus at " << x << "," << y;
    };
    click(33, 687, {24, 678.179, 42, 696.179});  // Check Box7: on
    click(57, 687, {48, 678.179, 66, 696.179});  // Check Box8: on
    ASSERT_EQ(RunProgram({"xdotool", "key", "space"}), 0);  // Check Box8: off
    XServer::Shared().WaitStill();
    click(57.3, 662.5, {48.3576, 653.502, 66.3576, 671.502});  // the second radio button of Group11
    SavePng(::testing::TempDir() + "buttons.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ExpectClosedQuietlyByCtrlW(w);
  }
  ExpectQpdfChecks(file);
  const std::string expected = FilledByTheCommandLine(source, folder, {"Check Box7=Yes", "Group11=Choice2"});
  ASSERT_FALSE(expected.empty());
  const auto values = FormValues(file);
  const auto wanted = FormValues(expected);
  EXPECT_EQ(ValueOf(values, "Check Box7"), "/Yes");
  for (const char* name : {"Check Box7", "Check Box8", "Group11"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ValueOf(values, name), ValueOf(wanted, name));
  }
  std::filesystem::remove_all(folder);
}

// A real form's combo box clicked: its options show in the panel at the
// window's bottom; the third picked, the window closed: the file holds
// the export value `folivo form --set` writes.
TEST(DocumentWindow, AComboBoxPickedInTheBottomPanelIsSavedAtClose) {
  FOLIVO_SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::optional<FormCopy> form = CopyOfCorpusForm(corpus / "pdfjs/test/pdfs/resetform.pdf", "combo.pdf");
  if (!form) GTEST_SKIP() << "resetform.pdf is not in the corpus";
  const auto& [source, folder, file] = *form;
  {
    Window w({file});
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("combo.pdf"), &shown));
    ASSERT_TRUE(ClickField(ClickOnPage(shown, 200, 686), OnPage(shown, {144.28, 676.078, 264.241, 696.078})))
        << "Dropdown12 took no focus";
    // Its options in the panel: "C" dark on the third row.
    ASSERT_TRUE(XServer::Shared().WaitFor([] { return DarkPixels(500, 840, 700, 870) > 40; }, 200)) << "no options came";
    SavePng(::testing::TempDir() + "combo-open.png", platform::ui::testing::ScreenTopLeft(800, 900));
    // The panel's third row, "C", in the window of 800 by 900 (the rows 44
    // points apart, the last at the bottom).
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "600", "855", "click", "1"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "combo-picked.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ExpectClosedQuietlyByCtrlW(w);
  }
  ExpectQpdfChecks(file);
  const std::string expected = FilledByTheCommandLine(source, folder, {"Dropdown12=c"});
  ASSERT_FALSE(expected.empty());
  const auto values = FormValues(file);
  const auto wanted = FormValues(expected);
  EXPECT_EQ(ValueOf(values, "Dropdown12"), "u:c");
  EXPECT_EQ(ValueOf(values, "Dropdown12"),
            ValueOf(wanted, "Dropdown12"));
  std::filesystem::remove_all(folder);
}

// What the other readers make of a file the window saved: pdftoppm says
// nothing, mutool draw nothing it does not say of the original too.
void ExpectPeersQuiet(const std::string& saved, const std::string& original) {
  std::string out, err;
  RunProgram({"pdftoppm", "-r", "20", saved, ::testing::TempDir() + "peer-page"}, &out, {}, &err);
  EXPECT_EQ(out + err, "") << "pdftoppm";
  if (platform::ui::testing::FindProgram("mutool").empty()) return;
  std::string before;
  RunProgram({"mutool", "draw", "-q", "-o", ::testing::TempDir() + "peer-page.png", original}, &out, {}, &before);
  out.clear();
  RunProgram({"mutool", "draw", "-q", "-o", ::testing::TempDir() + "peer-page.png", saved}, &out, {}, &err);
  EXPECT_EQ(out + err, before) << "mutool draw";
}

// A date field of a real form (Date1_af_date of dates.pdf, "dd-mmm-yy")
// clicked: the calendar shows in the bottom panel and writes nothing until
// a day is clicked; Done; the window closed. The saved file holds a date
// in the field's pattern, what `folivo form --set` writes for it;
// pdftotext reads it in the widget, and the other readers take the file
// without a word.
TEST(DocumentWindow, ADayPickedInTheCalendarIsSavedInTheFieldsPattern) {
  FOLIVO_SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::optional<FormCopy> form = CopyOfCorpusForm(corpus / "pdfjs/test/pdfs/dates.pdf", "dates.pdf");
  if (!form) GTEST_SKIP() << "dates.pdf is not in the corpus";
  const auto& [source, folder, file] = *form;
  {
    Window w({file});
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("dates.pdf"), &shown));
    // Date1_af_date's rectangle [55.5 724.25 205.5 746.25] on a letter page.
    const double x0 = shown.rect.x() + 55.5 / 612 * shown.rect.width();
    const double x1 = shown.rect.x() + 205.5 / 612 * shown.rect.width();
    const double y0 = shown.rect.y() + (792 - 746.25) / 792 * shown.rect.height();
    const double y1 = shown.rect.y() + (792 - 724.25) / 792 * shown.rect.height();
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 130, 735)), 0);
    // The calendar: its day numbers, dark in the middle of the panel at the
    // window's bottom (900 high, the panel 162).
    ASSERT_TRUE(XServer::Shared().WaitFor([] { return DarkPixels(250, 745, 550, 895) > 200; }, 200));
    EXPECT_LT(DarkPixels(x0, y0, x1, y1), 10) << "opening the picker wrote a date";
    // A day of its fourth row, always one of the month shown.
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "400", "826", "click", "1"}), 0);
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return DarkPixels(x0, y0, x1, y1) > 30; }, 200));
    SavePng(::testing::TempDir() + "date-picked.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "763", "720", "click", "1"}), 0);  // Done
    XServer::Shared().WaitStill();
    ExpectClosedQuietlyByCtrlW(w);
  }
  ExpectQpdfChecks(file);
  auto values = FormValues(file);
  const std::string value = values["Date1_af_date"];
  ASSERT_EQ(value.size(), 11u) << value;
  EXPECT_EQ(value.substr(0, 2), "u:");
  const std::string date = value.substr(2);
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[0])) && std::isdigit(static_cast<unsigned char>(date[1])) &&
              date[2] == '-' && date[6] == '-')
      << date;
  const std::string expected = FilledByTheCommandLine(source, folder, {"Date1_af_date=" + date});
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(FormValues(expected)["Date1_af_date"], value);
  std::string text;
  RunProgram({"pdftotext", "-x", "55", "-y", "45", "-W", "151", "-H", "23", file, "-"}, &text);
  EXPECT_NE(text.find(date), std::string::npos) << text;
  ExpectPeersQuiet(file, source);
  std::filesystem::remove_all(folder);
}

// Next in the forms bar, clicked while a text field of a real form
// (Date2_af_date of dates.pdf, a time typed) has the keyboard: the next
// field, a date, opens with its calendar; the typed time is kept.
TEST(DocumentWindow, NextInTheFormsBarMovesOnFromATypedField) {
  FOLIVO_SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::optional<FormCopy> form = CopyOfCorpusForm(corpus / "pdfjs/test/pdfs/dates.pdf", "next.pdf");
  if (!form) GTEST_SKIP() << "dates.pdf is not in the corpus";
  const auto& [source, folder, file] = *form;
  {
    Window w({file});
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("next.pdf"), &shown));
    ASSERT_TRUE(ClickField(ClickOnPage(shown, 314, 735), OnPage(shown, {239.251, 724.25, 389.251, 746.25})))
        << "Date2_af_date took no focus";
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "10:30:00"}), 0);
    // The bar at the window's bottom: Previous, Next.
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "128", "882", "click", "1"}), 0);
    EXPECT_TRUE(XServer::Shared().WaitFor([] { return DarkPixels(200, 745, 600, 895) > 200; }, 200))
        << "no calendar came";
    SavePng(::testing::TempDir() + "next-date.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "763", "720", "click", "1"}), 0);  // Done
    XServer::Shared().WaitStill();
    ExpectClosedQuietlyByCtrlW(w);
  }
  ExpectQpdfChecks(file);
  const std::string expected = FilledByTheCommandLine(source, folder, {"Date2_af_date=10:30:00"});
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(FormValues(file)["Date2_af_date"], "u:10:30:00");
  EXPECT_EQ(FormValues(file)["Date2_af_date"], FormValues(expected)["Date2_af_date"]);
  EXPECT_EQ(FormValues(file)["Date3_af_date"], "") << "opening the picker wrote a date";
  std::filesystem::remove_all(folder);
}

// A real form's list box (ListBox1 of listbox_actions.pdf, committing at
// each pick) clicked: its items show in the bottom panel; the third
// picked, the window closed: the file holds the value and the index
// `folivo form --set` writes, and the other readers take it silently.
TEST(DocumentWindow, AListBoxItemPickedInTheBottomPanelIsSavedAtClose) {
  FOLIVO_SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::optional<FormCopy> form = CopyOfCorpusForm(corpus / "pdfjs/test/pdfs/listbox_actions.pdf", "listbox.pdf");
  if (!form) GTEST_SKIP() << "listbox_actions.pdf is not in the corpus";
  const auto& [source, folder, file] = *form;
  {
    Window w({file});
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("listbox.pdf"), &shown));
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 80, 730)), 0);  // ListBox1
    // The panel's rows, 44 points apart, the first at 767: Item1 is shown
    // picked, Item3 dark on the third.
    ASSERT_TRUE(XServer::Shared().WaitFor([] { return DarkPixels(500, 840, 700, 870) > 40; }, 200))
        << "no list came";
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "600", "855", "click", "1"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "listbox-picked.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ExpectClosedQuietlyByCtrlW(w);
  }
  ExpectQpdfChecks(file);
  const std::string expected = FilledByTheCommandLine(source, folder, {"ListBox1=Export3"});
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(FormValues(file)["ListBox1"], "u:Export3");
  EXPECT_EQ(FormValues(file)["ListBox1"], FormValues(expected)["ListBox1"]);
  // The selection's index, as qpdf reads the widget.
  std::string saved, wanted;
  RunProgram({"qpdf", "--show-object=30", file}, &saved);
  RunProgram({"qpdf", "--show-object=30", expected}, &wanted);
  const auto indices = [](const std::string& object) {
    const std::size_t at = object.find("/I [");
    return at == std::string::npos ? std::string("(none)") : object.substr(at, object.find(']', at) - at + 1);
  };
  EXPECT_EQ(indices(saved), "/I [ 2 ]");
  EXPECT_EQ(indices(saved), indices(wanted));
  ExpectPeersQuiet(file, source);
  std::filesystem::remove_all(folder);
}

// A list box that allows several items (a form of our own: no corpus file
// has one): two rows picked in the bottom panel, the later first, and the
// window closed. The file holds both values and their indexes ascending,
// as PDF's I array wants them and as `folivo form --set` writes the same
// values; qpdf checks it, and the other readers take it silently.
TEST(DocumentWindow, SeveralItemsPickedInAListBoxAreSavedInOrderAtClose) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string folder = TestFolder("multilist");
  const std::string file = folder + "/multilist.pdf", source = folder + "/source.pdf";
  std::ofstream(source, std::ios::binary) << folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 6 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (many) /Rect [100 600 300 700] /P 4 0 R "
      "/F 4 /DA (/Helv 12 Tf 0 g) /Opt [(zero) (one) (two) (three)] >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
  std::filesystem::copy_file(source, file);
  {
    Window w({file});
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("multilist.pdf"), &shown));
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 200, 650)), 0);
    // The panel's rows, 44 points apart from 767: "two" on the third.
    ASSERT_TRUE(XServer::Shared().WaitFor([] { return DarkPixels(500, 840, 700, 870) > 40; }, 200))
        << "no list came";
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "600", "855", "click", "1"}), 0);
    XServer::Shared().WaitStill();
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "600", "767", "click", "1"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "multilist-picked.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ExpectClosedQuietlyByCtrlW(w);
  }
  ExpectQpdfChecks(file);
  const std::string expected = FilledByTheCommandLine(source, folder, {"many=zero|two"});
  ASSERT_FALSE(expected.empty());
  std::string saved, wanted;
  RunProgram({"qpdf", "--show-object=5", file}, &saved);
  RunProgram({"qpdf", "--show-object=5", expected}, &wanted);
  const auto entry = [](const std::string& object, const std::string& key) {
    const std::size_t at = object.find(key + " [");
    return at == std::string::npos ? std::string("(none)") : object.substr(at, object.find(']', at) - at + 1);
  };
  EXPECT_EQ(entry(saved, "/I"), "/I [ 0 2 ]");
  EXPECT_EQ(entry(saved, "/V"), "/V [ (zero) (two) ]");
  EXPECT_EQ(entry(saved, "/I"), entry(wanted, "/I"));
  EXPECT_EQ(entry(saved, "/V"), entry(wanted, "/V"));
  ExpectPeersQuiet(file, source);
  std::filesystem::remove_all(folder);
}

// The editors the corpus's forms lack, on a form of our own: a multi-line
// field typed with a line break, a comb typed and given an accented letter
// through GTK's input method (Ctrl+Shift+U, its code, Space: a desktop's
// input method goes the same way), and an editable combo box given a value
// of its own; the window closed. The file holds what `folivo form --set`
// writes for the same values and passes qpdf --check; the other readers
// take it silently.
TEST(DocumentWindow, AMultiLineFieldACombThroughTheInputMethodAndATypedComboAreSavedAtClose) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string folder = TestFolder("editors");
  const std::string file = folder + "/editors.pdf", source = folder + "/source.pdf";
  std::ofstream(source, std::ios::binary) << folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R 7 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 8 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 4096 /T (note) /Rect [100 600 400 700] /P 4 0 R /F 4 "
      "/DA (/Helv 12 Tf 0 g) >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 16777216 /MaxLen 5 /T (code) /Rect [100 500 200 520] /P 4 0 R "
      "/F 4 /DA (/Helv 12 Tf 0 g) >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 393216 /T (pick) /Opt [(red) (green)] /Rect [100 400 300 420] "
      "/P 4 0 R /F 4 /DA (/Helv 12 Tf 0 g) >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
  std::filesystem::copy_file(source, file);
  {
    // GTK's own input method, whatever the machine's settings say.
    const char* before = std::getenv("GTK_IM_MODULE");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    Window w({file});
    saved ? setenv("GTK_IM_MODULE", saved->c_str(), 1) : unsetenv("GTK_IM_MODULE");
    ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("editors.pdf"))) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    // Each field clicked has the focus before typing goes to it.
    const auto click = [&](double x, double y, const PageRect& field) {
      ASSERT_TRUE(ClickField(ClickOnPage(shown, x, y), OnPage(shown, field))) << "no focus at " << x << "," << y;
    };
    click(250, 650, {100, 600, 400, 700});  // note
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "first"}), 0);
    ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "second"}), 0);
    click(150, 510, {100, 500, 200, 520});  // code
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "ab"}), 0);
    ASSERT_EQ(RunProgram({"xdotool", "key", "--delay", "100", "ctrl+shift+u", "e", "9"}), 0);
    // The composition shows, marked, in the cells after "ab".
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "editors-composing.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ASSERT_EQ(RunProgram({"xdotool", "key", "space"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "editors-comb.png", platform::ui::testing::ScreenTopLeft(800, 900));
    click(150, 410, {100, 400, 300, 420});  // pick's text
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "teal"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "editors-typed.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ExpectClosedQuietlyByCtrlW(w);
  }
  ExpectQpdfChecks(file);
  const std::string expected =
      FilledByTheCommandLine(source, folder, {"note=first\nsecond", "code=ab\xC3\xA9", "pick=teal"});
  ASSERT_FALSE(expected.empty());
  const auto values = FormValues(file), wanted = FormValues(expected);
  EXPECT_EQ(ValueOf(values, "note"), "u:first\\nsecond");  // as qpdf's JSON writes the line break
  EXPECT_EQ(ValueOf(values, "code"), "u:ab\xC3\xA9");
  EXPECT_EQ(ValueOf(values, "pick"), "u:teal");
  for (const char* name : {"note", "code", "pick"}) EXPECT_EQ(ValueOf(values, name), ValueOf(wanted, name)) << name;
  ExpectPeersQuiet(file, source);
  std::filesystem::remove_all(folder);
}

// Check boxes and a radio button of a real form with button scripts
// (js-buttons.pdf) clicked: the file saved at close holds the states
// `folivo form --set` writes; pdftoppm and mutool draw take it silently.
TEST(DocumentWindow, ScriptedButtonsClickedAreSavedAtClose) {
  FOLIVO_SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::optional<FormCopy> form = CopyOfCorpusForm(corpus / "pdfjs/test/pdfs/js-buttons.pdf", "js-buttons.pdf");
  if (!form) GTEST_SKIP() << "js-buttons.pdf is not in the corpus";
  const auto& [source, folder, file] = *form;
  {
    Window w({file});
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("js-buttons.pdf"), &shown));
    const auto click = [&](double x, double y, const PageRect& button) {
      ASSERT_TRUE(ClickField(ClickOnPage(shown, x, y), OnPage(shown, button))) << "no focus at " << x << "," << y;
    };
    click(177, 680.7, {168.063, 671.735, 186.063, 689.735});    // Check1: on
    click(201.2, 680.7, {192.242, 671.735, 210.242, 689.735});  // Check2: on
    click(128.3, 632.8, {119.309, 623.774, 137.309, 641.774});  // Group2's second button, NoAct3
    SavePng(::testing::TempDir() + "js-buttons.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ExpectClosedQuietlyByCtrlW(w);
  }
  ExpectQpdfChecks(file);
  const std::string expected = FilledByTheCommandLine(source, folder, {"Check1=Yes", "Check2=Yes", "Group2=NoAct3"});
  ASSERT_FALSE(expected.empty());
  auto values = FormValues(file);
  auto wanted = FormValues(expected);
  EXPECT_EQ(values["Check1"], "/Yes");
  EXPECT_EQ(values["Group2"], "/NoAct3");
  for (const char* name : {"Check1", "Check2", "Group2"}) EXPECT_EQ(values[name], wanted[name]) << name;
  ExpectPeersQuiet(file, source);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace folivo::view::document_walk
