// The corpus's AcroForm files through the widget handler, against qpdf's
// view of their fields (`qpdf --json --json-key=acroform`) and pikepdf's
// of their widgets: every field object the handler lists has qpdf's full
// and partial name, type, kind, page and flags, and the Rect (turned by MK
// /R) and border width pikepdf's entries give; nextWidget visits the
// widgets that can be filled in page and /Annots order and wraps; the
// field count and names and the submission check agree with qpdf. A fixed
// sample runs by default, every form with FOLIVO_FULL_CORPUS set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "docapi/empdf/pdf_field.h"
#include "engine/store/object.h"
#include "tests/support/testing.h"
#include "viewer/forms/testing/form_fixture.h"

namespace folivo::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kCorpusFormSizeLimit = 8u << 20;
// Two peers and an open a file: a thin sample by default.
constexpr std::size_t kCorpusFormStep = 24;
// Steps of the walk checked a form.
constexpr std::size_t kWalkSteps = 40;

std::vector<fs::path> CorpusAcroForms(const fs::path& corpus) {
  std::vector<fs::path> forms;
  for (const fs::path& file : CorpusPdfFiles(corpus, kCorpusFormSizeLimit))
    if (ReadFile(file).find("/AcroForm") != std::string::npos) forms.push_back(file);
  if (std::getenv("FOLIVO_FULL_CORPUS")) return forms;
  std::vector<fs::path> sample;
  for (std::size_t i = 0; i < forms.size(); i += kCorpusFormStep) sample.push_back(forms[i]);
  // The forms the issue names are always in.
  for (const char* named : {"pdfjs/test/pdfs/160F-2019.pdf", "pdfjs/test/pdfs/issue15096.pdf",
                            "pdfjs/test/pdfs/resetform.pdf", "pypdf/010-pdflatex-forms/pdflatex-forms.pdf"}) {
    const fs::path path = corpus / named;
    if (fs::exists(path) && std::find(sample.begin(), sample.end(), path) == sample.end()) sample.push_back(path);
  }
  return sample;
}

int ObjectNumberOf(const std::string& reference) { return std::atoi(reference.c_str()); }

bool IsSupported(const std::string& type) { return type == "Tx" || type == "Ch" || type == "Btn"; }

// A widget as pikepdf reads it.
struct PeerWidget {
  int object = 0;
  int page = 0;
  std::string type;
  int ff = 0;
  int f = 0;
  std::vector<double> rect;
  int rotation = 0;
  std::optional<double> bsWidth, border2;
  int bcLength = -1;
  std::optional<std::string> t, parentT;
};

std::vector<PeerWidget> PeerWidgets(const std::string& lines) {
  std::vector<PeerWidget> widgets;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;
    PeerWidget w;
    w.object = j["obj"].get<int>();
    w.page = j["page"].get<int>();
    if (j["ft"].is_string()) w.type = j["ft"].get<std::string>();
    w.ff = j["ff"].get<int>();
    w.f = j["f"].get<int>();
    if (j["rect"].is_array())
      for (const auto& v : j["rect"]) w.rect.push_back(v.is_number() ? v.get<double>() : NAN);
    w.rotation = j["mkr"].get<int>();
    if (j["bsw"].is_number()) w.bsWidth = j["bsw"].get<double>();
    if (j["border2"].is_number()) w.border2 = j["border2"].get<double>();
    w.bcLength = j["bclen"].get<int>();
    if (j["t"].is_string()) w.t = j["t"].get<std::string>();
    if (j["pt"].is_string()) w.parentT = j["pt"].get<std::string>();
    widgets.push_back(w);
  }
  return widgets;
}

// The rectangle and border width the widget's entries call for.
KNRealRect ExpectedRect(const PeerWidget& w) {
  if (w.rect.size() != 4) return {};
  KNRealRect r{std::min(w.rect[0], w.rect[2]), std::min(w.rect[1], w.rect[3]), std::max(w.rect[0], w.rect[2]),
               std::max(w.rect[1], w.rect[3])};
  const int rotation = KNField::normalisedRotation(w.rotation);
  if (rotation == 90 || rotation == 270) return {r.yMin, r.xMin, r.yMax, r.xMax};
  return r;
}

double ExpectedBorderWidth(const PeerWidget& w) {
  if (w.bcLength <= 0) return 0;
  const double width = w.bsWidth ? *w.bsWidth : w.border2 ? *w.border2 : 1;
  return width < 0 ? 0 : width;
}

class CorpusForms : public FormFixture {
 protected:
  // The object number of the engine field's dictionary (0 for none).
  int objectNumberOf(const std::shared_ptr<nqdoc::Field>& field) {
    int number = 0;
    onEngine([&] {
      if (auto* pdf = dynamic_cast<empdf::PDFField*>(field.get()))
        if (auto reference = morvane::pdf::store::GetObjectReference(pdf->getFieldDictionary()))
          number = reference->number;
    });
    return number;
  }
};

TEST_F(CorpusForms, FieldObjectsWalksCountsAndTheSubmissionCheckAgreeWithQpdfAndPikepdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf not installed";
  const std::optional<std::string> python = PythonWith("pikepdf");
  if (!python) GTEST_SKIP() << "pikepdf not installed";
  const fs::path script = SourceDir() / "viewer/forms/testing/form_widgets.py";
  int files = 0, fields = 0, walked = 0, violators = 0;
  for (const fs::path& file : CorpusAcroForms(corpus)) {
    const std::string name = fs::relative(file, corpus).string();
    const CommandResult qpdf =
        RunCommandWithCpuLimit("qpdf --json --json-key=acroform " + ShellQuote(file.string()) + " 2>/dev/null", 30);
    if (qpdf.exit_code != 0 && qpdf.exit_code != 3) continue;
    const nlohmann::json json = nlohmann::json::parse(qpdf.out, nullptr, false);
    if (json.is_discarded() || !json.contains("acroform")) continue;
    const CommandResult peer =
        RunCommandWithCpuLimit(*python + " " + ShellQuote(script.string()) + " " + ShellQuote(file.string()) + " 2>/dev/null", 30);
    if (peer.exit_code != 0) continue;
    const std::vector<PeerWidget> widgets = PeerWidgets(peer.out);
    std::map<int, PeerWidget> widgetByObject;
    std::set<int> shared;  // widgets listed more than once
    for (const PeerWidget& w : widgets)
      if (!widgetByObject.emplace(w.object, w).second) shared.insert(w.object);
    std::map<int, nlohmann::json> entryByWidget;
    for (const nlohmann::json& entry : json["acroform"]["fields"])
      entryByWidget.emplace(ObjectNumberOf(entry["annotation"]["object"].get<std::string>()), entry);

    requireOpen = false;
    openPath(file.string(), /*writable=*/false);
    if (!view || !document()->hasRendererClient()) {
      close();
      continue;
    }
    ++files;
    const bool fillable = view->IsOperationPermitted(2, 6, true);

    // ---- Every field object of the list
    std::vector<std::shared_ptr<KNField>> list;
    handler->getFieldList(KNWidgetHandler::formKeyPath(), list, false, nullptr, nullptr);
    for (const std::shared_ptr<KNField>& field : list) {
      const int number = objectNumberOf(field->getField());
      const auto entry = entryByWidget.find(number);
      const auto widget = widgetByObject.find(number);
      // Widgets on no page, or that no field of qpdf's reaches.
      if (entry == entryByWidget.end() || widget == widgetByObject.end() || shared.count(number)) continue;
      const nlohmann::json& e = entry->second;
      const PeerWidget& w = widget->second;
      const std::string where = name + " object " + std::to_string(number);
      ++fields;
      EXPECT_EQ(field->getFullyQualifiedName(), e["fullname"].get<std::string>()) << where;
      // The widget's own T, else its parent's where the value lives there.
      const nq::String partial = field->getPartialFieldName();
      const std::optional<std::string> expectedPartial = w.t ? w.t : field->isValueOnParent() ? w.parentT : std::nullopt;
      if (expectedPartial)
        EXPECT_EQ(std::string(partial.view()), *expectedPartial) << where;
      else
        EXPECT_TRUE(partial.isNull()) << where;
      if (w.t) {
        EXPECT_EQ(*w.t, e["partialname"].get<std::string>()) << where;
      }
      EXPECT_EQ("/" + std::string(field->getNameProperty("FT", true).view()), e["fieldtype"].get<std::string>())
          << where;
      const int kind = field->getFieldType();
      EXPECT_EQ(kind == nqdoc::kFieldCheckBox, e["ischeckbox"].get<bool>()) << where;
      EXPECT_EQ(kind == nqdoc::kFieldRadioButton, e["isradiobutton"].get<bool>()) << where;
      EXPECT_EQ(kind == nqdoc::kFieldComboBox || kind == nqdoc::kFieldListBox, e["ischoice"].get<bool>()) << where;
      EXPECT_EQ(field->getPageIndex() + 1, w.page) << where;
      const int flags = e["fieldflags"].get<int>();
      const int annotFlags = e["annotation"]["annotationflags"].get<int>();
      EXPECT_EQ(field->isRequired(), (flags & 2) != 0) << where;
      EXPECT_EQ(field->isExportable(), (flags & 4) == 0) << where;
      EXPECT_EQ(field->isEditable(), fillable && !(flags & 1) && !(annotFlags & 34)) << where;
      const KNRealRect r = field->getFieldRect();
      const KNRealRect expected = ExpectedRect(w);
      // Rect numbers are floats on our side.
      EXPECT_NEAR(r.xMin, expected.xMin, 1e-3 * std::max(1.0, std::abs(expected.xMin))) << where;
      EXPECT_NEAR(r.yMin, expected.yMin, 1e-3 * std::max(1.0, std::abs(expected.yMin))) << where;
      EXPECT_NEAR(r.xMax, expected.xMax, 1e-3 * std::max(1.0, std::abs(expected.xMax))) << where;
      EXPECT_NEAR(r.yMax, expected.yMax, 1e-3 * std::max(1.0, std::abs(expected.yMax))) << where;
      EXPECT_NEAR(field->getBorderWidth(false), ExpectedBorderWidth(w), 1e-5) << where;
    }

    // ---- The walk: widgets that can be filled, pages and /Annots in order
    std::vector<int> fillableWidgets;
    std::vector<std::string> countedNames;
    std::shared_ptr<nqdoc::Field> expectedViolator;
    int firstEmptyRequired = 0;
    for (const PeerWidget& w : widgets) {
      if (!IsSupported(w.type)) continue;
      const auto entry = entryByWidget.find(w.object);
      if (fillable && !(w.ff & 1) && !(w.f & 34)) fillableWidgets.push_back(w.object);
      if (entry == entryByWidget.end()) continue;
      countedNames.push_back(entry->second["fullname"].get<std::string>());
      const nlohmann::json& e = entry->second;
      const int flags = e["fieldflags"].get<int>();
      const bool alwaysFilled = e["ischeckbox"].get<bool>() || (w.type == "Btn" && (flags & 0x10000));
      if (!firstEmptyRequired && (flags & 2) && !alwaysFilled && (e["value"].is_null() || e["value"] == "/Off"))
        firstEmptyRequired = w.object;
    }
    const bool walkable = shared.empty();
    if (walkable && !fillableWidgets.empty()) {
      const std::size_t steps = std::min(fillableWidgets.size(), kWalkSteps);
      std::vector<int> visited, expectedWalk(fillableWidgets.begin(), fillableWidgets.begin() + static_cast<long>(steps));
      if (steps == fillableWidgets.size()) expectedWalk.push_back(fillableWidgets.front());  // wrapped
      for (std::size_t i = 0; i < expectedWalk.size(); ++i) {
        handler->nextWidget();
        visited.push_back(handler->getCurrentField() ? objectNumberOf(handler->getCurrentField()->getField()) : 0);
      }
      EXPECT_EQ(visited, expectedWalk) << name;
      ++walked;
      handler->deactivate();
      settle();
    } else if (walkable) {
      handler->nextWidget();
      EXPECT_FALSE(handler->getCurrentField()) << name;
    }

    // ---- Counts and names, and the submission check
    if (walkable) {
      EXPECT_EQ(handler->getNumberOfFields(), countedNames.size()) << name;
      for (std::size_t i = 0; i < countedNames.size() && i < kWalkSteps; ++i)
        EXPECT_EQ(handler->getNthFieldName(i), countedNames[i]) << name << " " << i;
      std::shared_ptr<nqdoc::Field> violator;
      nq::String type;
      nqdoc::PageID where;
      const bool submits = handler->canSubmit(violator, type, where);
      EXPECT_EQ(submits, firstEmptyRequired == 0) << name;
      EXPECT_EQ(violator ? objectNumberOf(violator) : 0, firstEmptyRequired) << name;
      if (firstEmptyRequired) ++violators;
    }
    close();
  }
  std::cout << files << " forms, " << fields << " field objects compared, " << walked << " walks, " << violators
            << " forms with an empty required field\n";
  EXPECT_GT(files, 0);
}

// A value a reader should find in the widget's box (pdftotext's space:
// points from the crop box's top left).
struct ShownValue {
  int page;
  double x, y, width, height;
  std::string text;
};

// The corpus forms that ask for their appearances to be generated, opened
// from a writable copy: at open every text and choice widget with a value
// has a normal appearance stream, the form no longer asks, and the saved
// copy passes qpdf's check and pdftotext reads plain values where their
// widgets are.
TEST_F(CorpusForms, NeedAppearancesFormsGetEveryValueDrawnAtOpen) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  std::vector<fs::path> forms;
  for (const fs::path& file : CorpusPdfFiles(corpus, kCorpusFormSizeLimit))
    if (ReadFile(file).find("/NeedAppearances") != std::string::npos) forms.push_back(file);
  if (!std::getenv("FOLIVO_FULL_CORPUS")) {
    std::vector<fs::path> sample;
    for (std::size_t i = 0; i < forms.size(); i += 6) sample.push_back(forms[i]);
    forms = sample;
  }
  const bool haveQpdf = HaveProgram("qpdf");
  const bool haveTextPeer = HaveProgram("pdftotext");
  int files = 0, drawn = 0, saved = 0, read = 0;
  for (const fs::path& file : forms) {
    const std::string name = fs::relative(file, corpus).string();
    if (std::getenv("FOLIVO_FORMS_TRACE")) std::cerr << name << "\n";
    const std::string copy = write("need-appearances.pdf", ReadFile(file));
    requireOpen = false;
    tellOpen = false;
    openPath(copy, /*writable=*/true);
    if (!view || !document()->needAppearances() || !view->IsOperationPermitted(2, 6, true)) {
      close();
      continue;
    }
    view->didOpen();
    settle();
    ++files;
    EXPECT_FALSE(document()->needAppearances()) << name;
    std::vector<std::shared_ptr<KNField>> list;
    handler->getFieldList(KNWidgetHandler::formKeyPath(), list, false, nullptr, nullptr);
    std::vector<ShownValue> shown;
    for (const std::shared_ptr<KNField>& field : list) {
      const std::string type(field->getNameProperty("FT", true).view());
      const nq::String value = field->getValue();
      if ((type != "Tx" && type != "Ch") || value.isNull() || value.view().empty()) continue;
      ++drawn;
      EXPECT_EQ(field->getPropertyType("AP /N", false), nqdoc::kPropertyDictionary)
          << name << " " << field->getFullyQualifiedName();
      // Text a reader finds where the widget is: plain single-line values
      // of visible text fields on upright pages (others are laid out in
      // lines, cells or lists pdftotext cuts otherwise).
      const int flags = field->getIntegerProperty("Ff", 0, true);
      const std::string text(value.view());
      const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 127; });
      nqdoc::PageID where;
      const nq::DocRect r = field->getFieldBounds(&where);
      const nq::PageGeometry geometry = view->getPageGeometry(where);
      if (type == "Tx" && plain && !(flags & (4096 | 8192 | 16777216)) && geometry.rotation == 0 &&
          !(field->getIntegerProperty("F", 0, true) & 34))
        shown.push_back({view->getPageIndex(where) + 1, r.xMin - geometry.xMin, geometry.yMax - r.yMax,
                         r.xMax - r.xMin, r.yMax - r.yMin, text});
    }
    if (!list.empty()) {
      EXPECT_NE(list.front()->getPropertyType("/Catalog /AcroForm /NeedAppearances", false),
                nqdoc::kPropertyBoolean)
          << name;
    }
    bool wrote = false;
    onEngine([&] { wrote = document()->doSave(); });
    EXPECT_TRUE(wrote) << name;
    close();
    if (wrote && haveQpdf) {
      // qpdf's warnings of the original (exit 3) may remain; errors not.
      const CommandResult original = RunCommandWithCpuLimit("qpdf --check " + ShellQuote(file.string()) + " >/dev/null 2>&1", 30);
      const CommandResult check = RunCommandWithCpuLimit("qpdf --check " + ShellQuote(copy) + " >/dev/null 2>&1", 30);
      if (original.exit_code == 0) {
        EXPECT_EQ(check.exit_code, 0) << name;
      }
      ++saved;
    }
    if (wrote && haveTextPeer) {
      for (const ShownValue& value : shown) {
        char box[160];
        std::snprintf(box, sizeof box, "-f %d -l %d -x %d -y %d -W %d -H %d", value.page, value.page,
                      static_cast<int>(std::floor(value.x)) - 1, static_cast<int>(std::floor(value.y)) - 1,
                      static_cast<int>(std::ceil(value.width)) + 2, static_cast<int>(std::ceil(value.height)) + 2);
        const CommandResult text =
            RunCommandWithCpuLimit("pdftotext " + std::string(box) + " " + ShellQuote(copy) + " - 2>/dev/null", 30);
        std::string found;
        for (char c : text.out)
          if (c > ' ') found += c;
        EXPECT_NE(found.find(value.text), std::string::npos) << name << " page " << value.page << ": " << value.text;
        ++read;
      }
    }
  }
  std::cout << files << " NeedAppearances forms, " << drawn << " values drawn, " << saved
            << " saved copies checked, " << read << " values read back by pdftotext\n";
  tellOpen = true;
}

}  // namespace
}  // namespace folivo::testing
