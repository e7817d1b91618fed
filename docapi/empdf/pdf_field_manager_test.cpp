// The field manager over small files: the next and previous walks, the
// lists, look-ups and counts, the required-field check, page deletion,
// XFA packets, the hit test, highlights, and damaged or huge form trees.
#include "docapi/empdf/pdf_field_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/testing/form_document.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "tests/support/pdf_writer.h"

namespace empdf {
namespace {

using morvane::pdf::store::Dictionary;

// Page 1: widgets 8 and 9 of the text field a (required, with a value),
// a link between them, a signature widget 14; page 2: nothing; page 3:
// the radio button b.c (V Off) and the required combo box d without a
// value. The XFA array holds two packets and a name without stream.
std::string ManagerFixture(const std::string& page3Annots = "[11 0 R 12 0 R]",
                           const std::string& xfa = "[(template) 15 0 R (datasets) 16 0 R (config)]") {
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>",
      "<< /Fields [7 0 R 10 0 R 12 0 R] /DA (/Helv 0 Tf 0 g) /CO [12 0 R] /XFA " + xfa + " >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [8 0 R 13 0 R 9 0 R 14 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + page3Annots + " >>",
      "<< /T (a) /FT /Tx /Kids [8 0 R 9 0 R] /V (hello) /Ff 2 >>",
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [10 10 60 30] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [10 50 60 70] >>",
      "<< /T (b) /Kids [11 0 R] >>",
      "<< /T (c) /FT /Btn /Ff 49152 /Subtype /Widget /Parent 10 0 R /Rect [0 0 10 10] /V /Off >>",
      "<< /T (d) /FT /Ch /Ff 131074 /Subtype /Widget /Rect [100 100 150 120] >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [150 150 190 190] >>",
      "<< /Length 11 >>\nstream\n<template/>\nendstream",
      "<< /Length 10 >>\nstream\n<datasets>\nendstream",
      // A widget in no /Annots.
      "<< /Subtype /Widget /FT /Tx /T (lost) /Rect [0 0 1 1] >>",
  });
}

using ManagerDoc = testing::FormDocument;

TEST(PDFFieldManager, NextAndPreviousWalkEveryWidgetInPageAndAnnotsOrder) {
  ManagerDoc doc(ManagerFixture());
  PDFFieldManager& m = doc.manager();
  EXPECT_FALSE(m.hasNextField());
  EXPECT_FALSE(m.hasPreviousField());
  nq::String type;
  // Links and the empty page are passed over; the signature counts.
  std::vector<int> forward;
  for (int i = 0; i < 6; ++i) forward.push_back(ManagerDoc::number(m.nextField(&type)));
  EXPECT_EQ(forward, (std::vector<int>{8, 9, 14, 11, 12, 8}));
  EXPECT_EQ(type.view(), "Tx");
  EXPECT_TRUE(m.hasNextField());
  EXPECT_FALSE(m.hasPreviousField());  // 8 is the first widget
  EXPECT_EQ(ManagerDoc::number(m.previousField(&type)), 12);  // wrapped
  EXPECT_EQ(type.view(), "Ch");
  EXPECT_FALSE(m.hasNextField());
  EXPECT_EQ(ManagerDoc::number(m.previousField(nullptr)), 11);
  // The has-walks leave the position alone.
  EXPECT_TRUE(m.hasNextField());
  EXPECT_EQ(ManagerDoc::number(m.nextField(nullptr)), 12);

  // The current field is what setCurrentField stored, and only the same
  // object resets it.
  m.setCurrentField(doc.page(0), doc.field(9, 0));
  ASSERT_TRUE(m.getCurrentField());
  EXPECT_EQ(ManagerDoc::number(m.nextField(nullptr)), 14);
  EXPECT_EQ(ManagerDoc::number(m.getCurrentField()), 9);
  m.resetCurrentField(doc.field(9, 0));
  EXPECT_TRUE(m.getCurrentField());
  m.resetCurrentField(m.getCurrentField());
  EXPECT_FALSE(m.getCurrentField());
  // Changes nothing: no page, a page of no document, no field.
  m.setCurrentField({}, doc.field(9, 0));
  m.setCurrentField({doc.page(0).m_map, 99}, doc.field(9, 0));
  m.setCurrentField(doc.page(0), nullptr);
  EXPECT_FALSE(m.getCurrentField());

  // A widget missing from its page's /Annots stands at the end of them.
  m.setCurrentField(doc.page(0), doc.field(17, 0));
  EXPECT_EQ(ManagerDoc::number(m.nextField(nullptr)), 11);
  m.setCurrentField(doc.page(0), doc.field(17, 0));
  EXPECT_EQ(ManagerDoc::number(m.previousField(nullptr)), 14);
}

TEST(PDFFieldManager, WalksOverPagesWithoutWidgetsEndWithNoField) {
  // Links only, and malformed entries: one pass, no field, wrapped.
  ManagerDoc doc(folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [5 0 R 7 << /Rect [0 0 1 1] >>] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
      "<< /Subtype /Link /Rect [0 0 1 1] >>",
  }));
  PDFFieldManager& m = doc.manager();
  EXPECT_FALSE(m.nextField(nullptr));
  EXPECT_FALSE(m.previousField(nullptr));
  EXPECT_FALSE(m.hasNextField());
  EXPECT_FALSE(m.hasPreviousField());
}

TEST(PDFFieldManager, ListsLookupsNamesAndCounts) {
  ManagerDoc doc(ManagerFixture());
  PDFFieldManager& m = doc.manager();
  const auto numbers = [&](const char* path, bool nonTerminal) {
    std::vector<std::shared_ptr<nqdoc::Field>> list;
    m.getFieldList(uft::String(path), &list, nonTerminal);
    std::vector<int> out;
    for (const auto& f : list) out.push_back(ManagerDoc::number(f));
    return out;
  };
  EXPECT_EQ(numbers("AcroForm/Fields", false), (std::vector<int>{8, 9, 11, 12}));
  EXPECT_EQ(numbers(" AcroForm / Fields ", false), (std::vector<int>{8, 9, 11, 12}));
  EXPECT_EQ(numbers("AcroForm /Fields", false), (std::vector<int>{8, 9, 11, 12}));
  // Node a (Tx, with Kids) comes before its widgets; b has no type.
  EXPECT_EQ(numbers("AcroForm/Fields", true), (std::vector<int>{7, 8, 9, 11, 12}));
  EXPECT_EQ(numbers("AcroForm/CO", false), (std::vector<int>{12}));
  EXPECT_EQ(numbers("AcroForm/Fields/0/Kids", false), (std::vector<int>{8, 9}));
  EXPECT_EQ(numbers("AcroForm/DA", false), (std::vector<int>{}));
  EXPECT_EQ(numbers("Pages/Kids", false), (std::vector<int>{8, 9, 11, 12}));  // pages' widgets
  // The current field's own object is handed out.
  m.setCurrentField(doc.page(0), doc.field(9, 0));
  std::vector<std::shared_ptr<nqdoc::Field>> list;
  m.getFieldList(uft::String("AcroForm/Fields"), &list, false);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1].get(), m.getCurrentField().get());
  m.resetCurrentField(m.getCurrentField());

  struct Lookup {
    const char* name;
    int number;
    int isWidget;  // -1: not checked
  };
  const Lookup lookups[] = {{"a", 8, 1},  {"b", 10, 0}, {"b.c", 11, 1}, {"d", 12, 1},
                            {"...", 0, -1}, {"d.x", 0, -1}, {"x", 0, -1},  {"", 0, -1},
                            {".b..c.", 11, 1}};
  for (const Lookup& l : lookups) {
    bool widget = false;
    const auto found = m.getFieldByName(l.name, &widget);
    EXPECT_EQ(ManagerDoc::number(found), l.number) << l.name;
    if (l.isWidget >= 0) {
      EXPECT_EQ(widget, l.isWidget == 1) << l.name;
    }
  }

  std::vector<nq::String> names;
  m.getFieldNames(doc.field(10), "b", &names);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].view(), "b.c");
  names.clear();
  m.getFieldNames(doc.field(7), "", &names);  // widgets without T are not named
  EXPECT_TRUE(names.empty());

  EXPECT_EQ(m.getNumberOfFields(), 4u);
  const char* expected[] = {"a", "a", "b.c", "d", ""};
  for (unsigned long n = 0; n < 5; ++n) EXPECT_EQ(m.getNthFieldName(n), expected[n]) << n;
}

TEST(PDFFieldManager, RequiredFieldViolationSurvivesMalformedAnnots) {
  // Entries that are no dictionary, have no Subtype name or no usable Rect
  // are passed over: they never hide the empty required field behind them.
  ManagerDoc doc(ManagerFixture("[7 (x) << /Rect [0 0 1 1] >> << /Subtype 3 >> "
                                "<< /Subtype /Widget /FT /Tx /Rect [1 2] >> 11 0 R 12 0 R]"));
  PDFFieldManager& m = doc.manager();
  nq::String type;
  nqdoc::PageID page;
  const auto found = m.findRequiredFieldViolation(&type, &page);
  EXPECT_EQ(ManagerDoc::number(found), 12);
  EXPECT_EQ(type.view(), "Ch");
  EXPECT_EQ(page, doc.page(2));
  // The widget without a usable Rect counts; so do the others.
  EXPECT_EQ(m.getNumberOfFields(), 5u);
  // A value ends the violation; the outs stay as they were.
  ASSERT_TRUE(doc.field(12)->setStringProperty("V", "x"));
  type = "kept";
  EXPECT_FALSE(m.findRequiredFieldViolation(&type, &page));
  EXPECT_EQ(type.view(), "kept");
  // The radio button b.c, required and Off, is one; a check box never.
  ASSERT_TRUE(doc.field(11)->setIntegerProperty("Ff", 49154));
  EXPECT_EQ(ManagerDoc::number(m.findRequiredFieldViolation(nullptr, nullptr)), 11);
  ASSERT_TRUE(doc.field(11)->setIntegerProperty("Ff", 2));
  EXPECT_FALSE(m.findRequiredFieldViolation(nullptr, nullptr));
}

TEST(PDFFieldManager, DeletingPagesTakesTheirFieldsOutOfTheForm) {
  ManagerDoc doc(ManagerFixture());
  PDFFieldManager& m = doc.manager();
  m.deleteFieldsForPages({doc.page(2)});
  const Dictionary form = doc.object(3);
  // d left Fields and the calculation order, which went with it; c left b.
  EXPECT_EQ(form.GetArray("Fields").size(), 2u);
  EXPECT_TRUE(form.Get("CO").IsNull());
  EXPECT_EQ(doc.object(10).GetArray("Kids").size(), 0u);
  m.deleteFieldsForPages({doc.page(0), nqdoc::PageID{}});
  EXPECT_EQ(doc.object(7).GetArray("Kids").size(), 0u);
}

TEST(PDFFieldManager, XFAPacketsReadAndReplaced) {
  ManagerDoc doc(ManagerFixture());
  PDFFieldManager& m = doc.manager();
  const std::vector<char> tpl = m.getXFAStream("template");
  EXPECT_EQ(std::string(tpl.begin(), tpl.end()), "<template/>");
  EXPECT_TRUE(m.getXFAStream("config").empty());   // the last element
  EXPECT_TRUE(m.getXFAStream("missing").empty());
  const std::vector<char> data{'<', 'x', '/', '>'};
  ASSERT_TRUE(m.setXFAStream("datasets", data));
  EXPECT_EQ(m.getXFAStream("datasets"), data);
  EXPECT_FALSE(m.setXFAStream("config", data));

  ManagerDoc single(ManagerFixture("[11 0 R 12 0 R]", "15 0 R"));
  EXPECT_TRUE(single.manager().getXFAStream("template").empty());
  EXPECT_TRUE(single.reported("PDFFieldManager::getXFAStream"));
}

// ---- Hit test and highlights

// One page: a 10-wide widget, two small ones side by side, a small one
// before a large one, and malformed entries.
std::string HitFixture() {
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [9 << /Subtype /Widget >> "
      "<< /Subtype /Widget /Rect [0 0 300] >> << /Rect [0 0 300 300] >> 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] >>",
      "<< /Subtype /Widget /FT /Tx /Rect [20 20 30 30] >>",
      "<< /Subtype /Widget /FT /Tx /Rect [50 20 52 22] >>",
      "<< /Subtype /Widget /FT /Tx /Rect [58 20 60 22] >>",
      "<< /Subtype /Widget /FT /Tx /Rect [90 40 92 42] >>",
      "<< /Subtype /Widget /FT /Btn /Rect [100 0 200 100] >>",
  });
}

TEST(PDFFieldManager, HitTestFindsDirectHitsThenTheNearestCandidate) {
  ManagerDoc doc(HitFixture());
  PDFFieldManager& m = doc.manager();
  struct Case {
    double x, y, tolerance;
    int number;
  };
  const Case cases[] = {
      {20, 20, 0, 4},      // the edge
      {30, 30, 0, 4},
      {17, 25, 20, 4},     // 3 left of a 10-wide widget: grown to 20 wide
      {17, 25, 10, 0},     // not grown at 10
      {19.9, 25, 0, 0},
      {54.5, 21, 20, 5},   // nearer centre
      {55, 21, 20, 5},     // equal distances: the earlier
      {55.5, 21, 20, 6},
      {101, 41, 20, 8},    // a direct hit beats an earlier candidate
      {92.5, 41, 20, 7},
      {250, 250, 20, 0},
  };
  for (const Case& c : cases) {
    nq::String type;
    const auto hit = m.hitTestForField(doc.page(0), c.x, c.y, &type, c.tolerance);
    EXPECT_EQ(ManagerDoc::number(hit), c.number) << c.x << "," << c.y << " at " << c.tolerance;
    if (hit) {
      EXPECT_FALSE(type.isNull());
    }
  }
  EXPECT_FALSE(m.hitTestForField({}, 20, 20, nullptr, 0));
}

TEST(PDFFieldManager, HighlightsTintFillableWidgetsInTheirColours) {
  ManagerDoc doc(ManagerFixture());
  PDFFieldManager& m = doc.manager();
  const auto colours = [&](int page) {
    std::vector<FieldOverlayRecord> records;
    m.getFieldHighlights(records, doc.page(page));
    std::vector<std::uint32_t> out;
    for (const FieldOverlayRecord& r : records) {
      EXPECT_TRUE(r.multiply());
      out.push_back(r.rgb());
    }
    return out;
  };
  EXPECT_TRUE(colours(0).empty());  // every colour starts as none
  m.setFieldHighlightColors(0xDDE4FF, 0xFFD3D9, -1, -1, -1);
  // a is required; the signature is never tinted.
  EXPECT_EQ(colours(0), (std::vector<std::uint32_t>{0xFFD3D9, 0xFFD3D9}));
  EXPECT_EQ(colours(2), (std::vector<std::uint32_t>{0xDDE4FF, 0xFFD3D9}));
  std::vector<FieldOverlayRecord> records;
  m.getFieldHighlights(records, doc.page(0));
  EXPECT_EQ(records[0].rect.x, 10);
  EXPECT_EQ(records[0].rect.height, 20);
  // The violator colour wins once set; the field being edited is left out.
  doc.field(12)->setValidationViolator(true);
  EXPECT_EQ(colours(2), (std::vector<std::uint32_t>{0xDDE4FF, 0xFFD3D9}));
  m.setFieldHighlightColors(-1, 0xFFD3D9, -1, -1, 0x00FF00);
  EXPECT_EQ(colours(2), (std::vector<std::uint32_t>{0x00FF00}));
  m.setCurrentField(doc.page(2), doc.field(12, 2));
  EXPECT_TRUE(colours(2).empty());
  // Read-only, hidden, no-view and push buttons are not fillable.
  m.setFieldHighlightColors(0xDDE4FF, -1, 0x123456, 0x654321, -1);
  EXPECT_EQ(m.getFieldBorderColor(), 0x123456);
  EXPECT_EQ(m.getRequiredFieldBorderColor(), 0x654321);
  for (const char* change : {"Ff 1", "F 2", "F 32", "Ff 65536"}) {
    ManagerDoc fresh(ManagerFixture());
    fresh.manager().setFieldHighlightColors(0xDDE4FF, -1, -1, -1, -1);
    const std::string entry(change);
    const std::string key = entry.substr(0, entry.find(' '));
    ASSERT_TRUE(fresh.field(11)->setIntegerProperty(key.c_str(), std::stoi(entry.substr(entry.find(' ') + 1))));
    std::vector<FieldOverlayRecord> page3;
    fresh.manager().getFieldHighlights(page3, fresh.page(2));
    EXPECT_EQ(page3.size(), 1u) << change;  // d only
  }

  // hasHighlightableField: interiors must meet.
  const Dictionary page3 = doc.object(6);
  m.resetCurrentField(m.getCurrentField());
  EXPECT_TRUE(m.hasHighlightableField(doc.page(2), page3, 5, 5, 20, 20));
  EXPECT_FALSE(m.hasHighlightableField(doc.page(2), page3, 10, 10, 20, 20));  // touches only
  EXPECT_FALSE(m.hasHighlightableField(doc.page(2), page3, 160, 160, 170, 170));
}

// ---- Damaged and huge trees

std::string OneWidgetPage(const std::string& form, const std::vector<std::string>& more) {
  std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R /AcroForm " + form + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [4 0 R] >>",
      "<< /Subtype /Widget /FT /Tx /T (w) /Rect [0 0 5 5] >>",
  };
  objects.insert(objects.end(), more.begin(), more.end());
  return folivo::testing::WritePdf(objects);
}

TEST(PDFFieldManager, KidsLoopsAndSelfKidsAreReportedErrors) {
  // 5 is its own kid; 6 and 7 are each other's.
  ManagerDoc doc(OneWidgetPage("<< /Fields [5 0 R 6 0 R] >>",
                               {"<< /T (n) /FT /Tx /Kids [5 0 R 4 0 R] >>",
                                "<< /T (m) /Kids [7 0 R] >>", "<< /T (m) /Kids [6 0 R] >>"}));
  PDFFieldManager& m = doc.manager();
  std::vector<std::shared_ptr<nqdoc::Field>> list;
  m.getFieldList(uft::String("AcroForm/Fields"), &list, true);
  EXPECT_TRUE(doc.reported("PDFFieldManager::getFieldList"));
  EXPECT_EQ(list.size(), 1u);  // 5 itself, before the loop showed
  EXPECT_FALSE(m.getFieldByName("m.m.m.m", nullptr));
  EXPECT_TRUE(doc.reported("PDFFieldManager::getFieldByName"));
  std::vector<nq::String> names;
  m.getFieldNames(doc.field(6), "", &names);
  EXPECT_TRUE(doc.reported("PDFFieldManager::getFieldNames"));
  // Page walks do not enter the tree: the widget is found.
  EXPECT_EQ(m.getNumberOfFields(), 1u);
  EXPECT_EQ(ManagerDoc::number(m.nextField(nullptr)), 4);
}

TEST(PDFFieldManager, KidsListedTwiceAreWalkedOnce) {
  // 48 levels, each node listing its one kid twice (named n, so that the
  // name walks go down too), the last kid the widget: walked naively,
  // 2^48 paths.
  std::vector<std::string> more;
  constexpr int kLevels = 48;
  for (int i = 0; i < kLevels; ++i) {
    const std::string kid = i + 1 < kLevels ? std::to_string(6 + i) + " 0 R" : "4 0 R";
    more.push_back("<< /T (n) /Kids [" + kid + " " + kid + "] >>");
  }
  ManagerDoc doc(OneWidgetPage("<< /Fields [5 0 R] >>", more));
  PDFFieldManager& m = doc.manager();
  std::vector<std::shared_ptr<nqdoc::Field>> list;
  m.getFieldList(uft::String("AcroForm/Fields"), &list, false);
  EXPECT_EQ(list.size(), 2u);  // the widget, listed twice by its own parent
  std::vector<nq::String> names;
  m.getFieldNames(doc.field(5), "n", &names);
  EXPECT_EQ(names.size(), 2u);
  std::string deep = "n";
  for (int i = 1; i < kLevels; ++i) deep += ".n";
  EXPECT_FALSE(m.getFieldByName((deep + ".x").c_str(), nullptr));
  bool widget = false;
  EXPECT_TRUE(m.getFieldByName((deep + ".w").c_str(), &widget));
}

TEST(PDFFieldManager, KidsChainsTooDeepForTheStackAreReportedErrors) {
  // 100,000 nodes each the only kid of the one before.
  constexpr int kDepth = 100000;
  std::vector<std::string> more;
  for (int i = 0; i < kDepth; ++i)
    more.push_back("<< /T (k) /Kids [" + std::to_string(i + 6) + " 0 R] >>");
  more.push_back("<< /Subtype /Widget /FT /Tx /T (leaf) /Rect [0 0 1 1] >>");
  ManagerDoc doc(OneWidgetPage("<< /Fields [5 0 R] >>", more));
  PDFFieldManager& m = doc.manager();
  std::vector<std::shared_ptr<nqdoc::Field>> list;
  m.getFieldList(uft::String("AcroForm/Fields"), &list, false);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(doc.reported("PDFFieldManager::getFieldList"));
  std::vector<nq::String> names;
  m.getFieldNames(doc.field(5), "", &names);
  EXPECT_TRUE(doc.reported("PDFFieldManager::getFieldNames"));
  std::string deep = "k";
  for (int i = 0; i < kDepth; ++i) deep += ".k";
  EXPECT_FALSE(m.getFieldByName(deep.c_str(), nullptr));
  EXPECT_TRUE(doc.reported("PDFFieldManager::getFieldByName"));
}

TEST(PDFFieldManager, WideArraysAndTheDescentLimits) {
  // 100,000 fields in one array (one widget over and over: the parse of
  // as many dictionaries would be the cost) are all listed.
  {
    std::string fields = "[";
    for (int i = 0; i < 100000; ++i) fields += "6 0 R ";
    ManagerDoc doc(OneWidgetPage("<< /Fields 5 0 R >>",
                                 {fields + "]", "<< /Subtype /Widget /FT /Tx /T (f) /Rect [0 0 1 1] >>"}));
    std::vector<std::shared_ptr<nqdoc::Field>> list;
    doc.manager().getFieldList(uft::String("AcroForm/Fields"), &list, false);
    EXPECT_EQ(list.size(), 100000u);
  }
  // An array allows 999 descents into Kids; the 1000th is damage.
  for (const int nodes : {999, 1000}) {
    std::string fields = "[";
    for (int i = 0; i < nodes; ++i) fields += "<< /T (x) /Kids [] >> ";
    ManagerDoc doc(OneWidgetPage("<< /Fields 5 0 R >>", {fields + "4 0 R]"}));
    std::vector<std::shared_ptr<nqdoc::Field>> list;
    doc.manager().getFieldList(uft::String("AcroForm/Fields"), &list, false);
    EXPECT_EQ(list.size(), nodes == 999 ? 1u : 0u) << nodes;
    EXPECT_EQ(doc.reported("PDFFieldManager::getFieldList"), nodes == 1000) << nodes;
    // A name look-up allows 99 descents per node, the 100th is damage.
    doc.manager().getFieldByName("x.y", nullptr);
    EXPECT_TRUE(doc.reported("PDFFieldManager::getFieldByName")) << nodes;
  }
  {
    std::string fields = "<< /Fields [";
    for (int i = 0; i < 99; ++i) fields += "<< /T (x) /Kids [] >> ";
    ManagerDoc doc(OneWidgetPage(fields + "] >>", {}));
    EXPECT_FALSE(doc.manager().getFieldByName("x.y", nullptr));
    EXPECT_FALSE(doc.reported("PDFFieldManager::getFieldByName"));
  }
}

}  // namespace
}  // namespace empdf
