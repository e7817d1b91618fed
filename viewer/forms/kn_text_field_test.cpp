// Text fields over small forms opened for real: the editor a tap opens and
// what it is told, typing through the keystroke path, commit, reset and
// the value's place, passwords, automatic sizes, scripts' colours and
// formats, image appearances.
#include "viewer/forms/kn_text_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "viewer/forms/kn_form_scripts.h"
#include "viewer/forms/kn_text_view.h"
#include "viewer/forms/testing/form_fixture.h"

namespace folivo::testing {
namespace {

// A page of 300 x 300 with the text field "f" at [20 200 220 220] whose
// dictionary entries are extra, and "kid" text field "p" with two widgets
// [20 20 220 40] and [20 60 220 80] whose value lives on the parent.
std::string TextForm(const std::string& extra, const std::string& parentExtra = "") {
  // The position of each string is its object number, which the references rely on: the fourth is
  // the page, 4 0 R, and the ninth the font, 9 0 R. A string inserted in the middle would shift
  // all references after it. The widgets have no "DA" unless extra brings one, so the form's
  // "/Helv 0 Tf 0 g" applies, with its automatic size.
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 9 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 7 0 R 8 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [20 200 220 220] /P 4 0 R " + extra + " >>",
      "<< /FT /Tx /T (p) /Kids [7 0 R 8 0 R] " + parentExtra + " >>",
      "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [20 20 220 40] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [20 60 220 80] /P 4 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
}

// Scripts that note what they are asked and answer as told.
class RecordingScripts final : public KNFormScripts {
 public:
  // One entry per call, in call order; the tests compare it to prove both which scripts ran and in
  // what order.
  std::vector<std::string> log;
  bool refuseKeystroke = false;
  // Applied at the commit keystroke too, since performKeystroke does not look at willCommit for
  // it. A test that ends editing afterwards should clear it first.
  std::string replaceChange;  // non-empty: the keystroke's new change
  bool uppercaseAtCommit = false;
  // Only announces that a validate script exists; performValidate records the call and changes
  // nothing.
  bool validateScript = false;
  std::string formatPrefix;

  void performKeystroke(const std::shared_ptr<KNField>&, KNFieldChangeEvent& e) override {
    // The entry is written before the event is changed, so it shows what the script was given even
    // when it then refuses. The value is the text before the edit: replacing "Ann" logs "keystroke
    // Ann|Hello world".
    log.push_back(std::string(e.willCommit ? "commit-keystroke " : "keystroke ") + std::string(e.value.view()) +
                  "|" + std::string(e.change.view()));
    if (refuseKeystroke) e.rc = false;
    if (!replaceChange.empty()) e.change = nq::String(replaceChange.c_str());
    if (e.willCommit && uppercaseAtCommit) {
      std::string v(e.value.view());
      // toupper is undefined for negative values, which a plain char holding a UTF-8 byte can be,
      // hence the cast.
      for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      e.value = nq::String(v.c_str());
      // Marks the value as rewritten by the script; setting e.value alone would leave the event
      // without that mark.
      e.valueSetByScript = true;
    }
  }
  void performValidate(const std::shared_ptr<KNField>&, KNFieldChangeEvent& e) override {
    log.push_back("validate " + std::string(e.value.view()));
  }
  bool hasValidateScript(const std::shared_ptr<KNField>&) override { return validateScript; }
  nq::String performFormat(KNDocument*, const std::shared_ptr<KNField>&, const nq::String& value) override {
    log.push_back("format " + std::string(value.view()));
    return nq::String((formatPrefix + std::string(value.view())).c_str());
  }
  void performCalc(KNDocument*, const std::shared_ptr<KNField>&) override { log.push_back("calc"); }
};

class TextFields : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    behaviour.realKinds = true;
    auto owned = std::make_unique<RecordingScripts>();
    // Taken before the move, as owned is null afterwards. The fixture borrows the scripts and does
    // not delete them.
    scripts = owned.get();
    KNFormScripts::install(std::move(owned));
  }
  void TearDown() override {
    // The base goes first, while the recording scripts are still installed, so scripts run by its
    // cleanup still find them.
    FormFixture::TearDown();
    KNFormScripts::install(nullptr);
  }
  // Taps the widget at the page point; the text field made, with its editor.
  std::shared_ptr<KNTextField> activate(double x = 120, double y = 210) {
    // The default point is the centre of the field "f"; (120, 30) is the centre of the first
    // widget of "p".
    tap(canvasPoint(0, x, y));
    auto field = std::dynamic_pointer_cast<KNTextField>(handler->getCurrentField());
    // Borrowed from the field's platform view. When no text field results, editor keeps its former
    // value, so tests must check the returned field before they use it.
    if (field) editor = dynamic_cast<KNHeadlessTextEditor*>(field->getPlatformView().get());
    return field;
  }
  // The point lies outside the three widgets of TextForm, so the tap leaves the current field,
  // which commits its text.
  void endEditing() { tap(canvasPoint(0, 290, 290)); }
  // A property of the widget's dictionary (engine thread).
  std::string widgetString(const std::shared_ptr<KNField>& field, const char* key, bool inherited = false) {
    // The marker separates a key that is absent from one that holds an empty string.
    std::string out = "(none)";
    onEngine([&] {
      // The key may be a path: "Parent /V" reads the value of the parent. With inherited false, a
      // value that lives on the parent does not show up under plain "V", which the tests use to
      // tell where it was written.
      const nq::String v = field->getField()->getStringProperty(key, inherited);
      if (!v.isNull()) out = std::string(v.view());
    });
    return out;
  }
  std::string appearance(const std::shared_ptr<KNField>& field) {
    std::vector<char> content;
    onEngine([&] { field->getField()->getAppearance(content, false); });
    return std::string(content.begin(), content.end());
  }

  RecordingScripts* scripts = nullptr;
  KNHeadlessTextEditor* editor = nullptr;
};

TEST_F(TextFields, TheEditorFollowsTheFieldsDictionary) {
  // The backslashes reach the PDF string, where an escaped bracket is a plain bracket, so the
  // script reads AFSpecial_Keystroke(2);. No format script is given, so the keyboard comes from
  // the keystroke script.
  open(TextForm("/DA (/Helv 12 Tf 0 0 1 rg) /Q 1 /MaxLen 5 /V (Ann) /AA << /K << /JS (AFSpecial_Keystroke\\(2\\);) >> >>"));
  const auto field = activate();
  ASSERT_TRUE(field);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->editorClass(), forms::EditorClass::kTextField);
  EXPECT_EQ(editor->text(), "Ann");
  // Helv is the form's Helvetica: the URW face stands for it, at 12 points
  // at zoom 1 and 72 dpi.
  EXPECT_EQ(editor->font(), (KNEditorFont{"Helvetica", 12 / nq::getScreenScale()}));
  EXPECT_EQ(std::string(field->getFontName().view()), "Helvetica");
  EXPECT_FALSE(field->isAutoFontSize());
  EXPECT_EQ(editor->textColor(), (KNEditorColor{0, 0, 1, 1}));
  EXPECT_EQ(editor->textAlignment(), 1);
  EXPECT_EQ(editor->maxLen(), 5);
  EXPECT_EQ(editor->keyboardType(), 5);  // phone pad
  EXPECT_EQ(editor->spellCheckingType(), 2);
  EXPECT_FALSE(editor->isSecureTextEntry());
  EXPECT_EQ(field->getScaledFontSize(12), 12.0f);
  // A size of 0 asks for the field's own size, so it gives the same 12 as the line before.
  EXPECT_EQ(field->getScaledFontSize(0), 12.0f);  // the stored size

  // Typing passes the keystroke path and the maximum length.
  EXPECT_TRUE(editor->replaceAll("Hello world"));
  // "Hello world" has 11 characters and MaxLen is 5. The log entry below still holds the full
  // text, so the script sees the change before it is cut.
  EXPECT_EQ(editor->text(), "Hello");
  EXPECT_EQ(scripts->log.front(), "keystroke Ann|Hello world");
  endEditing();
  EXPECT_FALSE(handler->getCurrentField());
  EXPECT_EQ(widgetString(field, "V"), "Hello");
  EXPECT_NE(appearance(field).find("(Hello) Tj"), std::string::npos) << appearance(field);
  // The whole order of one edit and its commit: the typed keystroke, the commit keystroke with an
  // empty change, validate, calculation, format. Format comes last and receives the committed
  // value.
  EXPECT_EQ(scripts->log, (std::vector<std::string>{"keystroke Ann|Hello world", "commit-keystroke Hello|",
                                                    "validate Hello", "calc", "format Hello"}));
}

TEST_F(TextFields, EditorsKeyboardsAndSettingsByFlagsAndScripts) {
  struct Case {
    std::string entries;
    forms::EditorClass editor;
    int keyboard, spellChecking, maxLen;
    bool secure, doNotScroll;
  };
  using E = forms::EditorClass;
  // The flags are decimal sums of the kFlag bits: 20975616 is 0x1000000 + 0x400000 + 0x1000, and
  // 12582912 is 0x800000 + 0x400000. In the comb row spell checking is 0, the headless editor's
  // initial value, and not 1 (off) as in the text field with the same bit.
  for (const Case& c : {
           Case{"/Ff 4096", E::kTextView, 0, 2, 0, false, false},
           Case{"/Ff 20975616 /MaxLen 4", E::kCombView, 0, 0, 4, false, false},  // comb + multi-line + no spell
           Case{"/Ff 8192", E::kTextField, 0, 2, 0, true, false},
           Case{"/Ff 12582912", E::kTextField, 0, 1, 0, false, true},
           Case{"/AA << /F << /JS (AFNumber_Format\\(2, 0, 0, 0, \"\", true\\);) >> >>", E::kTextField, 2, 2, 0, false, false},
           Case{"/AA << /K << /JS (AFSpecial_Keystroke\\(0\\);) >> >>", E::kTextField, 4, 2, 0, false, false},
           Case{"/AA << /F << /JS (AFDate_FormatEx\\(\"mm/dd/yyyy\"\\);) >> >>", E::kTextField, 0, 2, 0, false, false},
       }) {
    open(TextForm(c.entries));
    const auto field = activate();
    ASSERT_TRUE(field && editor) << c.entries;
    EXPECT_EQ(editor->editorClass(), c.editor) << c.entries;
    EXPECT_EQ(editor->keyboardType(), c.keyboard) << c.entries;
    EXPECT_EQ(editor->spellCheckingType(), c.spellChecking) << c.entries;
    EXPECT_EQ(editor->maxLen(), c.maxLen) << c.entries;
    EXPECT_EQ(editor->isSecureTextEntry(), c.secure) << c.entries;
    EXPECT_EQ(editor->doNotScroll(), c.doNotScroll) << c.entries;
    endEditing();
    close();
  }
  // The two scripts disagree on purpose: the category follows the format script, while the date
  // pattern is found in the keystroke script. Neither getter lets the other's result decide.
  open(TextForm("/AA << /F << /JS (AFNumber_Format\\(1\\);) >> /K << /JS (AFDate_KeystrokeEx\\(\"dd.mm.yy\"\\);) >> >>"));
  const auto dated = activate();
  ASSERT_TRUE(dated);
  EXPECT_EQ(dated->getDateFormatString().view(), "dd.MM.yy");
  EXPECT_EQ(dated->getFormatType(), forms::kFormatNumber);
  endEditing();
  close();
  // A text field with its own PMD dictionary is not edited.
  open(TextForm("/PMD << >>"));
  // Tapped directly and not through activate, since no text field is expected to come back.
  tap(canvasPoint(0, 120, 210));
  // No editor: the handler keeps no current field.
  EXPECT_FALSE(handler->getCurrentField());
}

TEST_F(TextFields, CommitsWriteOnlyChangesAndTheValuesPlace) {
  // The C++ escape puts a real line feed into the PDF string. The second argument gives the parent
  // of the two widgets a value and a default, while "f" has no "DV"; the reset steps below need
  // both situations.
  open(TextForm("/V (a\nb)", "/V (old) /DV (default)"));
  const auto field = activate();
  ASSERT_TRUE(field);
  // Line ends aside the same text: nothing written, calculated or formatted.
  scripts->log.clear();
  // Carriage return plus line feed counts as equal to the stored line feed, so the stored text
  // keeps its own line end.
  field->commit(nq::String("a\r\nb"));
  settle();
  EXPECT_EQ(widgetString(field, "V"), "a\nb");
  EXPECT_TRUE(scripts->log.empty());
  // Empty deletes V and calculates; again, nothing.
  field->commit(nq::String(""));
  settle();
  EXPECT_EQ(widgetString(field, "V"), "(none)");
  // commit called directly runs no commit keystroke and no validation; those belong to the path
  // taken when editing ends. Format still runs, with an empty value.
  EXPECT_EQ(scripts->log, (std::vector<std::string>{"calc", "format "}));
  scripts->log.clear();
  field->commit(nq::String(""));
  EXPECT_TRUE(scripts->log.empty());
  endEditing();

  // A kid's value lives on its parent: both widgets show it.
  const auto kid = activate(120, 30);
  ASSERT_TRUE(kid);
  EXPECT_TRUE(kid->isValueOnParent());
  EXPECT_EQ(editor->text(), "old");
  editor->replaceAll("new");
  endEditing();
  // The widget itself must not gain a "V", or it would hide the parent's value and the two widgets
  // could differ.
  EXPECT_EQ(widgetString(kid, "V"), "(none)");
  EXPECT_EQ(widgetString(kid, "Parent /V"), "new");
  std::shared_ptr<nqdoc::Field> other;
  // Kids count from 0, so this is the second widget, the one that was not tapped. Its appearance
  // must be rebuilt as well, although it had no editor.
  onEngine([&] { other = kid->getField()->getFieldProperty("Parent /Kids /1", false); });
  ASSERT_TRUE(other);
  std::vector<char> content;
  onEngine([&] { other->getAppearance(content, false); });
  EXPECT_NE(std::string(content.begin(), content.end()).find("(new) Tj"), std::string::npos);

  // Reset: DV written; equal to V: nothing; no DV: V deleted.
  const auto again = activate(120, 30);
  ASSERT_TRUE(again);
  scripts->log.clear();
  again->resetValue();
  EXPECT_EQ(widgetString(again, "Parent /V"), "default");
  EXPECT_EQ(editor->text(), "default");
  // A reset that writes goes straight to the calculation, with no keystroke, validation or format
  // recorded.
  EXPECT_EQ(scripts->log, (std::vector<std::string>{"calc"}));
  scripts->log.clear();
  again->resetValue();
  EXPECT_TRUE(scripts->log.empty());
  endEditing();
  const auto top = activate();
  ASSERT_TRUE(top);
  // Gives the field a value first, so the reset has something to delete.
  top->commit(nq::String("x"));
  top->resetValue();
  EXPECT_EQ(widgetString(top, "V"), "(none)");
  endEditing();
}

TEST_F(TextFields, APasswordReachesNoScriptNoFileAndNoAppearance) {
  open(TextForm("/Ff 8192 /AP << /N 10 0 R >>"));
  const auto field = activate();
  ASSERT_TRUE(field && editor);
  EXPECT_TRUE(field->isPassword());
  EXPECT_TRUE(editor->isSecureTextEntry());
  const std::string before = appearance(field);
  // Drops what opening recorded, so the check at the end covers the typing and the commit.
  scripts->log.clear();
  EXPECT_TRUE(editor->replaceAll("s3cret"));
  EXPECT_EQ(editor->text(), "s3cret");
  endEditing();
  // The message is evaluated only when the expectation fails, and then the log has an entry, so
  // front() is not called on an empty vector.
  EXPECT_TRUE(scripts->log.empty()) << scripts->log.front();
  EXPECT_EQ(widgetString(field, "V"), "(none)");
  EXPECT_EQ(appearance(field).find("s3cret"), std::string::npos);
}

TEST_F(TextFields, ScriptsRefuseRewriteAndTheCommitCandidate) {
  open(TextForm(""));
  auto field = activate();
  ASSERT_TRUE(field && editor);
  scripts->refuseKeystroke = true;
  // A refusal is reported as false and the text stays as it was, here empty.
  EXPECT_FALSE(editor->replaceAll("x"));
  EXPECT_EQ(editor->text(), "");
  scripts->refuseKeystroke = false;
  scripts->replaceChange = "Y";
  EXPECT_TRUE(editor->replaceAll("x"));
  // The script's change replaces the typed one, so "x" never arrives in the text, and the edit
  // still counts as accepted.
  EXPECT_EQ(editor->text(), "Y");
  scripts->replaceChange.clear();
  // Uppercased at commit; with a validate script that sets nothing, the
  // value as passed in.
  scripts->uppercaseAtCommit = true;
  // canCommitValue does more than answer: it also puts the candidate value into the editor, which
  // the next line reads.
  EXPECT_TRUE(field->canCommitValue(nq::String("abc")));
  EXPECT_EQ(editor->text(), "ABC");
  // Uppercasing stays switched on, so the lower-case result below shows that the commit
  // keystroke's rewrite gives way once a validate script exists.
  scripts->validateScript = true;
  EXPECT_TRUE(field->canCommitValue(nq::String("abc")));
  EXPECT_EQ(editor->text(), "abc");
  endEditing();
}

TEST_F(TextFields, DefaultAppearanceColoursAndTheirRewrite) {
  struct Case {
    const char* da;
    KNEditorColor color;
  };
  // A gray level fills all three components of the editor's colour, with alpha 1: 0.5 becomes 0.5,
  // 0.5, 0.5, 1, and 1.5 is clamped to white.
  for (const Case& c : {Case{"/Helv 10 Tf 1.5 g", {1, 1, 1, 1}}, Case{"/Helv 10 Tf 0.5 g /GS1 gs", {0.5f, 0.5f, 0.5f, 1}},
                        Case{"/Helv 10 Tf 1 0 0 rg", {1, 0, 0, 1}}}) {
    open(TextForm(std::string("/DA (") + c.da + ")"));
    const auto field = activate();
    ASSERT_TRUE(field && editor);
    EXPECT_EQ(editor->textColor(), c.color) << c.da;
    // The open editor takes the new colour at once, while the "DA" read after editing shows the
    // rewritten operator.
    field->setTextColor(0, 0, 1);
    EXPECT_EQ(editor->textColor(), (KNEditorColor{0, 0, 1, 1})) << c.da;
    endEditing();
    const std::string written = widgetString(field, "DA");
    if (std::string(c.da).find("rg") != std::string::npos) {
      EXPECT_EQ(written, "/Helv 10 Tf 0 0 1 rg");
    }
    close();
  }
  // Without a DA of its own the form's is the base (inherited).
  open(TextForm(""));
  const auto field = activate();
  ASSERT_TRUE(field);
  field->setTextColor(0.5f);
  // Read without inheritance, so the text stands in the widget's own dictionary: the form's "DA"
  // served as the base and only its colour was replaced.
  EXPECT_EQ(widgetString(field, "DA"), "/Helv 0 Tf 0.5 g");
  endEditing();
}

TEST_F(TextFields, AutomaticSizes) {
  // The field is 200 x 20; the form's DA asks for size 0.
  open(TextForm("/V (Hi)"));
  auto field = activate();
  ASSERT_TRUE(field && editor);
  EXPECT_TRUE(field->isAutoFontSize());
  // The editable height (less the border) bounds a short text.
  const KNRealRect r = field->getEditableFieldRect();
  const double height = r.yMax - r.yMin;
  EXPECT_GT(field->getFontSize(), 4.0f);
  EXPECT_LE(field->getFontSize(), height + 0.02);
  // A line no higher than 1.25 times the size fits at height / 1.25 at least; the 0.5 is slack for
  // the bisection and the measured metrics.
  EXPECT_GE(field->getFontSize(), height / 1.25 - 0.5);  // Helvetica's line is under 1.2 em
  editor->replaceAll(std::string(400, 'W'));
  // 400 wide letters overflow 200 points even at the minimum, so the size ends at 4 and the text
  // is left too wide. The size is read before editing ends, so it follows the typing and not the
  // commit.
  EXPECT_EQ(field->getFontSize(), 4.0f);
  endEditing();
  close();
  // Multi-line: never above 12, however large.
  open(WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (m) /Ff 4096 /V (Hi) /Rect [10 10 290 290] /P 4 0 R >>",
  }));
  field = activate(150, 150);
  ASSERT_TRUE(field);
  EXPECT_LE(field->getFontSize(), 12.0f);
  // Two letters in a box 280 points wide and high would fit far larger, so the multi-line ceiling
  // is what stops the size.
  EXPECT_GT(field->getFontSize(), 11.9f);
  endEditing();
}

TEST_F(TextFields, TheEditorsSizeFollowsTheZoom) {
  // The last argument is the zoom: 12 points become 24 in the checks below, while the editor's
  // font is that size divided by the screen scale.
  open(TextForm("/DA (/Helv 12 Tf 0 g)"), true, 2);
  const auto field = activate();
  ASSERT_TRUE(field && editor);
  EXPECT_EQ(field->getScaledFontSize(12), 24.0f);
  EXPECT_EQ(field->getScaledFontSize(0), 24.0f);  // the stored 12
  EXPECT_EQ(editor->font().size, 24 / nq::getScreenScale());
  endEditing();
}

TEST_F(TextFields, TextTheFontCannotShowBecomesAnImage) {
  open(TextForm("/DA (/Helv 10 Tf 0 g)"));
  const auto field = activate();
  ASSERT_TRUE(field && editor);
  editor->replaceAll("\xE6\x97\xA5\xE6\x9C\xAC");  // Japanese
  endEditing();
  const std::string content = appearance(field);
  // "Do" paints an image object in place of text. The form's Helvetica uses WinAnsiEncoding, which
  // has no codes for these two characters, so they cannot be written with "Tj" as "Hello" was.
  EXPECT_NE(content.find("/RMIm0 Do"), std::string::npos) << content;
}

}  // namespace
}  // namespace folivo::testing
