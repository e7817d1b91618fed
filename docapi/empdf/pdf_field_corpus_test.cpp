// Form fields of the shared corpus against qpdf's view of them
// (`qpdf --json --json-key=acroform`): for every widget qpdf lists, our
// field over the same object has its full name, inherited FT and Ff, its
// F, a value of the same kind and content, the same page and a kind that
// agrees with qpdf's booleans; the next walk visits every widget on a
// page page by page; the count and the required-field check agree with
// what qpdf's list gives. A fixed sample of the files runs by default,
// every file with FOLIVO_FULL_CORPUS set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/store/store.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

namespace fs = std::filesystem;
using testing::DocumentPointer;
using testing::RecordingClient;

constexpr std::uintmax_t kFormSizeLimit = 8u << 20;
constexpr std::size_t kFormSampleStep = 6;
// A Python start per file: a thinner sample.
constexpr std::size_t kKeyPathSampleStep = 18;

// The corpus files whose bytes name an AcroForm (forms inside object
// streams are not seen), every step-th unless the whole corpus is asked for.
std::vector<fs::path> CorpusForms(const fs::path& corpus, std::size_t step = kFormSampleStep) {
  std::vector<fs::path> forms;
  for (const fs::path& file : folivo::testing::CorpusPdfFiles(corpus, kFormSizeLimit))
    if (folivo::testing::ReadFile(file).find("/AcroForm") != std::string::npos)
      forms.push_back(file);
  if (std::getenv("FOLIVO_FULL_CORPUS")) return forms;
  std::vector<fs::path> sample;
  for (std::size_t i = 0; i < forms.size(); i += step) sample.push_back(forms[i]);
  return sample;
}

int ObjectNumber(const std::string& reference) { return std::atoi(reference.c_str()); }

// Our value in qpdf's notation, or the kind alone where qpdf shows an
// object (a reference) or bytes we read as text.
std::string ValueText(PDFField& field) {
  switch (field.getPropertyType("V", true)) {
    case nqdoc::kPropertyNone:
      return "null";
    case nqdoc::kPropertyName:
      return "/" + std::string(field.getNameProperty("V", true).view());
    case nqdoc::kPropertyString:
      return "u:" + std::string(field.getStringProperty("V", true).view());
    case nqdoc::kPropertyArray:
      return "array";
    default:
      return "other";
  }
}

std::string QpdfValueText(const nlohmann::json& value) {
  if (value.is_null()) return "null";
  if (value.is_array()) return "array";
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text.rfind("u:", 0) == 0 || text.rfind("/", 0) == 0) return text;
  }
  return "other";
}

TEST(FieldCorpus, WidgetsAgreeWithQpdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!folivo::testing::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf not installed";
  int files = 0, violations = 0, widgets = 0, binaryValues = 0, unlinked = 0, utf8Values = 0;
  for (const fs::path& file : CorpusForms(corpus)) {
    const folivo::testing::CommandResult peer = folivo::testing::RunCommandWithCpuLimit(
        "qpdf --json --json-key=acroform " + folivo::testing::ShellQuote(file.string()) +
            " 2>/dev/null",
        30);
    // qpdf warns with exit code 3 and still answers.
    if (peer.exit_code != 0 && peer.exit_code != 3) continue;
    const nlohmann::json json = nlohmann::json::parse(peer.out, nullptr, false);
    if (json.is_discarded() || !json.contains("acroform")) continue;
    RecordingClient client;
    DocumentPointer document = testing::OpenDocument(client, testing::FileURL(file.string()));
    auto& pdf = static_cast<PDFDocument&>(*document);
    if (!pdf.loaded()) continue;
    ++files;
    auto& manager = *static_cast<PDFFieldManager*>(pdf.getFieldManager());
    const std::string name = fs::relative(file, corpus).string();

    // qpdf lists a widget that several pages share once per page; ours is
    // the first page whose /Annots holds it.
    std::map<int, int> firstPage;
    for (const nlohmann::json& entry : json["acroform"]["fields"]) {
      const int number = ObjectNumber(entry["annotation"]["object"].get<std::string>());
      const int page = entry["pageposfrom1"].get<int>();
      if (page > 0 && (!firstPage.count(number) || page < firstPage[number])) firstPage[number] = page;
    }
    std::set<int> onPages;
    std::map<int, bool> emptyRequired;  // by widget, from qpdf's fields
    unsigned counted = 0;
    for (const nlohmann::json& entry : json["acroform"]["fields"]) {
      const int number = ObjectNumber(entry["annotation"]["object"].get<std::string>());
      const morvane::pdf::store::Object object = pdf.store()->GetObject({number, 0});
      ASSERT_EQ(object.GetKind(), morvane::pdf::store::ObjectKind::kDictionary) << name << " " << number;
      std::shared_ptr<PDFField> field = PDFField::create(&pdf, &manager, {}, object.AsDictionary());
      const std::string where = name + " object " + std::to_string(number);
      ++widgets;
      // A widget without /Parent that a field's /Kids lists: qpdf goes down
      // from the field, we climb from the widget (there is nothing to climb),
      // so the field's properties are compared on the field qpdf names.
      const int fieldNumber = ObjectNumber(entry["object"].get<std::string>());
      const bool unlinkedWidget =
          fieldNumber != number && object.AsDictionary().Get("Parent").IsNull();
      if (unlinkedWidget) {
        ++unlinked;
        field = PDFField::create(&pdf, &manager, {},
                                 pdf.store()->GetObject({fieldNumber, 0}).AsDictionary());
      }
      EXPECT_EQ(field->getFullyQualifiedName(), entry["fullname"].get<std::string>()) << where;
      const std::string type(field->getNameProperty("FT", true).view());
      // qpdf writes "" for a widget that has no type anywhere, we nothing.
      const nlohmann::json qpdfType =
          entry["fieldtype"] == "" ? nlohmann::json() : entry["fieldtype"];
      EXPECT_EQ(type.empty() ? nlohmann::json() : nlohmann::json("/" + type), qpdfType) << where;
      EXPECT_EQ(field->getIntegerProperty("Ff", 0, true), entry["fieldflags"].get<int>()) << where;
      EXPECT_EQ(PDFField::create(&pdf, &manager, {}, object.AsDictionary())->getIntegerProperty("F", 0, true),
                entry["annotation"]["annotationflags"].get<int>())
          << where;
      const std::string qpdfValue = QpdfValueText(entry["value"]);
      const std::string ourValue = ValueText(*field);
      if (qpdfValue == "other" && ourValue.rfind("u:", 0) == 0)
        ++binaryValues;  // a string qpdf shows as bytes
      else if (ourValue.rfind("u:\xC3\xAF\xC2\xBB\xC2\xBF", 0) == 0)
        // A UTF-8 text string (EF BB BF first): qpdf reads it as UTF-8, we
        // as PDFDocEncoding bytes, as text strings without FE FF are read.
        ++utf8Values;
      else
        EXPECT_EQ(ourValue, qpdfValue) << where;
      const int page = entry["pageposfrom1"].get<int>();
      const morvane::pdf::document::PageID pageID = manager.pageOfWidget(object.AsDictionary());
      EXPECT_EQ(pageID.empty() ? 0 : pdf.getPageIndex(pageID) + 1,
                page > 0 ? firstPage[number] : 0)
          << where;

      const int kind = field->getFieldType();
      EXPECT_EQ(kind == nqdoc::kFieldCheckBox, entry["ischeckbox"].get<bool>()) << where;
      EXPECT_EQ(kind == nqdoc::kFieldRadioButton, entry["isradiobutton"].get<bool>()) << where;
      EXPECT_EQ(kind == nqdoc::kFieldComboBox || kind == nqdoc::kFieldListBox,
                entry["ischoice"].get<bool>())
          << where;
      // A text field with its own PMD is kind 6, which qpdf still calls text.
      if (field->getPropertyType("PMD", false) != nqdoc::kPropertyDictionary) {
        EXPECT_EQ(kind == nqdoc::kFieldText, entry["istext"].get<bool>()) << where;
      }
      // An unlinked widget has no type of its own for our walks: kind 6.
      if (page > 0 && kind != nqdoc::kFieldOther && !unlinkedWidget) {
        onPages.insert(number);
        ++counted;
        const int flags = entry["fieldflags"].get<int>();
        const bool alwaysFilled = entry["ischeckbox"].get<bool>() ||
                                  (entry["fieldtype"] == "/Btn" && (flags & 0x10000));
        emptyRequired[number] = (flags & 2) && !alwaysFilled &&
                                (entry["value"].is_null() || entry["value"] == "/Off");
      }
    }

    // The walk: every widget of the pages once, pages in order.
    std::set<int> walked;
    std::vector<int> walkOrder;
    std::int32_t lastPage = -1;
    bool ordered = true;
    for (std::shared_ptr<nqdoc::Field> f = manager.nextField(nullptr); f;) {
      auto& pdfField = static_cast<PDFField&>(*f);
      const auto reference = morvane::pdf::store::GetObjectReference(pdfField.getFieldDictionary());
      if (!reference || !walked.insert(reference->number).second) break;
      walkOrder.push_back(reference->number);
      const std::int32_t index = pdf.getPageIndex(pdfField.getPageID());
      ordered = ordered && index >= lastPage;
      lastPage = index;
      if (!manager.hasNextField()) break;
      f = manager.nextField(nullptr);
    }
    EXPECT_TRUE(ordered) << name;
    for (int number : onPages)
      EXPECT_TRUE(walked.count(number)) << name << " widget " << number << " not walked";

    // The first required widget without a value in the walk's order.
    int expectedViolation = 0;
    for (int number : walkOrder) {
      const auto known = emptyRequired.find(number);
      if (known != emptyRequired.end() && known->second) {
        expectedViolation = number;
        break;
      }
    }
    const std::shared_ptr<nqdoc::Field> violation = manager.findRequiredFieldViolation(nullptr, nullptr);
    const auto violationReference =
        violation ? morvane::pdf::store::GetObjectReference(
                        static_cast<PDFField&>(*violation).getFieldDictionary())
                  : std::nullopt;
    EXPECT_EQ(violationReference ? violationReference->number : 0, expectedViolation) << name;
    if (expectedViolation) ++violations;

    // qpdf's widgets on pages are ours; we count widgets of the pages'
    // /Annots, which may hold more than the form lists.
    EXPECT_GE(manager.getNumberOfFields(), counted) << name;
  }
  std::cout << files << " forms, " << widgets << " widgets compared; " << binaryValues
            << " values that qpdf shows as bytes; " << unlinked << " widgets without /Parent; "
            << utf8Values << " UTF-8 values; " << violations << " forms with an empty required field\n";
  EXPECT_GT(files, 0);
}

std::string HexOf(std::string_view bytes) { return folivo::testing::Hex(bytes); }

// Key paths below every widget, with and without inheritance, designate
// what pikepdf finds there: the same kind, value, count and keys.
TEST(FieldCorpus, KeyPathsAgreeWithPikepdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::optional<std::string> python = folivo::testing::PythonWith("pikepdf");
  if (!python) GTEST_SKIP() << "pikepdf not installed";
  const fs::path script = folivo::testing::SourceDir() / "docapi/empdf/testing/field_key_paths.py";
  int files = 0, paths = 0, walks = 0;
  for (const fs::path& file : CorpusForms(corpus, kKeyPathSampleStep)) {
    const folivo::testing::CommandResult peer = folivo::testing::RunCommandWithCpuLimit(
        *python + " " + folivo::testing::ShellQuote(script.string()) + " " +
            folivo::testing::ShellQuote(file.string()) + " 2>/dev/null",
        30);
    if (peer.exit_code != 0) continue;
    RecordingClient client;
    DocumentPointer document = testing::OpenDocument(client, testing::FileURL(file.string()));
    auto& pdf = static_cast<PDFDocument&>(*document);
    if (!pdf.loaded()) continue;
    ++files;
    auto& manager = *static_cast<PDFFieldManager*>(pdf.getFieldManager());
    const std::string name = fs::relative(file, corpus).string();
    std::istringstream lines(peer.out);
    std::string line;
    std::vector<int> expectedWalk;
    while (std::getline(lines, line)) {
      std::vector<std::string> cells;
      std::istringstream row(line);
      for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
      if (cells.size() == 2 && cells[0] == "walk") {
        expectedWalk.push_back(std::stoi(cells[1]));
        continue;
      }
      ASSERT_EQ(cells.size(), 7u) << line;
      const int number = std::stoi(cells[0]);
      const bool inherit = cells[1] == "1";
      const nq::String key(cells[2].c_str());
      const int kind = std::stoi(cells[3]);
      const auto field = PDFField::create(&pdf, &manager, {},
                                          pdf.store()->GetObject({number, 0}).AsDictionary());
      const std::string where = name + " " + cells[0] + " " + cells[2] + (inherit ? " inherited" : "");
      ++paths;
      EXPECT_EQ(field->getPropertyType(key, inherit), kind) << where;
      switch (kind) {
        case nqdoc::kPropertyInteger:
          EXPECT_EQ(std::to_string(field->getIntegerProperty(key, 0, inherit)), cells[4]) << where;
          break;
        case nqdoc::kPropertyReal: {
          const double expected = std::stod(cells[4]);
          EXPECT_NEAR(field->getRealProperty(key, 0, inherit), expected,
                      1e-4 * std::max(1.0, std::abs(expected)))
              << where;
          break;
        }
        case nqdoc::kPropertyBoolean:
          EXPECT_EQ(field->getBooleanProperty(key, false, inherit) ? "1" : "0", cells[4]) << where;
          break;
        case nqdoc::kPropertyName:
          EXPECT_EQ(HexOf(field->getNameProperty(key, inherit).view()), cells[4]) << where;
          break;
        case nqdoc::kPropertyString:
          // Binary strings and UTF-8 text strings are not compared: we read
          // every string without FE FF as PDFDocEncoding.
          if (cells[4] != "binary" && cells[4] != "utf8") {
            EXPECT_EQ(HexOf(field->getStringProperty(key, inherit).view()), cells[4]) << where;
          }
          break;
        case nqdoc::kPropertyArray:
          EXPECT_EQ(std::to_string(field->getArrayLength(key, inherit)), cells[5]) << where;
          break;
        case nqdoc::kPropertyDictionary: {
          const std::size_t count = field->getPropertyCount(key, inherit);
          std::vector<std::string> keys;
          for (std::size_t i = 0; i < count; ++i)
            keys.emplace_back(field->getPropertyKey(key, i, inherit).view());
          std::sort(keys.begin(), keys.end());
          // A key stored twice is two entries for us, one for pikepdf.
          const std::size_t duplicates =
              keys.size() - std::set<std::string>(keys.begin(), keys.end()).size();
          keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
          EXPECT_EQ(std::to_string(count - duplicates), cells[5]) << where;
          std::string joined;
          for (const std::string& k : keys) joined += (joined.empty() ? "" : ",") + k;
          EXPECT_EQ(joined.empty() ? "-" : joined, cells[6] == "-" ? "-" : cells[6]) << where;
          break;
        }
        default:
          break;
      }
    }
    // The next walk from no current field: every widget of the pages in
    // page and /Annots order, then the first again.
    std::vector<int> walk;
    for (std::size_t step = 0; step <= expectedWalk.size(); ++step) {
      const std::shared_ptr<nqdoc::Field> next = manager.nextField(nullptr);
      if (!next) break;
      const auto reference = morvane::pdf::store::GetObjectReference(
          static_cast<PDFField&>(*next).getFieldDictionary());
      const bool indirect = reference && static_cast<PDFField&>(*next).getFieldDictionary().IsIndirect();
      walk.push_back(indirect ? reference->number : 0);
    }
    std::vector<int> wrapped = expectedWalk;
    if (!wrapped.empty()) wrapped.push_back(wrapped.front());
    EXPECT_EQ(walk, wrapped) << name;
    ++walks;
  }
  std::cout << files << " forms, " << paths << " key paths and " << walks << " walks compared\n";
  EXPECT_GT(files, 0);
}

// Values written through the setters survive saving: the file passes
// `qpdf --check` and pikepdf reads back what was set.
TEST(FieldWriting, SetValuesAreSavedAsPeersReadThem) {
  if (!folivo::testing::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf not installed";
  const std::optional<std::string> python = folivo::testing::PythonWith("pikepdf");
  if (!python) GTEST_SKIP() << "pikepdf not installed";
  RecordingClient client;
  client.bytes = folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>",
      "<< /T (name) /FT /Tx /Kids [5 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [10 10 100 30] /MK << /BG [1] >> "
      "/AP << /N 6 0 R >> >>",
      "<< /Length 0 >>\nstream\n\nendstream",
  });
  DocumentPointer document = testing::OpenDocument(client, "file:///write.pdf");
  auto& pdf = static_cast<PDFDocument&>(*document);
  auto& manager = *static_cast<PDFFieldManager*>(pdf.getFieldManager());
  const auto widget = PDFField::create(&pdf, &manager, pdf.getPageIDForIndex(0),
                                       pdf.store()->GetObject({5, 0}).AsDictionary());
  const auto field = PDFField::create(&pdf, &manager, {}, pdf.store()->GetObject({4, 0}).AsDictionary());
  ASSERT_TRUE(field->setStringProperty("V", "caf\xC3\xA9 \xE2\x82\xAC"));
  ASSERT_TRUE(field->setStringProperty("TU", "a\x1F" "b"));
  ASSERT_TRUE(field->setStringProperty("TM", "plain"));
  ASSERT_TRUE(field->setIntegerProperty("Ff", 3));
  ASSERT_TRUE(widget->setRealProperty("MK /BG /0", 0.25f));
  ASSERT_TRUE(widget->setIntegerProperty("MK /BG /1", 7));
  ASSERT_TRUE(widget->setNameProperty("AS", "On"));
  ASSERT_TRUE(widget->createDictionaryProperty("MK /BC"));
  ASSERT_TRUE(widget->deleteProperty("MK /BC"));
  ASSERT_TRUE(widget->setCharacterStreamProperty("AP /N", {'0', ' ', 'g'}));
  ASSERT_TRUE(widget->createStreamDictionaryProperty("AP /D"));
  ASSERT_TRUE(widget->setBinaryStreamProperty("AP /D", {'1', ' ', 'g'}));

  const folivo::testing::TemporaryFile out(".pdf", "");
  ASSERT_TRUE(pdf.fullSave(nq::String(out.path().c_str())));
  const folivo::testing::CommandResult check = folivo::testing::RunCommandWithCpuLimit(
      "qpdf --check " + folivo::testing::ShellQuote(out.path().string()) + " 2>&1", 30);
  EXPECT_EQ(check.exit_code, 0) << check.out;
  const std::string script =
      "import pikepdf, sys\n"
      "p = pikepdf.open(sys.argv[1])\n"
      "f = p.Root.AcroForm.Fields[0]\n"
      "w = f.Kids[0]\n"
      "print(str(f.V)); print(repr(str(f.TU))); print(str(f.TM)); print(int(f.Ff))\n"
      "print(float(w.MK.BG[0]), int(w.MK.BG[1]), '/BC' in w.MK, str(w.AS))\n"
      "print(w.AP.N.read_bytes().decode(), w.AP.D.read_bytes().decode())\n";
  const folivo::testing::CommandResult read = folivo::testing::RunCommandWithCpuLimit(
      *python + " -c " + folivo::testing::ShellQuote(script) + " " +
          folivo::testing::ShellQuote(out.path().string()) + " 2>&1",
      30);
  ASSERT_EQ(read.exit_code, 0) << read.out;
  EXPECT_EQ(read.out,
            "caf\xC3\xA9 \xE2\x82\xAC\n'a\\x1fb'\nplain\n3\n0.25 7 False /On\n0 g 1 g\n");
}

}  // namespace
}  // namespace empdf
