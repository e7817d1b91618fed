// Generated appearances over the shared corpus: every text field, combo
// box and list box widget of the corpus forms regenerated with its own
// value, then (in a second pass) with "Ab 12". The layouts answer 1 or 2
// (list boxes 1), report nothing, and the saved file passes qpdf --check
// when the original does; pdftoppm and mutool draw the first page with
// widgets without any message they did not print for the original, and
// agree with each other as well as they did. A fixed sample of the forms
// runs by default, every form with FOLIVO_FULL_CORPUS set
// (scripts/field-appearance-corpus.sh).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/host/host.h"
#include "docapi/host/testing_documents.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace nqhost {
namespace {

namespace fs = std::filesystem;
namespace store = morvane::pdf::store;
using folivo::testing::ReadFile;
using folivo::testing::RunCommandWithCpuLimit;
using folivo::testing::ShellQuote;

constexpr std::uintmax_t kCorpusFormLimit = 4u << 20;
// The default sample takes each sixteenth form: of 100 forms it keeps indexes 0, 16, 32 and so on
// up to 96, seven files.
constexpr std::size_t kCorpusFormStep = 16;
constexpr int kCorpusPageLimit = 30;

// Picks forms by searching the raw bytes, without parsing. A file whose /AcroForm or /Widget
// stands only inside a compressed stream is therefore not picked, and one with /Encrypt anywhere
// in its bytes is left out.
std::vector<fs::path> AppearanceCorpusForms(const fs::path& corpus) {
  std::vector<fs::path> forms;
  for (const fs::path& file : folivo::testing::CorpusPdfFiles(corpus, kCorpusFormLimit)) {
    const std::string bytes = ReadFile(file);
    if (bytes.find("/AcroForm") != std::string::npos && bytes.find("/Widget") != std::string::npos &&
        bytes.find("/Encrypt") == std::string::npos)
      forms.push_back(file);
  }
  // Only the presence of the variable counts, so an empty value or "0" also selects the full list.
  if (std::getenv("FOLIVO_FULL_CORPUS")) return forms;
  std::vector<fs::path> sample;
  for (std::size_t i = 0; i < forms.size(); i += kCorpusFormStep) sample.push_back(forms[i]);
  return sample;
}

// A widget with the zero-based index of its page, counted in the order the page tree is walked;
// the test passes that index to pdf.page().
struct CorpusWidget {
  int page;
  store::Dictionary dictionary;
};

// The widgets of the pages (at most kCorpusPageLimit pages).
std::vector<CorpusWidget> CorpusWidgets(empdf::PDFDocument& document) {
  std::vector<CorpusWidget> widgets;
  std::set<const void*> seen;
  int page = 0;
  std::function<void(const store::Dictionary&, int)> walk = [&](const store::Dictionary& node, int depth) {
    // Bounds the walk on damaged trees: a node already visited is not entered again, so a Kids
    // entry pointing back to an ancestor ends there, and depth and page count are capped as well.
    if (depth > 32 || page >= kCorpusPageLimit || !seen.insert(node.node()).second) return;
    if (const std::optional<store::Array> kids = node.GetOptionalArray("Kids")) {
      for (std::size_t i = 0; i < kids->size(); ++i)
        if (kids->Get(i).GetKind() == store::ObjectKind::kDictionary)
          walk(kids->Get(i).AsDictionary(), depth + 1);
      // A node with a Kids array, even an empty one, is an inner node and must not reach the page
      // count below.
      return;
    }
    if (const std::optional<store::Array> annots = node.GetOptionalArray("Annots")) {
      for (std::size_t i = 0; i < annots->size(); ++i) {
        if (annots->Get(i).GetKind() != store::ObjectKind::kDictionary) continue;
        const store::Dictionary a = annots->Get(i).AsDictionary();
        const store::Object subtype = a.Get("Subtype");
        if (subtype.GetKind() == store::ObjectKind::kName && subtype.GetBytes() == "Widget")
          widgets.push_back({page, a});
      }
    }
    // Pages without annotations are counted too, otherwise the indexes of later widgets would
    // slip.
    ++page;
  };
  walk(document.store()->GetRoot().GetDictionary("Pages"), 0);
  return widgets;
}

// A list box's selection as the layout takes it: I when it is there, else
// the options V names.
std::string ListSelection(empdf::PDFField& field) {
  std::string out;
  // Builds the comma-separated index list, such as "1,3"; no comma goes before the first entry.
  const auto add = [&](std::size_t i) { out += (out.empty() ? "" : ",") + std::to_string(i); };
  const std::size_t selected = field.getArrayLength("I", true);
  for (std::size_t i = 0; i < selected; ++i)
    add(static_cast<std::size_t>(field.getIntegerProperty(("I /" + std::to_string(i)).c_str(), 0, true)));
  if (!out.empty()) return out;
  const std::string value(field.getStringProperty("V", true).view());
  const std::size_t options = std::min<std::size_t>(field.getArrayLength("Opt", true), 1000);
  for (std::size_t i = 0; i < options; ++i) {
    const std::string key = "Opt /" + std::to_string(i);
    // An option is either a string or a pair whose first element is the export value, which V is
    // compared with. For the second option the key is "Opt /1" when it is a string and "Opt /1 /0"
    // when it is a pair.
    const bool pair = field.getPropertyType(key.c_str(), true) == nqdoc::kPropertyArray;
    if (std::string(field.getStringProperty((pair ? key + " /0" : key).c_str(), true).view()) == value)
      add(i);
  }
  return out;
}

struct PeerDrawing {
  std::string pixels;
  std::set<std::string> messages;
};

// Runs one of the two programs on a zero-based page; both number pages from 1, hence the + 1.
// Calls with the same dir share page.ppm and err.txt, so the results are read into memory before
// returning and calls must not overlap.
PeerDrawing DrawCorpusPage(const std::string& program, const std::string& file, int page,
                           const fs::path& dir) {
  const std::string err = (dir / "err.txt").string(), out = (dir / "page.ppm").string();
  const std::string p = std::to_string(page + 1);
  if (program == "pdftoppm")
    RunCommandWithCpuLimit("pdftoppm -r 72 -f " + p + " -l " + p + " " + ShellQuote(file) + " >" +
                               ShellQuote(out) + " 2>" + ShellQuote(err),
                           20);
  else
    RunCommandWithCpuLimit("mutool draw -q -r 72 -o " + ShellQuote(out) + " " + ShellQuote(file) +
                               " " + p + " 2>" + ShellQuote(err),
                           20);
  PeerDrawing d{ReadFile(out), {}};
  // Messages are kept as a set of lines, so repeats and order play no part when the drawings
  // before and after are compared.
  std::istringstream lines(ReadFile(err));
  for (std::string line; std::getline(lines, line);)
    if (line != "warning: ICC support is not available") d.messages.insert(line);
  return d;
}

// Peak signal-to-noise ratio in decibels over the whole PPM files, header bytes included. Files of
// different length, or empty ones, score 0.
double CorpusPsnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]);
    sum += d * d;
  }
  // Equal files would divide by zero, so they get the cap of 99. If each byte differed by 10, the
  // mean square would be 100 and the result about 28.1.
  return sum == 0 ? 99 : std::min(99.0, 10 * std::log10(255.0 * 255.0 * a.size() / sum));
}

TEST(FieldAppearanceCorpus, EveryTextAndChoiceWidgetRegenerates) {
  const std::optional<fs::path> corpus = folivo::testing::CorpusDir();
  if (!corpus) GTEST_SKIP() << "no corpus";
  for (const char* program : {"pdftoppm", "mutool", "qpdf"})
    if (!folivo::testing::HaveProgram(program)) GTEST_SKIP() << program << " not installed";
  const folivo::testing::TemporaryDirectory dir;
  std::size_t widgetsDone = 0;
  for (const fs::path& file : AppearanceCorpusForms(*corpus)) {
    SCOPED_TRACE(file.string());
    const std::string original = ReadFile(file);
    // Whether qpdf accepts the untouched file decides which later checks apply: a form it already
    // rejects is not held to a passing check or to unchanged peer messages.
    const bool originalChecks =
        RunCommandWithCpuLimit("qpdf --check " + ShellQuote(file.string()) + " >/dev/null 2>&1", 20).exit_code == 0;
    // Both passes open the original bytes, so the second does not build on the appearances the
    // first one made.
    for (const bool ownValue : {true, false}) {
      const std::string saved = (dir.path() / "saved.pdf").string();
      int firstPage = -1;
      {
        // The inner block ends the document and then its client, which is declared first and so
        // outlives it, before the other programs read the saved file.
        HostClient client;
        testing::OpenedPdf pdf(original, client);
        if (!pdf.ok()) break;
        auto& manager = *static_cast<empdf::PDFFieldManager*>(pdf.document().getFieldManager());
        for (const CorpusWidget& w : CorpusWidgets(pdf.document())) {
          const auto field = empdf::PDFField::create(&pdf.document(), &manager,
                                                     pdf.page(w.page), w.dictionary);
          const int kind = field->getFieldType();
          // Kinds 0 to 2 are the ones regenerated, 2 being the list box; the rest are passed over
          // and not counted.
          if (kind != 0 && kind != 1 && kind != 2) continue;
          std::string value = ownValue ? std::string(field->getStringProperty("V", true).view()) : "Ab 12";
          // A list box takes option indexes instead of text, so the second pass selects its first
          // option with "0" rather than passing "Ab 12".
          if (kind == 2) value = ownValue ? ListSelection(*field) : "0";
          const int result = field->generateAppearance(nq::String(value.data(), value.size()), nullptr);
          if (kind == 2) {
            EXPECT_EQ(result, 1) << field->getFullyQualifiedName();
          } else {
            EXPECT_TRUE(result == 1 || result == 2) << field->getFullyQualifiedName() << " " << result;
          }
          if (firstPage < 0) firstPage = w.page;
          ++widgetsDone;
        }
        for (const std::string& text : client.texts())
          EXPECT_EQ(text.find("Layout"), std::string::npos) << text;
        // Without a regenerated widget nothing is saved for this form, so the loop must end before
        // the programs are given the saved path. The second pass would find no widgets either.
        if (firstPage < 0) break;
        ASSERT_TRUE(pdf.document().saveAsPDF(saved.c_str()));
      }
      if (originalChecks) {
        EXPECT_EQ(RunCommandWithCpuLimit("qpdf --check " + ShellQuote(saved) + " >/dev/null 2>&1", 20).exit_code, 0);
      }
      // The original's drawings are the yardstick for the saved file's: same program, same page,
      // same resolution.
      const PeerDrawing popplerBefore = DrawCorpusPage("pdftoppm", file.string(), firstPage, dir.path());
      const PeerDrawing muBefore = DrawCorpusPage("mutool", file.string(), firstPage, dir.path());
      const PeerDrawing poppler = DrawCorpusPage("pdftoppm", saved, firstPage, dir.path());
      const PeerDrawing mu = DrawCorpusPage("mutool", saved, firstPage, dir.path());
      // A damaged file's fonts may be what the peers complain of once a
      // field shows text in them (a fuzzed embedded program): its messages
      // are not ours.
      if (originalChecks) {
        for (const std::string& m : poppler.messages)
          EXPECT_TRUE(popplerBefore.messages.count(m)) << "pdftoppm: " << m;
        for (const std::string& m : mu.messages)
          EXPECT_TRUE(muBefore.messages.count(m)) << "mutool: " << m;
      }
      const double before = CorpusPsnr(popplerBefore.pixels, muBefore.pixels);
      // The two programs may disagree on the original already, so the bar follows them: 45 dB
      // before asks for at least 29 now, 22 dB before asks for 21.
      EXPECT_GE(CorpusPsnr(poppler.pixels, mu.pixels), std::min(30.0, before) - 1)
          << "peers on the original " << before << (ownValue ? " own values" : " Ab 12");
    }
  }
  std::printf("%zu widget appearances regenerated\n", widgetsDone);
  // Keeps the test from passing when no form opened or none had a widget to regenerate.
  EXPECT_GT(widgetsDone, 0u);
}

}  // namespace
}  // namespace nqhost
