// The form function library (the application's resource scripts) in a
// bare context, over stand-ins of the exported objects written in script:
// what each function makes of the running event.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/javascript/context.h"

namespace platform::javascript {
namespace {

// The path is relative, so the tests find the scripts only when run from the folder that holds
// resources. The closing slash matters, because SetUp appends the bare file name.
constexpr const char* kLibraryFolder = "resources/PDFViewerResources.bundle/JavaScript/";

// The exported objects as plain script objects: an event record, an
// application that records its alerts, a string table, a document of
// named fields (each a value and the widgets getArray gives).
constexpr const char* kStandIns = R"(
var alerts = [];
var KNJavaScriptEvent = {};
var KNJavaScriptApp = { alert: function (m) { alerts.push(m); return 1; }, language: "ENU", platform: "Linux" };
var texts = { IDS_INVALID_VALUE: "The value does not fit the format of the field [ %s ].",
              IDS_INVALID_DATE: "Invalid date of field [ %s ]: it should fit %s.",
              IDS_GREATER_THAN: "The value must be at least %s.",
              IDS_LESS_THAN: "The value must be at most %s.",
              IDS_GT_AND_LT: "The value must be at least %s and at most %s." };
var KNJavaScriptLorrinString = { get: function (k) { return k in texts ? texts[k] : null; } };
var fields = {};
function makeField(name, values) {
  var widgets = values.map(function (v) { return { name: name, value: v, textColor: null }; });
  var field = { name: name, value: values[0], textColor: null,
                getArray: function () { return widgets; } };
  fields[name] = field;
  return field;
}
var KNJavaScriptDoc = { getField: function (n) { return fields[n] || null; }, numFields: 0 };
// Runs a script for an event of the value, change and commit state given.
function run(script, value, change, willCommit, selStart, selEnd) {
  alerts = [];
  var target = { textColor: null };
  KNJavaScriptEvent.value = value; KNJavaScriptEvent.change = change || "";
  KNJavaScriptEvent.willCommit = !!willCommit; KNJavaScriptEvent.rc = true;
  KNJavaScriptEvent.selStart = selStart === undefined ? value.length : selStart;
  KNJavaScriptEvent.selEnd = selEnd === undefined ? value.length : selEnd;
  KNJavaScriptEvent.target = target; KNJavaScriptEvent.targetName = "f";
  eval(script);
  var colour = target.textColor ? target.textColor.join(" ") : "";
  return [KNJavaScriptEvent.value, KNJavaScriptEvent.rc, alerts.length, colour].join("|");
}
)";

// A file that cannot be opened gives an empty string, not an error: nothing is streamed from the
// buffer. SetUp relies on this and treats empty text as a failure.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class FormLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = Context::create();
    ASSERT_TRUE(context_);
    // Errors are gathered as "name: message", with "?" for a part the engine does not give, so
    // that they can be checked after the evaluations.
    context_->setExceptionHandler([this](Context&, const Exception& e) {
      errors_.push_back(e.name.value_or("?") + ": " + e.message.value_or("?"));
    });
    context_->evaluate(kStandIns);
    for (const char* file : {"utils.js", "globals.js", "forms.js"}) {
      const std::string text = readFile(std::string(kLibraryFolder) + file);
      // Stops at a script that could not be read and names it; otherwise the failure would show
      // later as an undefined function.
      ASSERT_FALSE(text.empty()) << file;
      // As the host runs them: inside a try block.
      context_->evaluate("try { " + text + "\n} catch (error) { throw error; }");
    }
    // errors_[0] is evaluated only when the assertion fails, and then there is at least one entry.
    ASSERT_TRUE(errors_.empty()) << errors_[0];
  }
  // Gives the last value of the script as text: an array comes out joined by commas, and an empty
  // Value as "undefined".
  std::string eval(const std::string& source) { return context_->evaluate(source).toString(); }

  std::unique_ptr<Context> context_;
  std::vector<std::string> errors_;
};

// One call of run(). The script, value and change are pasted unescaped into single-quoted script
// literals, so strings inside them take double quotes, and a backslash is read once more by the
// engine.
struct EventCase {
  const char* script;
  const char* value;
  const char* change;
  bool willCommit;
  // For example "5.0|true|0|RGB 1 0 0": the value became 5.0, rc stayed true, no alert was shown,
  // and textColor is an array joined by spaces. The last part is empty when textColor was left
  // null.
  const char* expected;  // value|rc|alerts|text colour
};

// The evaluator comes in as a function because FormLibrary::eval is protected: a test body may
// call it, being a member of a derived class, but this free function may not.
void runCases(FormLibrary& test, const std::vector<EventCase>& cases,
              const std::function<std::string(const std::string&)>& eval) {
  for (const EventCase& c : cases) {
    // The first number case becomes run('AFNumber_Format(2, 0, 0, 0, "", true)', '1234.5', '',
    // false). The selection arguments are left out, so run() puts both ends after the last
    // character and a change counts as text typed at the end.
    const std::string call = std::string("run(") + "'" + c.script + "', '" + c.value + "', '" + c.change + "', " +
                             (c.willCommit ? "true" : "false") + ")";
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch; the call text tells
    // which one failed.
    EXPECT_EQ(eval(call), c.expected) << call;
  }
}

// The second argument picks the separators: 1234.5 becomes 1,234.50 for 0, 1234.50 for 1 and
// 1.234,50 for 2; 3 writes a decimal comma without grouping, and 4 groups with apostrophes. The
// third picks how negatives look: 1 drops the sign and colours the text red, 2 uses parentheses,
// and 3 is shown here resetting a positive number to black.
TEST_F(FormLibrary, NumberFormatsWithSeparatorsSignsAndCurrencies) {
  // Halves round up even where the binary value lies just below: 1.005 must give 1.01, though
  // plain toFixed(2) gives 1.00. A negative that rounds to zero loses its sign. Text that is no
  // number empties the value but leaves rc true. Percentages multiply by 100 before rounding, so
  // 12.3456 with no decimals is 1234.56, then 1.235%.
  runCases(*this,
           {
               {"AFNumber_Format(2, 0, 0, 0, \"\", true)", "1234.5", "", false, "1,234.50|true|0|"},
               {"AFNumber_Format(2, 1, 0, 0, \"\", true)", "1234.5", "", false, "1234.50|true|0|"},
               {"AFNumber_Format(2, 2, 0, 0, \"\", true)", "1234.5", "", false, "1.234,50|true|0|"},
               {"AFNumber_Format(2, 3, 0, 0, \"\", true)", "1234,5", "", false, "1234,50|true|0|"},
               {"AFNumber_Format(2, 4, 0, 0, \"\", true)", "1234567", "", false, "1'234'567.00|true|0|"},
               {"AFNumber_Format(0, 0, 0, 0, \"\", true)", "2.5", "", false, "3|true|0|"},
               {"AFNumber_Format(2, 0, 0, 0, \"\", true)", "1.005", "", false, "1.01|true|0|"},
               {"AFNumber_Format(2, 0, 0, 0, \"\", true)", "-0.001", "", false, "0.00|true|0|"},
               {"AFNumber_Format(2, 0, 2, 0, \"$\", true)", "-1234.567", "", false, "($1,234.57)|true|0|"},
               {"AFNumber_Format(2, 0, 0, 0, \"$\", true)", "-5", "", false, "-$5.00|true|0|"},
               {"AFNumber_Format(2, 0, 0, 0, \" EUR\", false)", "5", "", false, "5.00 EUR|true|0|"},
               {"AFNumber_Format(1, 0, 1, 0, \"\", true)", "-5", "", false, "5.0|true|0|RGB 1 0 0"},
               {"AFNumber_Format(1, 0, 3, 0, \"\", true)", "5", "", false, "5.0|true|0|G 0"},
               {"AFNumber_Format(2, 0, 0, 0, \"\", true)", "abc", "", false, "|true|0|"},
               {"AFNumber_Format(2, 0, 0, 0, \"\", true)", "", "", false, "|true|0|"},
               {"AFPercent_Format(2, 0)", "0.125", "", false, "12.50%|true|0|"},
               {"AFPercent_Format(1, 0, true)", "-1234.5", "", false, "%-123,450.0|true|0|"},
               {"AFPercent_Format(0, 2)", "12.3456", "", false, "1.235%|true|0|"},
           },
           [this](const std::string& s) { return eval(s); });
}

// A keystroke function answers through rc and leaves the value as it was, so typing "3" after "12"
// still reports 12. While typing, a refusal is silent; on commit it also raises one alert.
// Incomplete text such as a lone "-" has to pass while typing, or no negative number could be
// entered.
TEST_F(FormLibrary, NumberKeystrokesRefuseWhatIsNoNumber) {
  // The result string does not include event.change, so the case of a point typed in a
  // comma-decimal field proves only that it is accepted, not what the change turned into.
  runCases(*this,
           {
               // Typing: the text with the change must still be a number in the making.
               {"AFNumber_Keystroke(2, 0, 0, 0, \"\", true)", "12", "3", false, "12|true|0|"},
               {"AFNumber_Keystroke(2, 0, 0, 0, \"\", true)", "12", "a", false, "12|false|0|"},
               {"AFNumber_Keystroke(2, 0, 0, 0, \"\", true)", "", "-", false, "|true|0|"},
               {"AFNumber_Keystroke(2, 0, 0, 0, \"\", true)", "1.", "5", false, "1.|true|0|"},
               {"AFNumber_Keystroke(2, 0, 0, 0, \"\", true)", "1.5", ".", false, "1.5|false|0|"},
               {"AFNumber_Keystroke(2, 2, 0, 0, \"\", true)", "1", ",", false, "1|true|0|"},
               // A comma-decimal field takes a typed point for its comma, once.
               {"AFNumber_Keystroke(2, 2, 0, 0, \"\", true)", "1", ".", false, "1|true|0|"},
               {"AFNumber_Keystroke(2, 2, 0, 0, \"\", true)", "1,5", ".", false, "1,5|false|0|"},
               {"AFNumber_Keystroke(2, 0, 0, 0, \"\", true)", "1", ",", false, "1|false|0|"},
               // Committing: a number, or nothing; otherwise an alert.
               {"AFNumber_Keystroke(2, 0, 0, 0, \"\", true)", "1.5", "", true, "1.5|true|0|"},
               {"AFNumber_Keystroke(2, 0, 0, 0, \"\", true)", "", "", true, "|true|0|"},
               {"AFNumber_Keystroke(2, 0, 0, 0, \"\", true)", "1.2.3", "", true, "1.2.3|false|1|"},
               {"AFPercent_Keystroke(2, 0)", "x", "", true, "x|false|1|"},
               // A committed value may use either separator (calculations write ".").
               {"AFNumber_Keystroke(2, 2, 0, 0, \"\", true)", "1.5", "", true, "1.5|true|0|"},
               {"AFNumber_Keystroke(2, 0, 0, 0, \"\", true)", "1,5", "", true, "1,5|true|0|"},
           },
           [this](const std::string& s) { return eval(s); });
  // Both statements share one evaluation, whose result is the last one, alerts[0]. The "f" in the
  // message is the targetName that run() sets, put in place of the %s of the text table.
  EXPECT_EQ(eval("run('AFNumber_Keystroke(2, 0, 0, 0, \"\", true)', '1.2.3', '', true); alerts[0]"),
            "The value does not fit the format of the field [ f ].");
}

// Case separates months from minutes: in "m/d/yyyy HH:MM" the small m is the month and MM the
// minutes. Reading is looser than writing, so "5-march-2024" fits "dd-mmm-yy" and comes out as
// 05-Mar-24. A day that does not exist is refused: 2024-02-30 gives an empty value, where a script
// Date would roll over to 1 March.
TEST_F(FormLibrary, DatesAndTimesAreReadAndWrittenByTheirFormats) {
  // Date text is judged on commit only: "x" typed after "3" passes, while a committed 31/02/2024
  // is refused with an alert and 29/02/2024 passes, 2024 being a leap year. Time formats turn
  // midnight into 12 am and refuse an hour of 25 or a minute of 61.
  runCases(*this,
           {
               {"AFDate_FormatEx(\"dd-mmm-yy\")", "5-Mar-24", "", false, "05-Mar-24|true|0|"},
               {"AFDate_FormatEx(\"dd-mmm-yy\")", "5-march-2024", "", false, "05-Mar-24|true|0|"},
               {"AFDate_FormatEx(\"dd-mmm-yy\")", "05-Mx-24", "", false, "|true|0|"},
               {"AFDate_FormatEx(\"m/d/yyyy HH:MM\")", "03/05/2024 2:07", "", false, "3/5/2024 02:07|true|0|"},
               {"AFDate_FormatEx(\"mmmm d, yyyy\")", "1/2/2024", "", false, "January 2, 2024|true|0|"},
               {"AFDate_FormatEx(\"yyyy-mm-dd\")", "2024-02-30", "", false, "|true|0|"},
               {"AFDate_FormatEx(\"yy-mm-dd\")", "49-01-01", "", false, "49-01-01|true|0|"},
               {"AFDate_Format(1)", "12/25/99", "", false, "12/25/99|true|0|"},
               {"AFDate_KeystrokeEx(\"dd/mm/yyyy\")", "31/02/2024", "", true, "31/02/2024|false|1|"},
               {"AFDate_KeystrokeEx(\"dd/mm/yyyy\")", "29/02/2024", "", true, "29/02/2024|true|0|"},
               {"AFDate_KeystrokeEx(\"dd/mm/yyyy\")", "3", "x", false, "3|true|0|"},
               {"AFTime_Format(2)", "1:02:03 pm", "", false, "13:02:03|true|0|"},
               {"AFTime_Format(1)", "13:05", "", false, "1:05 pm|true|0|"},
               {"AFTime_Format(3)", "0:00:09", "", false, "12:00:09 am|true|0|"},
               {"AFTime_Format(0)", "25:00", "", false, "|true|0|"},
               {"AFTime_Keystroke(\"HH:MM:ss\")", "12:61:00", "", true, "12:61:00|false|1|"},
               {"AFTime_FormatEx(\"HH:MM\")", "7:5", "", false, "07:05|true|0|"},
           },
           [this](const std::string& s) { return eval(s); });
  // This text has two places to fill, in order: the field's name, then the expected format.
  EXPECT_EQ(eval("run('AFDate_KeystrokeEx(\"dd/mm/yyyy\")', 'x', '', true); alerts[0]"),
            "Invalid date of field [ f ]: it should fit dd/mm/yyyy.");
}

// Format 2 chooses its shape by the number of digits: ten give (555) 123-4567, seven give
// 555-1234. On commit the digits count, not the punctuation, so 123-45-678 fails with eight digits
// where nine are needed. Committing through a mask may rewrite the value: "12 3ab" under 999-AA
// loses its space and gains the dash, giving 123-ab. Typing gets no such help, so "a" after "123"
// is refused until the dash is there.
TEST_F(FormLibrary, SpecialFormatsAndMasks) {
  // The eight backslashes in the escaped mask shrink to four in the C++ string, two in the script
  // that run() evaluates and one in the mask itself, 9\9A: a digit, a literal 9, a letter. After
  // "1", "9x" therefore fits and "8x" does not.
  runCases(*this,
           {
               {"AFSpecial_Format(0)", "123456789", "", false, "12345|true|0|"},
               {"AFSpecial_Format(1)", "123456789", "", false, "12345-6789|true|0|"},
               {"AFSpecial_Format(2)", "5551234567", "", false, "(555) 123-4567|true|0|"},
               {"AFSpecial_Format(2)", "5551234", "", false, "555-1234|true|0|"},
               {"AFSpecial_Format(3)", "123456789", "", false, "123-45-6789|true|0|"},
               {"AFSpecial_Keystroke(0)", "1234", "", true, "1234|false|1|"},
               {"AFSpecial_Keystroke(0)", "12345", "", true, "12345|true|0|"},
               {"AFSpecial_Keystroke(2)", "(555) 123-4567", "", true, "(555) 123-4567|true|0|"},
               {"AFSpecial_Keystroke(3)", "123-45-678", "", true, "123-45-678|false|1|"},
               {"AFSpecial_Keystroke(0)", "1234", "5", false, "1234|true|0|"},
               {"AFSpecial_Keystroke(0)", "12345", "6", false, "12345|false|0|"},
               {"AFSpecial_Keystroke(0)", "12", "a", false, "12|false|0|"},
               {"AFSpecial_KeystrokeEx(\"999-AA\")", "12 3ab", "", true, "123-ab|true|0|"},
               {"AFSpecial_KeystrokeEx(\"999-AA\")", "12ab", "", true, "12ab|false|1|"},
               // Typed: each character where the mask has a place for it.
               {"AFSpecial_KeystrokeEx(\"9999999999999\")", "12", "a", false, "12|false|0|"},
               {"AFSpecial_KeystrokeEx(\"9999999999999\")", "12", "3", false, "12|true|0|"},
               {"AFSpecial_KeystrokeEx(\"99\")", "12", "3", false, "12|false|0|"},
               {"AFSpecial_KeystrokeEx(\"999-AA\")", "123", "-", false, "123|true|0|"},
               {"AFSpecial_KeystrokeEx(\"999-AA\")", "123", "a", false, "123|false|0|"},
               {"AFSpecial_KeystrokeEx(\"999-AA\")", "123-", "a9", false, "123-|false|0|"},
               {"AFSpecial_KeystrokeEx(\"9\\\\\\\\9A\")", "1", "9x", false, "1|true|0|"},
               {"AFSpecial_KeystrokeEx(\"9\\\\\\\\9A\")", "1", "8x", false, "1|false|0|"},
               {"AFSpecial_KeystrokeEx(\"9*\")", "1", "any text", false, "1|true|0|"},
               {"AFSpecial_KeystrokeEx(\">AA\")", "", "ab", false, "|true|0|"},
           },
           [this](const std::string& s) { return eval(s); });
}

TEST_F(FormLibrary, SimpleCalculationsOverNamedFields) {
  // run() does not touch the fields, so one setup serves all the cases. The field w has two
  // widgets, 2 and 3, but its own value is only the first; a sum of 5 shows that getArray is used.
  eval("makeField('a', ['1']); makeField('b', ['2.5']); makeField('c', ['x']); makeField('w', ['2', '3']);");
  // The names may come as an array or as one comma-separated string with spaces. Text that is no
  // number counts as 0, which makes the minimum of 1, 2.5 and "x" zero. An unknown name, for which
  // getField gives null, must not raise an error. An empty list writes 0 over the old value 9.
  runCases(*this,
           {
               {"AFSimple_Calculate(\"SUM\", new Array(\"a\", \"b\"))", "", "", false, "3.5|true|0|"},
               {"AFSimple_Calculate(\"PRD\", [\"a\", \"b\"])", "", "", false, "2.5|true|0|"},
               {"AFSimple_Calculate(\"AVG\", \"a, b\")", "", "", false, "1.75|true|0|"},
               {"AFSimple_Calculate(\"MIN\", [\"a\", \"b\", \"c\"])", "", "", false, "0|true|0|"},
               {"AFSimple_Calculate(\"MAX\", [\"a\", \"b\", \"missing\"])", "", "", false, "2.5|true|0|"},
               // Every widget of a field counts.
               {"AFSimple_Calculate(\"SUM\", [\"w\"])", "", "", false, "5|true|0|"},
               {"AFSimple_Calculate(\"SUM\", [])", "9", "", false, "0|true|0|"},
           },
           [this](const std::string& s) { return eval(s); });
}

// The arguments are two pairs, a switch and its limit, and a limit whose switch is false is
// ignored. Limits are inclusive, so 10 passes a maximum of 10. An empty value passes unchecked,
// and a refused one keeps its text with rc false.
TEST_F(FormLibrary, RangeChecksAndNumbersFromText) {
  runCases(*this,
           {
               {"AFRange_Validate(true, 0, true, 10)", "5", "", false, "5|true|0|"},
               {"AFRange_Validate(true, 0, true, 10)", "11", "", false, "11|false|1|"},
               {"AFRange_Validate(true, 0, false, 0)", "-1", "", false, "-1|false|1|"},
               {"AFRange_Validate(false, 0, true, 10)", "10", "", false, "10|true|0|"},
               {"AFRange_Validate(true, 0, true, 10)", "", "", false, "|true|0|"},
           },
           [this](const std::string& s) { return eval(s); });
  // With both limits on, the combined message is used, filled with the lower limit first. The
  // omitted commit argument becomes false inside run().
  EXPECT_EQ(eval("run('AFRange_Validate(true, 0, true, 10)', '11'); alerts[0]"),
            "The value must be at least 0 and at most 10.");
  // join() writes null and undefined as nothing, so the runs of spaces stand for inputs that gave
  // no number: 'abc', the empty string, null and '1e3'. Exponents are thus not read as numbers.
  EXPECT_EQ(eval("[AFMakeNumber('1,5'), AFMakeNumber(' 12 '), AFMakeNumber('abc'), AFMakeNumber(7),"
                 " AFMakeNumber(''), AFMakeNumber(null), AFMakeNumber('-.5'), AFMakeNumber('1e3')].join(' ')"),
            "1.5 12  7   -0.5 ");
}

// In printf the digit after the comma picks the separators as in AFNumber_Format: %,2.1f turns
// 1234.56 into 1.234,6. %d cuts off the fraction, so 3.9 gives 3. In printx, input that does not
// fit a place is skipped, and output ends where the input runs out, after any literals: '9-9' with
// '1' gives "1-".
TEST_F(FormLibrary, UtilFormatsNumbersDatesAndMasks) {
  // Script months count from 0, so new Date(2024, 0, 2) is 2 January and month 6 prints as 7.
  // Two-digit years turn at 50: 49 is read as 2049 and 50 as 1950.
  const std::pair<const char*, const char*> cases[] = {
      {"util.printf('%,0.2f', 1234.5)", "1,234.50"},
      {"util.printf('%.2f', 1234.5)", "1234.50"},
      {"util.printf('%,2.1f', 1234.56)", "1.234,6"},
      {"util.printf('%d|%05d|%+d|%x', 3.9, 42, 7, 255)", "3|00042|+7|FF"},
      {"util.printf('%s and %s', 'a', 2)", "a and 2"},
      {"util.printf('%2$s %1$s', 'a', 'b')", "b a"},
      {"util.printf('100%%')", "100%"},
      {"util.printd('yyyy-mm-dd HH:MM:ss', new Date(2024, 0, 2, 3, 4, 5))", "2024-01-02 03:04:05"},
      {"util.printd('dddd, mmmm d, yy', new Date(2024, 0, 2))", "Tuesday, January 2, 24"},
      {"util.printd('h:MM tt|hh t', new Date(2024, 0, 2, 15, 4))", "3:04 pm|03 p"},
      {"util.printd('\\\\m m', new Date(2024, 6, 2))", "m 7"},
      {"util.printd(0, new Date(2024, 0, 2, 3, 4, 5))", "D:20240102030405"},
      {"util.printd(2, new Date(2024, 0, 2, 0, 4, 5))", "1/2/24 12:04:05 am"},
      {"util.printx('(999) 999-9999', '555.123.4567')", "(555) 123-4567"},
      {"util.printx('>AAA<A', 'abcD')", "ABCd"},
      {"util.printx('9-9', '1')", "1-"},
      {"String(util.scand('mm/dd/yyyy', '02/30/2024'))", "null"},
      {"util.scand('yy', '49').getFullYear() + ' ' + util.scand('yy', '50').getFullYear()", "2049 1950"},
      {"util.printd('yyyy-mm-dd', util.scand('d mmm yyyy', '7 Sept 2021'))", "2021-09-07"},
  };
  // These sources are evaluated directly, not through run(), so they may use single quotes and
  // need one level of escaping less.
  for (const auto& [source, expected] : cases) EXPECT_EQ(eval(source), expected) << source;
}

TEST_F(FormLibrary, TheGlobalsReachTheExportedObjects) {
  eval("makeField('f1', ['v']);");
  // The three parts are the value "v", the name "f1" and the text "null" for a field that does not
  // exist, reached with and without "this".
  EXPECT_EQ(eval("this.getField('f1').value + getField('f1').name + String(getField('none'))"), "vf1null");
  EXPECT_EQ(eval("app.alert('hello') + ':' + alerts.join()"), "1:hello");
  // alerts is cleared by hand because only run() resets it; otherwise "hello" from the check above
  // would still be in the list.
  EXPECT_EQ(eval("alerts = []; app.alert({cMsg: 'boxed'}); app.alert(12); alerts.join()"), "boxed,12");
  EXPECT_EQ(eval("app.language + app.platform + numFields"), "ENULinux0");
  // It must be the same object, not a copy: run() changes KNJavaScriptEvent in place, and the
  // library sees each new event through this name.
  EXPECT_EQ(eval("event === KNJavaScriptEvent"), "true");
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
}  // namespace platform::javascript
