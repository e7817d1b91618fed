// The paragraph editor on the desktop, over a document opened as the
// viewer opens it (1000 x 800 pixels at 72 dpi, zoom 1.5), its web view on
// the recording back end's scripted page host:
// - tap to the editor's first paint: from the tap on a paragraph (the
//   engine's paragraph HTML, the editing session's page, the edit box)
//   through the page's first size report to the editor shown, its caret in;
// - Done to refreshed tiles: from Done after a keystroke through the two
//   prints (a one-page PDF as the desktop's web engine prints, its font
//   program embedded whole), the commit placing the print into the page and the
//   tiles of the paragraph drawn again, to the editor's views released.
// Wall time (the work is split between the main loop and the engine
// thread; the main thread waits for a posted task, as the window's does)
// and the process's CPU a run. Between
// runs, out of the timed part, the editor is cancelled or the commit
// undone, so every run edits the same page. Without the corpus the
// LibreOffice page's runs are on a written page of one paragraph (their
// label says so) and the dense page's are skipped. After Done's runs, one
// edit on a fresh copy is saved and what it adds to the file reported.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bench/cpu_seconds.h"
#include "bench/paragraph_editor_scene.h"
#include "engine/store/testing/pdf_syntax.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/scripted_web_page_host.h"
#include "viewer/textedit/pv_pdf_edit_web_session.h"

namespace {

using platform::ui::ScriptedWebPageHost;

// A font file of at most 4 MiB; none when it cannot be read.
std::optional<std::string> ReadFont(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty() || bytes.size() > (std::size_t{4} << 20)) return std::nullopt;
  return bytes;
}

// The bytes in the zlib format the print's streams use.
std::optional<std::string> Deflated(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return std::nullopt;
  packed.resize(size);
  return packed;
}

// The text as a hexadecimal string of the font's glyph numbers: in DejaVu
// Sans the printable ASCII characters are glyphs 3 to 97, in their order.
std::string Glyphs(const std::string& text) {
  std::string hex = "<";
  for (const char c : text) {
    char glyph[5];
    const int code = c >= 0x20 && c <= 0x7e ? c - 0x1d : 0;
    std::snprintf(glyph, sizeof glyph, "%04X", static_cast<unsigned>(code));
    hex += glyph;
  }
  return hex + ">";
}

// The print of an edited paragraph as the desktop's web engine writes it:
// an A4 page flipped to the CSS pixels' downward y, the printable area
// clipped, the shrink to fit's scale, the page's white, then each line of
// text (below the 28-pixel top inset) in a clip and save of its own, in
// a CID TrueType font that embeds the whole font program, compressed, as
// the engine does. The font is the system's DejaVu Sans (the face the
// editor's sans-serif text comes to); without it, a standard font.
std::string DesktopPrint() {
  using morvane::pdf::store::testing::BuildPdfFile;
  using morvane::pdf::store::testing::StreamObject;
  const std::optional<std::string> font = ReadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const std::optional<std::string> packed = font ? Deflated(*font) : std::nullopt;
  const auto line = [&packed](double top, const std::string& text) {
    return "q 18 18 559.27557 140.018921 re W* n q .80010813 0 0 .80010813 18 " + std::to_string(top) +
           " cm 0 0 0 RG 0 0 0 rg /G3 gs BT /F4 15 Tf 1 0 0 -1 0 0 Tm " +
           (packed ? Glyphs(text) : "(" + text + ")") + " Tj ET Q Q\n";
  };
  const std::string content =
      "1 0 0 -1 0 842 cm q 18 18 559.27557 783.30585 re W* n q .80010813 0 0 .80010813 18 18 cm "
      "1 1 1 RG 1 1 1 rg /G3 gs 0 0 699 175 re f Q Q\n" +
      line(47.604, "Lorem ipsum dolor sit amet, consectetur") + line(63.606163, "adipiscing elit, typed.");
  if (!packed) {
    return BuildPdfFile({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
            "/Resources << /ExtGState << /G3 5 0 R >> /Font << /F4 6 0 R >> >> >>"},
        {4, StreamObject("", content)},
        {5, "<< /BM /Normal /ca 1 >>"},
        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    });
  }
  return BuildPdfFile({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
          "/Resources << /ExtGState << /G3 5 0 R >> /Font << /F4 6 0 R >> "
          "/ProcSet [/PDF /Text /ImageB /ImageC /ImageI] >> >>"},
      {4, StreamObject("", content)},
      {5, "<< /BM /Normal /ca 1 >>"},
      {6, "<< /Type /Font /Subtype /Type0 /BaseFont /AAAAAA+DejaVuSans /Encoding /Identity-H "
          "/DescendantFonts [7 0 R] /ToUnicode 8 0 R >>"},
      {7, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /AAAAAA+DejaVuSans /CIDSystemInfo "
          "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity /DW 0 "
          "/FontDescriptor 9 0 R /W [0 [600.09766] 3 17 317.87109 36 [684.08203] 47 [557.12891] "
          "68 [612.79297 634.76563 549.80469 634.76563 615.23438 0 634.76563 0 277.83203 277.83203 "
          "579.10156 277.83203 974.12109 633.78906 611.81641 634.76563 634.76563 411.13281 520.99609 "
          "392.08984 633.78906 591.79688 0 0 591.79688]] >>"},
      {8, StreamObject("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo "
                           "<< /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName "
                           "/Adobe-Identity-UCS def /CMapType 2 def 1 begincodespacerange <0000> <FFFF> "
                           "endcodespacerange 1 beginbfrange <0003> <0061> <0020> endbfrange endcmap CMapName currentdict /CMap "
                           "defineresource pop end end")},
      {9, "<< /Type /FontDescriptor /FontName /AAAAAA+DejaVuSans /Flags 4 /FontBBox [-1020.50781 "
          "-462.89063 1793.457 1232.42188] /ItalicAngle 0 /Ascent 928.22266 /Descent -235.83984 "
          "/CapHeight 358.39844 /StemV 45.898438 /FontFile2 10 0 R >>"},
      {10, StreamObject("/Filter /FlateDecode /Length1 " + std::to_string(font->size()), *packed)},
  });
}

// The scene on the recording back end, whose scripted page answers what
// the editor asks and prints the bytes it is given.
class ScriptedEditorScene : public folivo::bench::EditorScene {
 public:
  ScriptedEditorScene() : EditorScene(platform::dispatch::MakeManualDriver(std::make_shared<platform::ManualClock>())) {}

  ScriptedWebPageHost& page() { return *ScriptedWebPageHost::Of(*handler().session()->webView()); }

  // The tap, then the page's first report once it has loaded: false when
  // no editor showed.
  bool OpenEditor() {
    Tap();
    if (!Pump([&] {
          if (!handler().session()) return false;
          ScriptedWebPageHost& host = page();
          return !host.loading() && host.handlers().count(folivo::PVPDFEditWebSession::kMessageHandler) > 0;
        }))
      return false;
    // The page's measure of the paragraph laid out at the editor's width.
    ScriptedWebPageHost& host = page();
    host.AnswerText("gWidth", "420");
    host.AnswerText("gHeight", "38");
    host.AnswerText("gInputDetected", "false");
    host.AnswerText("gGSVDownwardShiftNeeded", "0");
    host.AnswerText("document.queryCommandValue(\"fontName\")", "Helvetica");
    host.AnswerText("document.queryCommandValue(\"fontSize\")", "3");
    host.AnswerText("document.queryCommandValue(\"foreColor\")", "rgb(0, 0, 0)");
    host.AnswerText("takeFormatRequest()", "");
    host.PostMessage(folivo::PVPDFEditWebSession::kMessageHandler, "pdfedit:sizeChanged");
    if (!Pump([&] { return EditorShown(); })) return false;
    // Shown, and the page told to make its adjustments, once.
    const std::vector<std::string>& calls = page().calls();
    return std::count(calls.begin(), calls.end(), "evaluate makeAdjustmentsAfterDisplay()") == 1;
  }
  // A word typed: the page reports input and the text's new height.
  bool Type() {
    ScriptedWebPageHost& host = page();
    host.AnswerText("gInputDetected", "true");
    host.AnswerText("gHeight", "40");
    host.PostMessage(folivo::PVPDFEditWebSession::kMessageHandler, "pdfedit:heightChanged");
    Drain();
    return (handler().hasPendingChanges() & folivo::kEditTextChanged) != 0;
  }
  void UsePrint(const std::string& bytes) { page().set_printed_pdf(bytes); }
};

// The first tap of the process, whichever benchmark made it.
double processFirst = -1;

void TapToFirstPaint(benchmark::State& state, std::string name, int pageIndex, bool writtenIfAbsent) {
  std::string label;
  const std::filesystem::path file =
      writtenIfAbsent ? folivo::bench::EditorDocument(name, label) : folivo::bench::EditorCorpus(name);
  if (file.empty() || !std::filesystem::exists(file)) return state.SkipWithError("corpus file not present");
  if (!label.empty()) state.SetLabel(label);
  ScriptedEditorScene scene;
  if (!scene.Open(file, pageIndex)) return state.SkipWithError("no paragraph to tap on the page");
  double cpu = 0, first = -1;
  for (auto _ : state) {
    const double start = folivo::bench::WallSeconds();
    const double startCpu = folivo::bench::ProcessCpuSeconds();
    const bool shown = scene.OpenEditor();
    const double seconds = folivo::bench::WallSeconds() - start;
    cpu += folivo::bench::ProcessCpuSeconds() - startCpu;
    if (!shown) return state.SkipWithError("the editor did not show");
    if (first < 0) first = seconds;
    if (processFirst < 0) processFirst = seconds;
    state.SetIterationTime(seconds);
    // Out of the timed part: the editor cancelled, its views released.
    scene.handler().cancelEditing();
    if (!scene.WaitForEditorGone()) return state.SkipWithError("the editor did not close");
    if (!scene.DrawScreen()) return state.SkipWithError("the screen was not drawn again");
  }
  state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
  // The document's first tap (the process's first too in the first run).
  state.counters["first_ms"] = 1000 * first;
  // The process's first tap: the installed fonts' table and the editing
  // page read once.
  state.counters["process_first_ms"] = 1000 * processFirst;
}

// A fresh copy of the file, one paragraph edited with the print and the
// document saved: the bytes the file grew by; none when a step failed.
std::optional<std::intmax_t> SavedGrowthOfOneEdit(const std::filesystem::path& file, int pageIndex,
                                                  const std::string& print) {
  ScriptedEditorScene scene;
  if (!scene.Open(file, pageIndex) || !scene.OpenEditor() || !scene.Type()) return std::nullopt;
  scene.UsePrint(print);
  scene.handler().doneEditing();
  if (!scene.WaitForEditorGone()) return std::nullopt;
  return scene.SaveAndMeasureGrowth();
}

void DoneToRefreshedTiles(benchmark::State& state, std::string name, int pageIndex, bool writtenIfAbsent) {
  std::string label;
  const std::filesystem::path file =
      writtenIfAbsent ? folivo::bench::EditorDocument(name, label) : folivo::bench::EditorCorpus(name);
  if (file.empty() || !std::filesystem::exists(file)) return state.SkipWithError("corpus file not present");
  if (!label.empty()) state.SetLabel(label);
  ScriptedEditorScene scene;
  if (!scene.Open(file, pageIndex)) return state.SkipWithError("no paragraph to tap on the page");
  const std::string print = DesktopPrint();
  double cpu = 0;
  for (auto _ : state) {
    // Out of the timed part: the editor open, a word typed.
    if (!scene.OpenEditor()) return state.SkipWithError("the editor did not show");
    scene.Drain();
    if (!scene.Type()) return state.SkipWithError("the typing was not seen");
    scene.UsePrint(print);
    double seconds = 0;
    if (const char* failed = scene.TimedDone(seconds, cpu)) return state.SkipWithError(failed);
    state.SetIterationTime(seconds);
  }
  state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
  state.counters["print_bytes"] = static_cast<double>(print.size());
  // Then, on a fresh copy, one edit saved: what it adds to the file.
  scene.Close();
  const std::optional<std::intmax_t> growth = SavedGrowthOfOneEdit(file, pageIndex, print);
  if (!growth) return state.SkipWithError("the edited document was not saved");
  state.counters["saved_bytes_added"] = static_cast<double>(*growth);
}

constexpr char kLibreOffice[] = "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf";
// A dense page: two columns of small text, many paragraphs.
constexpr char kDense[] = "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";

BENCHMARK_CAPTURE(TapToFirstPaint, libreoffice, kLibreOffice, 0, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TapToFirstPaint, dense, kDense, 10, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoneToRefreshedTiles, libreoffice, kLibreOffice, 0, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoneToRefreshedTiles, dense, kDense, 10, false)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
