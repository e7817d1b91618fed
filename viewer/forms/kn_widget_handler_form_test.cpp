// The form-wide operations over forms opened for real: lists, look-ups by
// name and name nodes, counts, resets with and without names, clearing the
// edited field, the required-field check, the scripts' submission, the
// appearances a NeedAppearances form gets at open; the scripts' field
// cache; the static XFA notice.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "viewer/forms/kn_hierarchy_field.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/kn_static_xfa_handler.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/forms/testing/form_fixture.h"
#include "viewer/ui/pv_string.h"

namespace folivo::testing {
namespace {

// Page 0: the node a with the text fields a.b and a.c and the node a.d
// holding the text field a.d.e; the text field x (required, empty); the
// combo box ch (value "two"); the check box cb; the signature sig
// (required, empty). Page 1: the text field y (value "why").
std::string TreeForm(const std::string& x_flags = "/Ff 2", const std::string& form_extra = "",
                     const std::string& page0_annots = "7 0 R 8 0 R 16 0 R 10 0 R 11 0 R 12 0 R 13 0 R") {
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
      "<< /Fields [6 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] /DA (/Helv 0 Tf 0 g) " + form_extra + " >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + page0_annots + "] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [14 0 R] >>",
      "<< /T (a) /Kids [7 0 R 8 0 R 9 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Parent 6 0 R /V (bee) /Rect [10 170 60 190] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (c) /Parent 6 0 R /V (sea) /Rect [70 170 120 190] /P 4 0 R >>",
      "<< /T (d) /Parent 6 0 R /Kids [16 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (x) " + x_flags + " /Rect [10 130 60 150] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (ch) /V (two) /Opt [(one) (two)] "
      "/Rect [10 100 60 120] /P 4 0 R /DA (/Helv 10 Tf 0 g) >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /Rect [10 70 30 90] /P 4 0 R /AS /Off >>",
      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Ff 2 /Rect [10 40 60 60] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (y) /V (why) /Rect [10 10 60 30] /P 5 0 R >>",
      "<< >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (e) /Parent 9 0 R /V (ee) /Rect [130 170 180 190] /P 4 0 R >>",
  });
}

std::vector<std::string> namesOf(const std::vector<std::shared_ptr<KNField>>& fields) {
  std::vector<std::string> names;
  for (const auto& field : fields) names.push_back(field->getFullyQualifiedName());
  return names;
}

std::vector<std::string> texts(const std::vector<nq::String>& names) {
  std::vector<std::string> out;
  for (const auto& name : names) out.emplace_back(name.view());
  return out;
}

using FormOperations = FormFixture;

bool isNotTheCheckBox(const std::shared_ptr<KNField>& field, void* context) {
  ++*static_cast<int*>(context);
  return field->getFullyQualifiedName() != "cb";
}

TEST_F(FormOperations, ListsHoldTheSupportedFieldsInTheEnginesOrder) {
  open(TreeForm());
  std::vector<std::shared_ptr<KNField>> fields;
  handler->getFieldList(KNWidgetHandler::formKeyPath(), fields, false, nullptr, nullptr);
  EXPECT_EQ(namesOf(fields), (std::vector<std::string>{"a.b", "a.c", "a.d.e", "x", "ch", "cb", "y"}));
  // Appended to, and filtered.
  int asked = 0;
  handler->getFieldList(KNWidgetHandler::formKeyPath(), fields, false, &isNotTheCheckBox, &asked);
  EXPECT_EQ(fields.size(), 13u);
  EXPECT_EQ(asked, 7);
  EXPECT_EQ(handler->getNumberOfFields(), 7u);
  EXPECT_EQ(handler->getNthFieldName(0), "a.b");
  EXPECT_EQ(handler->getNthFieldName(99), "");
}

TEST_F(FormOperations, NamesGiveFieldsNodesOrNothing) {
  open(TreeForm());
  std::shared_ptr<KNField> node = handler->getFieldByName("a");
  auto hierarchy = std::dynamic_pointer_cast<KNHierarchyField>(node);
  ASSERT_TRUE(hierarchy);
  EXPECT_EQ(hierarchy->getFieldName().view(), "a");
  EXPECT_TRUE(hierarchy->getValue().isNull());
  std::vector<nq::String> names{nq::String("before")};
  hierarchy->getArray(names);
  EXPECT_EQ(texts(names), (std::vector<std::string>{"before", "a.b", "a.c", "a.d.e"}));
  hierarchy->resetValue();  // nothing by itself
  EXPECT_EQ(handler->getFieldByName("a.b")->getValue().view(), "bee");

  std::shared_ptr<KNField> kid = handler->getFieldByName("a.d.e");
  ASSERT_TRUE(kid);
  EXPECT_FALSE(std::dynamic_pointer_cast<KNHierarchyField>(kid));
  EXPECT_EQ(kid->getPartialFieldName().view(), "e");
  EXPECT_FALSE(handler->getFieldByName("a.z"));
  EXPECT_FALSE(handler->getFieldByName("sig"));  // a widget of no supported kind
  EXPECT_TRUE(handler->isCurrentField(kid) == false);
}

TEST_F(FormOperations, ResetsTakeEveryFieldTheListedOnesOrAllButThem) {
  struct Row {
    const char* what;
    std::optional<std::vector<nq::String>> names;
    bool exclude;
    std::vector<std::string> reset;
  };
  const std::vector<Row> rows = {
      {"no list", std::nullopt, false, {"a.b", "a.c", "a.d.e", "x", "ch", "cb", "y"}},
      {"a node", std::vector<nq::String>{"a"}, false, {"a.b", "a.c", "a.d.e"}},
      {"all but a node", std::vector<nq::String>{"a"}, true, {"x", "ch", "cb", "y"}},
      {"a field and a name of nothing", std::vector<nq::String>{"y", "nothing"}, false, {"y"}},
      {"all but two fields", std::vector<nq::String>{"x", "a.d.e"}, true, {"a.b", "a.c", "ch", "cb", "y"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    open(TreeForm());
    behaviour.log.clear();
    scripts->log.clear();
    handler->resetFields(row.names, row.exclude);
    settle();
    std::vector<std::string> reset, appearances;
    for (const std::string& entry : behaviour.log) {
      if (entry.rfind("reset ", 0) == 0) reset.push_back(entry.substr(6));
      if (entry.rfind("appearance ", 0) == 0) appearances.push_back(entry);
    }
    EXPECT_EQ(reset, row.reset);
    // Buttons set their own states: no appearance call for the check box.
    for (const std::string& entry : appearances) EXPECT_EQ(entry.find("appearance cb"), std::string::npos);
    EXPECT_EQ(appearances.size(), row.reset.size() - std::count(row.reset.begin(), row.reset.end(), "cb"));
    // The calculations wait, then run once for the form.
    EXPECT_EQ(scripts->log, (std::vector<std::string>{"suspend", "resume", "calc form"}));
    // The reset is an undo step of its own.
    EXPECT_EQ(handler->getTransactionIndex(), 0u);
    close();
  }
  // A reset combo box's appearance is regenerated from its reset value.
  open(TreeForm());
  std::shared_ptr<KNField> combo = handler->getFieldByName("ch");
  handler->resetFields(std::vector<nq::String>{"ch"}, false);
  settle();
  EXPECT_TRUE(combo->getValue().isNull());
  EXPECT_EQ(combo->getPropertyType("AP /N", false), nqdoc::kPropertyDictionary);
}

TEST_F(FormOperations, ClearingAsksFirstAndResetsTheFieldBeingEdited) {
  open(TreeForm());
  handler->clearWidget();  // no field: nothing
  EXPECT_FALSE(shownAlert());
  handler->setCurrentWidget(engineFields()[0], "Tx", page(0));
  ASSERT_TRUE(handler->getCurrentField());
  std::shared_ptr<KNField> current = handler->getCurrentField();

  behaviour.log.clear();
  handler->clearWidget();
  platform::ui::AlertController* alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), viewerString("IDS_RESET_FIELD_ALERT_TITLE"));
  ASSERT_EQ(alert->actions().size(), 2u);
  EXPECT_EQ(alert->actions()[0].title, viewerString("IDS_CANCEL_STR"));
  EXPECT_EQ(alert->actions()[1].title, viewerString("IDS_RESET_FIELD_STR"));
  EXPECT_TRUE(pressAlertButton(viewerString("IDS_CANCEL_STR")));
  EXPECT_TRUE(behaviour.log.empty());
  EXPECT_EQ(current->getValue().view(), "bee");

  handler->clearWidget();
  EXPECT_TRUE(pressAlertButton(viewerString("IDS_RESET_FIELD_STR")));
  EXPECT_EQ(behaviour.log, (std::vector<std::string>{"reset a.b"}));
  EXPECT_TRUE(current->getValue().isNull());
  EXPECT_EQ(handler->getCurrentField(), current);
  // The document's open event first (sent from the engine thread).
  EXPECT_EQ(RecordingAnalytics::shared().events(),
            (std::vector<std::string>{"PDFViewer:Document Opened", "Form Field Reset Canceled", "Form Field Reset"}));

  // The answer after the editing ended does nothing.
  handler->clearWidget();
  handler->deactivate();
  behaviour.log.clear();
  EXPECT_TRUE(pressAlertButton(viewerString("IDS_RESET_FIELD_STR")));
  EXPECT_TRUE(behaviour.log.empty());
}

TEST_F(FormOperations, SubmissionStopsOnlyAtAnEmptyRequiredFieldOfASupportedKind) {
  open(TreeForm());
  std::shared_ptr<nqdoc::Field> field;
  nq::String type;
  nqdoc::PageID where;
  EXPECT_FALSE(handler->canSubmit(field, type, where));
  ASSERT_TRUE(field);
  EXPECT_EQ(type.view(), "Tx");
  EXPECT_EQ(where, page(0));
  std::string name;
  onEngine([&] { name = field->getFullyQualifiedName(); });
  EXPECT_EQ(name, "x");
  close();
  // The signature first in the walk: the text field behind it still stops
  // the submission.
  open(TreeForm("/Ff 2", "", "13 0 R 7 0 R 8 0 R 16 0 R 10 0 R 11 0 R 12 0 R"));
  field.reset();
  EXPECT_FALSE(handler->canSubmit(field, type, where));
  ASSERT_TRUE(field);
  EXPECT_EQ(type.view(), "Tx");
  close();
  // Only the signature is required and empty: it does not stop a submission.
  open(TreeForm(""));
  field.reset();
  EXPECT_TRUE(handler->canSubmit(field, type, where));
  EXPECT_FALSE(field);
  handler->submitForm("https://example.org/", "FDF", "utf-8");
  EXPECT_EQ(scripts->log.back(), "submit https://example.org/");
}

TEST_F(FormOperations, NeedAppearancesFormsGetTheirValuesDrawnAtOpenWhenTheyMayBeFilled) {
  const std::string form = TreeForm("/Ff 8192 /V (Secret) /DA (/Helv 10 Tf 0 g)", "/NeedAppearances true");
  struct Row {
    const char* what;
    bool writable;
  };
  for (const Row& row : std::vector<Row>{{"writable", true}, {"read-only", false}}) {
    SCOPED_TRACE(row.what);
    tellOpen = false;
    open(form, row.writable);
    ASSERT_TRUE(document()->needAppearances());
    scripts->formats = true;
    view->didOpen();
    settle();
    std::shared_ptr<KNField> text = handler->getFieldByName("y");
    EXPECT_EQ(text->getPropertyType("AP /N", false) == nqdoc::kPropertyDictionary, row.writable);
    EXPECT_EQ(document()->needAppearances(), !row.writable);
    EXPECT_EQ(text->getPropertyType("/Catalog /AcroForm /NeedAppearances", false) == nqdoc::kPropertyBoolean,
              !row.writable);
    if (row.writable) {
      std::vector<char> content;
      ASSERT_TRUE(text->getAppearance(content, false));
      EXPECT_NE(std::string(content.begin(), content.end()).find("($why) Tj"), std::string::npos);
      // The password field got an appearance without its characters.
      std::shared_ptr<KNField> password = handler->getFieldByName("x");
      content.clear();
      ASSERT_TRUE(password->getAppearance(content, false));
      EXPECT_EQ(std::string(content.begin(), content.end()).find("Secret"), std::string::npos);
      // The buttons keep theirs (none here), and the regeneration is no
      // step the first edit would join.
      EXPECT_NE(handler->getFieldByName("cb")->getPropertyType("AP", false), nqdoc::kPropertyDictionary);
      EXPECT_EQ(handler->getTransactionIndex(), 0u);
    }
    close();
    tellOpen = true;
  }
}

TEST_F(FormOperations, NeedAppearancesFormsKeepThePasswordAppearanceTheirFileDrew) {
  const std::string masked = "/Tx BMC BT /Helv 10 Tf 2 5 Td (******) Tj ET EMC";
  const std::string form = WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R] /DA (/Helv 10 Tf 0 g) /NeedAppearances true >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (pw) /Ff 8192 /V (Secret) /Rect [10 170 110 190] "
      "/P 4 0 R /AP << /N 7 0 R >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (shown) /Rect [10 140 110 160] /P 4 0 R >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Length " + std::to_string(masked.size()) +
          " >>\nstream\n" + masked + "\nendstream",
  });
  tellOpen = false;
  open(form, true);
  ASSERT_TRUE(document()->needAppearances());
  view->didOpen();
  settle();
  std::vector<char> content;
  ASSERT_TRUE(handler->getFieldByName("pw")->getAppearance(content, false));
  EXPECT_EQ(std::string(content.begin(), content.end()), masked);
  content.clear();
  ASSERT_TRUE(handler->getFieldByName("t")->getAppearance(content, false));
  EXPECT_NE(std::string(content.begin(), content.end()).find("(shown) Tj"), std::string::npos);
  close();
  tellOpen = true;
}

// A list box is drawn at open with the options it has selected (its I,
// else the options V names) highlighted, as the appearance of those
// indices; its value's text named no index.
TEST_F(FormOperations, NeedAppearancesListBoxesGetTheirSelectionDrawnAtOpen) {
  const std::string form = WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R] /DA (/Helv 10 Tf 0 g) /NeedAppearances true >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /T (one) /V (c) /Opt [(a) (b) (c)] /Rect [10 120 110 190] "
      "/P 4 0 R /DA (/Helv 10 Tf 0 g) >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (many) /V [(x) (z)] /I [0 2] "
      "/Opt [[(x) (Ex)] [(y) (Why)] [(z) (Zed)]] /Rect [10 20 110 90] /P 4 0 R /DA (/Helv 10 Tf 0 g) >>",
  });
  tellOpen = false;
  open(form, true);
  ASSERT_TRUE(document()->needAppearances());
  view->didOpen();
  settle();
  const auto appearance = [&](const char* name) {
    std::vector<char> content;
    EXPECT_TRUE(handler->getFieldByName(name)->getAppearance(content, false)) << name;
    return std::string(content.begin(), content.end());
  };
  const auto drawnFor = [&](const char* name, const char* indices) {
    handler->getFieldByName(name)->commitAppearanceForValue(nq::String(indices), KNField::kThisWidgetOnly);
    settle();
    return appearance(name);
  };
  const std::string one = appearance("one"), many = appearance("many");
  EXPECT_NE(one.find("(c) Tj"), std::string::npos) << one;
  EXPECT_NE(many.find("(Zed) Tj"), std::string::npos) << many;
  EXPECT_EQ(one, drawnFor("one", "2"));
  EXPECT_EQ(many, drawnFor("many", "0,2"));
  EXPECT_NE(one, drawnFor("one", "0"));
  EXPECT_NE(many, drawnFor("many", "0"));
  close();
  tellOpen = true;
}

// ---- The scripts' field cache

using FieldCache = FormFixture;

TEST_F(FieldCache, HitsAreTheSameObjectMissesAskAgainAndDeletedPagesLeave) {
  open(TreeForm());
  KNJSFieldServices* cache = KNJSFieldServices::getInstance(document());
  EXPECT_EQ(cache->getWidgetHandler(), handler);
  EXPECT_EQ(KNJSFieldServices::getInstance(document()), cache);
  const int made = handler->created;
  std::shared_ptr<KNField> first = cache->getField("x");
  ASSERT_TRUE(first);
  EXPECT_EQ(handler->created, made + 1);
  EXPECT_EQ(cache->getField("x"), first);
  EXPECT_EQ(handler->created, made + 1);  // no second look-up
  // A name with a zero byte inside is looked up by what comes before it.
  EXPECT_EQ(cache->getField(nq::String("x\0tail", 6)), first);
  EXPECT_FALSE(cache->getField(nq::String()));

  // Misses are not remembered: the name is asked again and found once a
  // field has it.
  EXPECT_FALSE(cache->getField("zed"));
  EXPECT_FALSE(cache->findCachedField("zed"));
  first->setStringProperty("T", "zed");
  EXPECT_TRUE(cache->getField("zed"));

  // The nodes are cached as they are found.
  EXPECT_TRUE(std::dynamic_pointer_cast<KNHierarchyField>(cache->getField("a")));
  EXPECT_TRUE(cache->findCachedField("a"));
  cache->removeField("a");
  cache->removeField("");
  EXPECT_FALSE(cache->findCachedField("a"));

  // y lies on page 1: deleting the page drops its entry and only it.
  ASSERT_TRUE(cache->getField("y"));
  ASSERT_TRUE(cache->getField("a.b"));
  bool deleted = false;
  onEngine([&] { deleted = document()->GetDocument()->deletePages({{1, document()->getPageID(1)}}); });
  ASSERT_TRUE(deleted);
  handler->PagesDeleted();
  EXPECT_FALSE(cache->findCachedField("y"));
  EXPECT_TRUE(cache->findCachedField("a.b"));
}

TEST_F(FieldCache, TheRegistryOwnsOneCacheADocument) {
  open(TreeForm());
  KNJSFieldServices* first = KNJSFieldServices::createInstance(document());
  first->cacheField(handler->getFieldByName("x"), "x");
  KNJSFieldServices* second = KNJSFieldServices::createInstance(document());  // the first is deleted
  EXPECT_NE(second, nullptr);
  EXPECT_FALSE(second->findCachedField("x"));
  EXPECT_TRUE(KNJSFieldServices::hasInstance(document()));
  KNJSFieldServices::deleteInstance(document());
  EXPECT_FALSE(KNJSFieldServices::hasInstance(document()));
  KNJSFieldServices::deleteInstance(document());  // nothing left: nothing
  // A cache made for a document without a view has no widget handler.
  KNDocument bare;
  EXPECT_EQ(KNJSFieldServices::getInstance(&bare)->getWidgetHandler(), nullptr);
  EXPECT_FALSE(KNJSFieldServices::getInstance(&bare)->getField("x"));
  KNJSFieldServices::deleteInstance(&bare);
}

// ---- Static XFA forms

using StaticXFA = FormFixture;

TEST_F(StaticXFA, TheFirstTapTellsTheUserOnceAndLaterTapsPassOn) {
  open(TreeForm());
  auto* xfa = new KNStaticXFAHandler(view.get());
  view->addHandler(xfa);
  xfa->setEnabled(true);
  EXPECT_EQ(xfa->GesturePriority(), -300);
  EXPECT_TRUE(xfa->WantsTapGesture(false, 1, page(0), {1, 1}));
  EXPECT_EQ(xfa->HandleTapGesture(false, 1, page(0), {1, 1}), GestureResponse::HandledAndStop);
  platform::ui::AlertController* alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "");
  EXPECT_EQ(alert->message(), viewerString("IDS_ERR_UNSUPPORTED_XFA"));
  EXPECT_TRUE(pressAlertButton(viewerString("IDS_OK_STR")));
  EXPECT_FALSE(xfa->WantsTapGesture(false, 2, page(0), {1, 1}));
  EXPECT_EQ(xfa->HandleTapGesture(false, 2, page(0), {1, 1}), GestureResponse::NotHandled);
  EXPECT_FALSE(shownAlert());
  EXPECT_EQ(RecordingAnalytics::shared().events(),
            (std::vector<std::string>{"PDFViewer:Document Opened", "Forms:Static XFA Form Tapped"}));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(KNStaticXFAHandler(nullptr), "going to be dead soon");
  EXPECT_DEATH(std::thread([&] { xfa->WantsTapGesture(false, 3, page(0), {1, 1}); }).join(),
               "going to be dead soon");
  EXPECT_DEATH(std::thread([&] { KNHierarchyField::create(nullptr, kNoFieldPoint, view.get(), handler, "a"); }).join(),
               "going to be dead soon");
}

}  // namespace
}  // namespace folivo::testing
