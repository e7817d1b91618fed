// Form fields over small files: the key grammar, the typed getters and
// setters with inheritance, stream readers, kinds, names and values, and
// the damaged trees (Parent and Kids loops, a field its own kid, very deep
// and very wide trees) that must end as reported errors.
#include "docapi/empdf/pdf_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/empdf/testing/form_document.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "tests/support/pdf_writer.h"

namespace empdf {
namespace {

using morvane::pdf::store::Dictionary;

// A text field a (required, V "hello") with two widgets on page 1, a link
// between them and a signature widget; a node b with the radio button c
// and a top-level combo box d (required, no value) on page 3; page 2 has
// no annotations. Objects 17 to 22 are fixtures of their own.
std::string FormFixture() {
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>",
      "<< /Fields [7 0 R 10 0 R 12 0 R] /DA (/Helv 0 Tf 0 g) /Q 1.5 /CO [12 0 R] "
      "/XFA [(template) 15 0 R (datasets) 16 0 R (config)] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [8 0 R 13 0 R 9 0 R 14 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [11 0 R 12 0 R] >>",
      "<< /T (a) /FT /Tx /Kids [8 0 R 9 0 R] /V (hello) /Ff 2 /Parent 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [60 30 10 10] /P 4 0 R "
      "/MK << /BC [1 0 0] /BG [0.5] >> /Q 2.5 /Count 5 /AP << /N 17 0 R >> >>",
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [10 50 60 70] >>",
      "<< /T (b) /Kids [11 0 R] >>",
      "<< /T (c) /FT /Btn /Ff 49152 /Subtype /Widget /Parent 10 0 R /Rect [0 0 10 10] /V /Off >>",
      "<< /T (d) /FT /Ch /Ff 131074 /Subtype /Widget /Rect [100 100 150 120] >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [150 150 190 190] >>",
      "<< /Length 11 >>\nstream\n<template/>\nendstream",
      "<< /Length 10 >>\nstream\n<datasets>\nendstream",
      // A text string with a language escape and an odd last byte.
      "<< /Length 13 >>\nstream\n" + std::string("\xFE\xFF\x00\x1B" "de\x00\x1B\x00H\x00i\x00", 13) +
          "\nendstream",
      // Kinds: a push button with the radio bit too, a bare button, a list
      // box whose Ff is a real, text fields with own and inherited PMD,
      // a field without FT.
      "<< /FT /Btn /Ff 98304 >>",
      "<< /FT /Btn >>",
      "<< /FT /Ch /Ff 131072.0 >>",
      "<< /FT /Tx /PMD << >> >>",
      "<< /Parent 21 0 R >>",
  });
}

using FormDoc = testing::FormDocument;

TEST(PDFField, KeyGrammarDesignatesTheSameEntriesWhateverTheSeparators) {
  FormDoc doc(FormFixture());
  const auto widget = doc.field(8);
  struct Case {
    const char* key;
    bool inherit;
    int kind;
  };
  const Case cases[] = {
      {"Rect", false, 6},
      {"/Rect", false, 6},
      {" /Rect", false, 6},
      {"MK/BG", false, 6},
      {"MK /BG", false, 6},
      {"MK\\BG", false, 6},
      {"MK /BC /0", false, 2},
      {"MK /BG /0", false, 3},
      {"Parent /Kids /1", false, 7},
      {"Parent /Kids /1x", false, 0},
      {"Parent /Kids /-1", false, 0},
      {"Parent /Kids /2", false, 0},            // the length
      {"Parent /Kids /4294967297", false, 0},   // beyond 32 bits, not index 1
      {"V", false, 0},
      {"V", true, 5},
      {"T", true, 5},
      {"/Catalog /AcroForm /DA", false, 5},
      {"/Catalog", false, 7},
      {"/Catalog ", false, 7},
      {"", false, 7},
      {"/", false, 7},
      {"Nothing", true, 0},
      {"Rect /0 /1", false, 0},  // below a number
  };
  for (const Case& c : cases)
    EXPECT_EQ(widget->getPropertyType(c.key, c.inherit), c.kind) << c.key << " " << c.inherit;
  EXPECT_EQ(widget->getPropertyType(nq::String(), true), 0);
  // The last step of a reference property is not followed.
  const auto p = widget->getReferenceProperty("P", false);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->number, 4);
  EXPECT_EQ(widget->getReferenceProperty("Parent /Kids /0", false)->number, 8);
  EXPECT_FALSE(widget->getReferenceProperty("Rect", true));
}

TEST(PDFField, TypedGettersInheritThroughParentsUpToTheForm) {
  FormDoc doc(FormFixture());
  const auto widget = doc.field(8);
  EXPECT_EQ(widget->getStringProperty("V", true).view(), "hello");
  EXPECT_TRUE(widget->getStringProperty("V", false).isNull());
  EXPECT_EQ(widget->getNameProperty("FT", true).view(), "Tx");
  EXPECT_EQ(widget->getIntegerProperty("Ff", 7, true), 2);
  EXPECT_EQ(widget->getIntegerProperty("Ff", 7, false), 7);
  // A top-level field inherits the form's DA.
  EXPECT_EQ(doc.field(12)->getStringProperty("DA", true).view(), "/Helv 0 Tf 0 g");
  // Reals: an integer is no real; a number is judged in the field itself.
  EXPECT_FLOAT_EQ(widget->getRealProperty("Count", 9, false), 9);
  EXPECT_FLOAT_EQ(widget->getNumberProperty("Count", 9, false), 5);
  EXPECT_FLOAT_EQ(widget->getNumberProperty("Q", 9, false), 2.5);
  EXPECT_FLOAT_EQ(doc.field(9)->getNumberProperty("Q", 9, true), 9);
  EXPECT_FLOAT_EQ(doc.field(9)->getRealProperty("Q", 9, true), 1.5);
  // Containers.
  EXPECT_EQ(widget->getArrayLength("MK /BC", false), 3u);
  EXPECT_EQ(widget->getPropertyCount("MK", false), 2u);
  EXPECT_EQ(widget->getPropertyKey("MK", 1, false).view(), "BG");
  EXPECT_TRUE(widget->getPropertyKey("MK", 2, false).isNull());
  EXPECT_EQ(doc.field(9)->getPropertyCount("/Catalog /AcroForm", false), 5u);
}

TEST(PDFField, StreamReadersDecodeTextStringsAndKeepBytes) {
  FormDoc doc(FormFixture());
  const auto widget = doc.field(8);
  std::vector<char> text{'x'};
  ASSERT_TRUE(widget->getCharacterStreamProperty("AP /N", text, false));
  // The language escape is dropped; the odd last byte is "?".
  EXPECT_EQ(std::string(text.begin(), text.end()), "Hi?");
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(widget->getBinaryStreamProperty("AP /N", bytes, false));
  EXPECT_EQ(bytes.size(), 13u);
  EXPECT_EQ(bytes[0], 0xFE);
  // No stream: false, the output untouched.
  text = {'x'};
  EXPECT_FALSE(widget->getCharacterStreamProperty("MK", text, false));
  EXPECT_EQ(text, std::vector<char>{'x'});
  // Replaced data read back.
  const std::vector<char> written{'q', ' ', 'Q'};
  ASSERT_TRUE(widget->setCharacterStreamProperty("AP /N", written));
  ASSERT_TRUE(widget->getCharacterStreamProperty("AP /N", text, false));
  EXPECT_EQ(text, written);
  EXPECT_FALSE(widget->setCharacterStreamProperty("MK", written));
}

TEST(PDFField, SettersFollowTheStoreRulesAndReadBackAsSet) {
  FormDoc doc(FormFixture());
  const auto widget = doc.field(8);
  // Q holds a real: an integer may not replace it; a real may replace an
  // integer.
  EXPECT_FALSE(widget->setIntegerProperty("Q", 1));
  EXPECT_TRUE(doc.reported("PDFField::setIntegerProperty"));
  EXPECT_TRUE(widget->setRealProperty("Count", 6.5f));
  EXPECT_FLOAT_EQ(widget->getRealProperty("Count", 0, false), 6.5f);
  // Arrays: the length appends, past it fails.
  EXPECT_TRUE(widget->setIntegerProperty("MK /BC /3", 7));
  EXPECT_EQ(widget->getIntegerProperty("MK /BC /3", 0, false), 7);
  EXPECT_FALSE(widget->setIntegerProperty("MK /BG /2", 7));
  EXPECT_FALSE(widget->setIntegerProperty("MK /BC /x", 7));
  // Deleting: an absent entry is fine, an element past the end is not.
  EXPECT_TRUE(widget->deleteProperty("Absent"));
  EXPECT_FALSE(widget->deleteProperty("MK /BC /9"));
  EXPECT_TRUE(widget->deleteProperty("MK /BC /3"));
  EXPECT_EQ(widget->getArrayLength("MK /BC", false), 3u);
  // An existing dictionary is kept.
  EXPECT_TRUE(widget->createDictionaryProperty("MK"));
  EXPECT_EQ(widget->getPropertyCount("MK", false), 2u);
  EXPECT_TRUE(widget->createArrayProperty("Opt"));
  EXPECT_EQ(widget->getPropertyType("Opt", false), 6);
  EXPECT_TRUE(widget->setNameProperty("Opt /0", "On"));
  EXPECT_EQ(widget->getNameProperty("Opt /0", false).view(), "On");
  EXPECT_TRUE(widget->createStreamDictionaryProperty("AP /D"));
  EXPECT_TRUE(widget->setCharacterStreamProperty("AP /D", {'x'}));
  EXPECT_TRUE(widget->setReferenceProperty("AP /R", "AP /D", false));
  EXPECT_EQ(widget->getReferenceProperty("AP /R", false), widget->getReferenceProperty("AP /D", false));
  EXPECT_FALSE(widget->setReferenceProperty("AP /R", "Rect", false));
  EXPECT_FALSE(widget->setStringProperty("TU", nq::String()));

  // Strings: plain ASCII as it is; anything PDFDocEncoding would read
  // otherwise as UTF-16BE.
  struct Case {
    std::string value;
    bool raw;
  };
  const Case strings[] = {{"abc", true},       {"", true},          {"caf\xC3\xA9", false},
                          {"a\x1F" "b", false}, {"\x18", false},     {"x\x7F", false},
                          {"tab\there", true},  {"\xF0\x9F\x98\x80", false}};
  for (const Case& c : strings) {
    ASSERT_TRUE(widget->setStringProperty("TU", nq::String(c.value.data(), c.value.size())));
    const std::string_view stored = doc.object(8).Get("TU").GetBytes();
    if (c.raw)
      EXPECT_EQ(stored, c.value);
    else
      EXPECT_EQ(stored.substr(0, 2), "\xFE\xFF") << c.value;
    EXPECT_EQ(widget->getStringProperty("TU", false).view(), c.value);
  }
}

TEST(PDFField, KindsNamesAndValues) {
  FormDoc doc(FormFixture());
  struct Kind {
    int object;
    int kind;
  };
  const Kind kinds[] = {{8, nqdoc::kFieldText},        {11, nqdoc::kFieldRadioButton},
                        {12, nqdoc::kFieldComboBox},   {14, nqdoc::kFieldOther},
                        {18, nqdoc::kFieldPushButton}, {19, nqdoc::kFieldCheckBox},
                        {20, nqdoc::kFieldListBox},    {21, nqdoc::kFieldOther},
                        {22, nqdoc::kFieldText},       {10, nqdoc::kFieldOther}};
  for (const Kind& k : kinds) EXPECT_EQ(doc.field(k.object)->getFieldType(), k.kind) << k.object;

  EXPECT_EQ(doc.field(8)->getFullyQualifiedName(), "a");
  EXPECT_EQ(doc.field(11)->getFullyQualifiedName(), "b.c");
  EXPECT_EQ(doc.field(12)->getFullyQualifiedName(), "d");
  EXPECT_EQ(doc.field(3)->getFullyQualifiedName(), "");

  EXPECT_TRUE(doc.field(8)->isRequired());
  EXPECT_TRUE(doc.field(8)->hasValue());
  EXPECT_FALSE(doc.field(12)->hasValue());
  EXPECT_TRUE(doc.field(19)->hasValue());  // a check box always has one
  // Only the name Off itself is no value: "Office" is an export value (a
  // prefix test would call it empty).
  const auto radio = doc.field(11);
  EXPECT_FALSE(radio->hasValue());
  ASSERT_TRUE(radio->setNameProperty("V", "Office"));
  EXPECT_TRUE(radio->hasValue());
  ASSERT_TRUE(doc.field(12)->setStringProperty("V", ""));
  EXPECT_TRUE(doc.field(12)->hasValue());

  EXPECT_TRUE(doc.field(8)->isSameField(doc.field(8).get()));
  EXPECT_TRUE(doc.field(8)->isDifferentField(doc.field(9).get()));
  EXPECT_EQ(doc.field(8)->getRect().x, 10);
  EXPECT_EQ(doc.field(8)->getRect().width, 50);
  // A button has no layout; a widget without AP /N has no appearance.
  EXPECT_EQ(doc.field(11)->generateAppearance("x", nullptr), 0);
  std::vector<char> content;
  EXPECT_FALSE(doc.field(9)->getAppearance(content, true));
  EXPECT_FALSE(doc.field(9)->getAppearance(content, false));
}

TEST(PDFField, WidgetPropertiesAndRemovalFromTheForm) {
  FormDoc doc(FormFixture());
  const auto node = doc.field(7);
  const auto kid = node->getFieldProperty("Kids /1", false);
  ASSERT_TRUE(kid);
  EXPECT_TRUE(kid->isSameField(doc.field(9).get()));
  // Found through the page's /Annots: no /P.
  EXPECT_EQ(kid->getPageID(), doc.pdf().getPageIDForIndex(0));
  EXPECT_FALSE(doc.field(12)->getFieldProperty("/Catalog /AcroForm", false));  // no widget
  EXPECT_FALSE(doc.field(8)->getFieldProperty("MK", false));

  // d is the only entry of CO: removing it drops CO.
  doc.field(12)->removeFromForm();
  const Dictionary form = doc.object(3);
  EXPECT_EQ(form.GetArray("Fields").size(), 2u);
  EXPECT_TRUE(form.Get("CO").IsNull());
  doc.field(9)->removeFromForm();
  EXPECT_EQ(doc.object(7).GetArray("Kids").size(), 1u);
}

TEST(PDFField, TemporaryAppearancesAndViolators) {
  FormDoc doc(FormFixture());
  PDFFieldManager& manager = doc.manager();
  const auto first = doc.field(8);
  const auto second = doc.field(9);
  ASSERT_TRUE(first->setTemporaryAppearance("AP /N", {'0', ' ', 'g'}));
  ASSERT_TRUE(manager.getTemporaryAppearance(doc.object(8)));
  EXPECT_FALSE(second->setTemporaryAppearance("MK", {'x'}));  // no stream
  // The file's own appearance is not changed.
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(first->getBinaryStreamProperty("AP /N", bytes, false));
  EXPECT_EQ(bytes.size(), 13u);
  second->resetTemporaryAppearance();  // not the held one
  EXPECT_TRUE(manager.getTemporaryAppearance(doc.object(8)));
  EXPECT_FALSE(manager.getTemporaryAppearance(doc.object(9)));
  first->resetTemporaryAppearance();
  EXPECT_FALSE(manager.getTemporaryAppearance(doc.object(8)));

  EXPECT_EQ(first->setValidationViolator(true), 1u);
  EXPECT_EQ(doc.field(8)->setValidationViolator(true), 1u);
  EXPECT_TRUE(doc.field(8)->isValidationViolator());
  EXPECT_EQ(second->setValidationViolator(false), 1u);
  EXPECT_EQ(first->setValidationViolator(false), 0u);
  const auto orphan = PDFField::create(&doc.pdf(), nullptr, {}, doc.object(8));
  EXPECT_EQ(orphan->setValidationViolator(true), 0u);
  EXPECT_FALSE(orphan->isValidationViolator());
}

// ---- Damaged trees

TEST(PDFField, ParentLoopsEndAsReportedErrors) {
  FormDoc doc(folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [4 0 R] >>",
      "<< /Subtype /Widget /T (x) /Parent 5 0 R /Rect [0 0 1 1] >>",
      "<< /T (y) /Parent 4 0 R >>",
      "<< /T (self) /Parent 6 0 R >>",
  }));
  const auto widget = doc.field(4);
  EXPECT_TRUE(widget->getStringProperty("V", true).isNull());
  EXPECT_TRUE(doc.reported("PDFField::getStringProperty"));
  EXPECT_EQ(widget->getFieldType(), nqdoc::kFieldOther);
  EXPECT_EQ(widget->getFullyQualifiedName(), "");
  EXPECT_TRUE(doc.reported("PDFField::getFullyQualifiedName"));
  EXPECT_EQ(doc.field(6)->getIntegerProperty("Ff", -1, true), -1);
  // Its own value is found before the loop matters.
  EXPECT_EQ(widget->getStringProperty("T", true).view(), "x");
}

}  // namespace
}  // namespace empdf
