// `folivo form`: the listing of a small form (text and JSON), values
// entered as a user enters them (changes printed, MaxLen, empty values,
// passwords never written, exit codes of refusals with nothing written),
// and the corpus against the peers (scripts/form-oracles.py): filled text
// fields of 160F-2019.pdf checked by qpdf, pikepdf, pdftotext, mutool and
// pdftoppm; the listing of corpus forms against qpdf's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/form_fields.h"
#include "tools/testing/run_cli.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"

namespace folivo::cli {
namespace {

using cli_testing::Outcome;
using cli_testing::RunCli;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// Text fields "name" (MaxLen 4), "notes" (multi-line), "pin" (password),
// "locked" (read-only), a hidden one, the field "addr" whose two widgets
// are its kids, a check box, and a field named with a control character.
std::string SmallForm() {
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 13 0 R 14 0 R] /DA (/Helv 0 Tf 0 g) "
      "/DR << /Font << /Helv 15 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] "
      "/Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 11 0 R 12 0 R 13 0 R 14 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /MaxLen 4 /Ff 2 /V (Old) /Rect [20 350 220 370] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (notes) /Ff 4096 /Rect [20 250 220 340] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (pin) /Ff 8192 /Rect [20 220 220 240] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (locked) /Ff 1 /V (fixed) /Rect [20 190 220 210] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (hidden) /F 2 /Rect [20 160 220 180] /P 4 0 R >>",
      "<< /FT /Tx /T (addr) /V (Main St) /Kids [11 0 R 12 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /Rect [20 100 220 120] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /Rect [20 70 220 90] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Off /AS /Off /Rect [250 350 270 370] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (tab\tname) /V (a\x01z) /Rect [250 300 390 320] /P 4 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FormCommand, ListsTheTerminalFieldsInFormOrder) {
  folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "form.pdf").string();
  std::ofstream(in, std::ios::binary) << SmallForm();
  const Outcome text = RunCli({"form", in});
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.out,
            "name: text, page 1, required maxlen 4, \"Old\"\n"
            "notes: text, page 1, multiline, none\n"
            "pin: text, page 1, password, none\n"
            "locked: text, page 1, readonly, \"fixed\"\n"
            "hidden: text, page 1, none, none\n"
            "addr: text, page 1, none, \"Main St\"\n"
            "agree: checkbox, page 1, none, /Off\n"
            "tab\\u0009name: text, page 1, none, \"a\\u0001z\"\n");
  const Outcome json = RunCli({"form", in, "--json"});
  ASSERT_EQ(json.code, 0);
  const auto fields = json.Json()["fields"];
  ASSERT_EQ(fields.size(), 8u);
  EXPECT_EQ(fields[0]["maxlen"], 4);
  EXPECT_EQ(fields[0]["flags"], nlohmann::ordered_json::array({"required"}));
  EXPECT_EQ(fields[1]["value"], nullptr);
  EXPECT_EQ(fields[6]["value"], "/Off");
  EXPECT_EQ(fields[7]["name"], "tab\tname");
}

// Every kind of field, and the shapes held-out files showed (a radio
// group whose buttons do not name it as Parent and give their states by
// their appearances alone, a field that is its own kid, a Fields array
// with entries that are no fields): each listed field takes a value, and
// the listing of the saved file shows it; qpdf finds nothing wrong.
TEST(FormCommand, EveryListedKindRoundTrips) {
  folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "form.pdf").string();
  const std::string out = (dir.path() / "out.pdf").string();
  const std::string state = "<< /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream";
  const auto widget = [](int y, const std::string& entries) {
    return "<< /Type /Annot /Subtype /Widget /Rect [20 " + std::to_string(y) + " 220 " +
           std::to_string(y + 20) + "] /P 4 0 R " + entries + " >>";
  };
  std::ofstream(in, std::ios::binary) << folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [99 0 R 5 0 R 6 0 R 7 0 R null 8 0 R 9 0 R 10 0 R (x) 11 0 R 12 0 R 13 0 R 16 0 R "
      "19 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 20 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R "
      "10 0 R 11 0 R 12 0 R 14 0 R 15 0 R 17 0 R 18 0 R 19 0 R] >>",
      widget(560, "/FT /Tx /T (text)"),
      widget(520, "/FT /Tx /T (lines) /Ff 4096"),
      widget(480, "/FT /Tx /T (comb) /Ff 16777216 /MaxLen 5"),
      widget(440, "/FT /Ch /T (combo) /Ff 131072 /Opt [(a) (b)]"),
      widget(400, "/FT /Ch /T (edited) /Ff 393216 /Opt [(a) (b)]"),
      widget(360, "/FT /Ch /T (list) /Ff 2097152 /Opt [(a) (b) (c)]"),
      widget(320, "/FT /Btn /T (check) /V /Off /AS /Off /AP << /N << /Yes 21 0 R /Off 21 0 R >> >>"),
      widget(280, "/FT /Tx /T (self) /V (v) /Kids [12 0 R]"),
      "<< /FT /Btn /Ff 49152 /T (radio) /Kids [14 0 R 15 0 R] >>",
      widget(240, "/Parent 13 0 R /AP << /N << /1 21 0 R /Off 21 0 R >> >>"),
      widget(200, "/Parent 13 0 R /AP << /N << /2 21 0 R /Off 21 0 R >> >>"),
      "<< /FT /Btn /Ff 49152 /T (orphans) /Kids [17 0 R 18 0 R] >>",
      widget(160, "/AP << /N << /1 21 0 R /Off 21 0 R >> >>"),
      widget(120, "/AP << /N << /2 21 0 R /Off 21 0 R >> >>"),
      "<< /T (group) /Kids [22 0 R] >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      state,
      "<< /Type /Annot /Subtype /Widget /Rect [20 80 220 100] /P 4 0 R /FT /Tx /T (inner) /Parent 19 0 R >>",
  });
  const std::vector<std::pair<std::string, std::string>> sets = {
      {"text", "Hello"}, {"lines", "a b"},  {"comb", "12345"}, {"combo", "b"},      {"edited", "zz"},
      {"list", "a|c"},   {"check", "Yes"},  {"self", "w"},     {"radio", "2"},     {"orphans", "1"},
      {"group.inner", "in"}};
  const Outcome listed = RunCli({"form", in, "--json"});
  ASSERT_EQ(listed.code, 0) << listed.err;
  const auto listing = listed.Json();
  std::vector<std::string> names;
  for (const auto& field : listing["fields"]) names.push_back(field["name"]);
  std::vector<std::string> expected;
  for (const auto& [name, value] : sets) expected.push_back(name);
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  for (const auto& field : listing["fields"])
    if (field["name"] == "orphans") {
      EXPECT_EQ(field["onStates"], nlohmann::ordered_json::array({"1", "2"}));
    }
  std::vector<std::string> args = {"form", in, "-o", out};
  for (const auto& [name, value] : sets) args.insert(args.end(), {"--set", name + "=" + value});
  const Outcome set = RunCli(args);
  ASSERT_EQ(set.code, 0) << set.err;
  const Outcome after = RunCli({"form", out, "--json"});
  ASSERT_EQ(after.code, 0) << after.err;
  const auto relisting = after.Json();
  std::map<std::string, std::string> values;
  for (const auto& field : relisting["fields"]) values[field["name"]] = field["value"].dump();
  EXPECT_EQ(values["text"], "\"Hello\"");
  EXPECT_EQ(values["lines"], "\"a b\"");
  EXPECT_EQ(values["comb"], "\"12345\"");
  EXPECT_EQ(values["combo"], "\"b\"");
  EXPECT_EQ(values["edited"], "\"zz\"");
  EXPECT_EQ(values["list"], "[\"a\",\"c\"]");
  EXPECT_EQ(values["check"], "\"/Yes\"");
  EXPECT_EQ(values["self"], "\"w\"");
  EXPECT_EQ(values["radio"], "\"/2\"");
  EXPECT_EQ(values["orphans"], "\"/1\"");
  EXPECT_EQ(values["group.inner"], "\"in\"");
  if (folivo::testing::HaveProgram("qpdf")) {
    const auto check = RunCommand("qpdf --check " + ShellQuote(out) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  }
}

TEST(FormCommand, EntersValuesAsAUserDoes) {
  folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "form.pdf").string();
  const std::string out = (dir.path() / "out.pdf").string();
  std::ofstream(in, std::ios::binary) << SmallForm();
  const std::string secret = "Pw9SeCrEt";
  const Outcome set = RunCli({"form", in, "-o", out, "--set", "name=Abcdef", "--set", "notes=one two\nthree",
                              "--set", "pin=" + secret, "--set", "addr=", "--set", "name=Abcd"});
  ASSERT_EQ(set.code, 0) << set.err;
  // The second name is the stored one: no change.
  EXPECT_EQ(set.out, "name: \"Old\" -> \"Abcd\"\nnotes: \"\" -> \"one two\\u000Athree\"\naddr: \"Main St\" -> \"\"\n");
  const std::string bytes = ReadAll(out);
  const std::string original = ReadAll(in);
  ASSERT_GT(bytes.size(), original.size());
  EXPECT_EQ(bytes.compare(0, original.size(), original), 0);  // FILE and an update
  EXPECT_EQ(bytes.find(secret), std::string::npos);
  const Outcome listed = RunCli({"form", out});
  EXPECT_NE(listed.out.find("name: text, page 1, required maxlen 4, \"Abcd\"\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("addr: text, page 1, none, none\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("pin: text, page 1, password, none\n"), std::string::npos) << listed.out;
  if (folivo::testing::HaveProgram("qpdf")) {
    const auto check = RunCommand("qpdf --check " + ShellQuote(out) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.out;
    const auto expanded = RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(out) + " - 2>/dev/null");
    EXPECT_EQ(expanded.out.find(secret), std::string::npos);
    EXPECT_NE(expanded.out.find("(Abcd) Tj"), std::string::npos);
  }

  struct Refusal {
    std::vector<std::string> sets;
    int code;
    const char* says;
  };
  for (const Refusal& r : {
           Refusal{{"nope=1"}, kExitUsage, "nope: no such field"},
           Refusal{{"agree=Yes"}, kExitUsage, "not one of the button's states"},
           Refusal{{"name=x", "locked=x"}, kExitRefused, "locked: the field is read-only"},
           Refusal{{"hidden=x"}, kExitRefused, "cannot be edited"},
           Refusal{{"noequals"}, kExitUsage, "NAME=VALUE"},
       }) {
    const std::string refused = (dir.path() / "refused.pdf").string();
    std::vector<std::string> args{"form", in, "-o", refused};
    for (const std::string& s : r.sets) {
      args.push_back("--set");
      args.push_back(s);
    }
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.code, r.code) << r.sets.back() << o.err;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(refused)) << r.sets.back();
  }
  EXPECT_EQ(RunCli({"form", in, "-o", out}).code, kExitUsage);
  EXPECT_EQ(RunCli({"form", in, "--set", "name=x"}).code, kExitUsage);
}

// A check box "cb" (Off, Yes), the radio group "r" of kids A, B, C (DV
// B), the combo box "c" (e1/One, e2/Two, Three; DV e1), the multiple
// selection list box "l" (a, b, c), the editable combo "ed" and the push
// button "clear" that resets the form.
std::string ButtonsAndChoices() {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R 10 0 R 11 0 R 12 0 R 16 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 13 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] "
      "/Annots [5 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 16 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /Rect [20 250 40 270] /P 4 0 R "
      "/AP << /N << /Off 14 0 R /Yes 15 0 R >> >> /AS /Off >>",
      "<< /FT /Btn /T (r) /Ff 32768 /Kids [7 0 R 8 0 R 9 0 R] /DV /B >>",
  };
  for (int i = 0; i < 3; ++i) {
    const std::string y = std::to_string(200 - 40 * i), top = std::to_string(220 - 40 * i);
    objects.push_back("<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [20 " + y + " 40 " + top +
                      "] /P 4 0 R /AP << /N << /Off 14 0 R /" + std::string(1, static_cast<char>('A' + i)) +
                      " 15 0 R >> >> /AS /Off >>");
  }
  objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (c) /Rect [100 250 200 270] /P 4 0 R "
                    "/Opt [[(e1) (One)] [(e2) (Two)] (Three)] /DV (e1) >>");
  objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (l) /Rect [100 100 200 200] /P 4 0 R "
                    "/Opt [(a) (b) (c)] >>");
  objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (clear) /Rect [100 20 160 40] /P 4 0 R "
                    "/A << /S /ResetForm >> >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Length 0 /BBox [0 0 20 20] >>\nstream\n\nendstream");
  objects.push_back("<< /Length 23 /BBox [0 0 20 20] >>\nstream\n0 0 1 rg 2 2 16 16 re f\nendstream");
  objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 393216 /T (ed) /Rect [100 210 200 230] /P 4 0 R "
                    "/Opt [(x) (y)] >>");
  return folivo::testing::WritePdf(objects);
}

// qpdf's reading of every field: "name value state" a line.
std::string QpdfFields(const std::string& path) {
  return RunCommand("qpdf --json=2 --json-key=acroform " + ShellQuote(path) +
                    " | python3 -c 'import json,sys\nfor f in json.load(sys.stdin)[\"acroform\"][\"fields\"]: "
                    "print(f[\"fullname\"], f[\"value\"], f[\"annotation\"][\"appearancestate\"])'")
      .out;
}

TEST(FormCommand, ButtonsAndChoicesTakeTheirValuesClicksAndResets) {
  folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "form.pdf").string();
  const std::string out = (dir.path() / "out.pdf").string();
  std::ofstream(in, std::ios::binary) << ButtonsAndChoices();
  const Outcome set = RunCli({"form", in, "-o", out, "--set", "cb=Yes", "--set", "r=C", "--set", "c=Two",
                              "--set", "l=c|a", "--set", "ed=typed", "--set", "r=B"});
  ASSERT_EQ(set.code, 0) << set.err;
  EXPECT_EQ(set.out,
            "cb: \"\" -> \"Yes\"\nr: \"\" -> \"B\"\nc: \"\" -> \"e2\"\nl: \"\" -> \"c|a\"\ned: \"\" -> \"typed\"\n");
  const std::string original = ReadAll(in), bytes = ReadAll(out);
  EXPECT_EQ(bytes.compare(0, original.size(), original), 0);  // FILE and an update
  const Outcome listed = RunCli({"form", out});
  EXPECT_NE(listed.out.find("l: listbox, page 1, none, [\"c\" \"a\"]\n"), std::string::npos) << listed.out;
  // The JSON listing: options with their export values and selected
  // indices, the buttons' on-states.
  const nlohmann::json fields = nlohmann::json::parse(RunCli({"form", out, "--json"}).out)["fields"];
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(fields[0]["onStates"], nlohmann::json::parse(R"(["Yes"])"));
  EXPECT_EQ(fields[1]["onStates"], nlohmann::json::parse(R"(["A","B","C"])"));
  EXPECT_EQ(fields[2]["options"], nlohmann::json::parse(R"([{"display":"One","export":"e1"},)"
                                                         R"({"display":"Two","export":"e2"},)"
                                                         R"({"display":"Three","export":null}])"));
  EXPECT_EQ(fields[2]["selected"], nlohmann::json::parse("[1]"));
  EXPECT_EQ(fields[3]["selected"], nlohmann::json::parse("[2,0]"));
  EXPECT_FALSE(fields[4].contains("onStates"));  // the push button
  if (folivo::testing::HaveProgram("qpdf") && folivo::testing::HaveProgram("python3")) {
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(out) + " >/dev/null 2>&1").exit_code, 0);
    // Kids' AS Off but the chosen one; V of the choices as set.
    EXPECT_EQ(QpdfFields(out),
              "cb /Yes /Yes\nr /B /Off\nr /B /B\nr /B /Off\nc u:e2 \nl ['u:c', 'u:a'] \nclear None \ned u:typed \n");
    EXPECT_NE(RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(out) + " -").out.find("/I [\n    2\n    0\n  ]"),
              std::string::npos);
  }

  // Options in their order: the reset of r and l, then a tap on cb and the
  // click of the push button, whose action resets everything.
  const std::string again = (dir.path() / "again.pdf").string();
  const Outcome reset = RunCli({"form", out, "-o", again, "--reset=r|l", "--click", "cb"});
  ASSERT_EQ(reset.code, 0) << reset.err;
  EXPECT_EQ(reset.out, "cb: \"Yes\" -> \"\"\nl: \"c|a\" -> \"\"\n");
  const Outcome cleared = RunCli({"form", out, "-o", again, "--click", "clear"});
  ASSERT_EQ(cleared.code, 0) << cleared.err;
  EXPECT_EQ(cleared.out, "cb: \"Yes\" -> \"\"\nc: \"e2\" -> \"e1\"\nl: \"c|a\" -> \"\"\ned: \"typed\" -> \"\"\n");
  const Outcome all = RunCli({"form", out, "-o", again, "--set", "cb=Off", "--reset", "--set", "r=A"});
  ASSERT_EQ(all.code, 0) << all.err;
  EXPECT_EQ(all.out, "cb: \"Yes\" -> \"\"\nr: \"B\" -> \"A\"\nc: \"e2\" -> \"e1\"\nl: \"c|a\" -> \"\"\ned: \"typed\" -> \"\"\n");

  struct Refusal {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Refusal& r : {
           Refusal{{"--set", "cb=Maybe"}, "not one of the button's states (Yes, Off)"},
           Refusal{{"--set", "r=D"}, "not one of the button's states (A, B, C, Off)"},
           Refusal{{"--set", "c=Four"}, "not one of the field's options"},
           Refusal{{"--set", "l=a|zz"}, "not a list of the field's options"},
           Refusal{{"--set", "clear=x"}, "a push button takes no value"},
           Refusal{{"--click", "c"}, "not a button"},
           Refusal{{"--reset=nope"}, "nope: no such field"},
       }) {
    const std::string refused = (dir.path() / "refused.pdf").string();
    std::vector<std::string> args{"form", in, "-o", refused};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.code, kExitUsage) << r.args.back() << o.err;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(refused)) << r.args.back();
  }
}

// A --set sequence over every kind, then every step undone before the
// save: nothing printed as changed, and OUT holds the opened bytes.
TEST(FormCommand, UndoingAWholeSetSequenceGivesBackTheOpenedForm) {
  folivo::testing::TemporaryDirectory dir;
  const struct {
    std::string bytes;
    std::vector<FormEdit> edits;
  } cases[] = {
      {ButtonsAndChoices(),
       {{FormEdit::Kind::Set, "cb", "Yes"}, {FormEdit::Kind::Set, "r", "C"}, {FormEdit::Kind::Set, "c", "Two"},
        {FormEdit::Kind::Set, "l", "c|a"}, {FormEdit::Kind::Set, "ed", "typed"}, {FormEdit::Kind::Set, "r", "B"},
        {FormEdit::Kind::Click, "cb", ""}}},
      {SmallForm(),
       {{FormEdit::Kind::Set, "name", "Abcdef"}, {FormEdit::Kind::Set, "notes", "one two\nthree"},
        {FormEdit::Kind::Set, "addr", "Elm St"}, {FormEdit::Kind::Set, "agree", "Off"},
        {FormEdit::Kind::Set, "name", "Z"}}},
  };
  for (const auto& c : cases) {
    const std::string in = (dir.path() / "form.pdf").string();
    const std::string out = (dir.path() / "out.pdf").string();
    std::ofstream(in, std::ios::binary | std::ios::trunc) << c.bytes;
    std::ostringstream o, e, kept;
    std::uint64_t steps = 0;
    // The same sequence kept: it changes the form.
    ASSERT_EQ(RunFormEdits({in, std::nullopt}, out, c.edits, true, kept, e), 0) << e.str();
    EXPECT_NE(kept.str(), "");
    const int code = RunFormEdits({in, std::nullopt}, out, c.edits, true, o, e, [&](KNDocument& document) {
      KNThreadManager::postFunctionToBackgroundThreadAndWait(&document, [&] {
        auto& transactions = document.transactions();
        steps = transactions.GetCurrentIndex();
        transactions.Undo(steps);
      });
    });
    ASSERT_EQ(code, 0) << e.str();
    EXPECT_GE(steps, 1u);
    EXPECT_EQ(o.str(), "") << kept.str();
    EXPECT_EQ(ReadAll(out), c.bytes) << kept.str();
  }
}

// A value the field's number keystroke script refuses: exit 5 and nothing
// written. The field, still active, ends with the document, and so do the
// script objects its blur makes again (they outlived it once, to be freed
// at the program's exit after the document).
TEST(FormCommand, RefusedValuesEndWithTheDocument) {
  folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "form.pdf").string();
  const std::string out = (dir.path() / "out.pdf").string();
  std::ofstream(in, std::ios::binary) << folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (n) /Rect [20 250 200 270] /P 3 0 R "
      "/AA << /K << /S /JavaScript /JS (AFNumber_Keystroke\\(2, 0, 0, 0, \"\", true\\);) >> "
      "/Bl << /S /JavaScript /JS (var left = 1;) >> >> >>",
  });
  for (int round = 0; round < 2; ++round) {
    const Outcome refused = RunCli({"form", in, "-o", out, "--set", "n=Ab 12"});
    EXPECT_EQ(refused.code, kExitRefused) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    const Outcome taken = RunCli({"form", in, "-o", out, "--set", "n=12"});
    ASSERT_EQ(taken.code, 0) << taken.err;
    EXPECT_EQ(taken.out, "n: \"\" -> \"12\"\n");
    std::filesystem::remove(out);
  }
}

// A validation script that refuses a value and says why: its words stand
// before the refusal, on stderr; a format that refuses says which format.
TEST(FormCommand, ARefusalSaysWhatTheScriptSaid) {
  folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "form.pdf").string();
  const std::string out = (dir.path() / "out.pdf").string();
  std::ofstream(in, std::ios::binary) << folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (age) /Rect [20 250 200 270] /P 3 0 R "
      "/AA << /V << /S /JavaScript /JS (if \\(event.value > 150\\) { app.alert\\(\"Nobody is "
      "that old\"\\); event.rc = false; }) >> >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (day) /Rect [20 200 200 220] /P 3 0 R "
      "/AA << /K << /S /JavaScript /JS (AFDate_KeystrokeEx\\(\"mm/dd/yyyy\"\\);) >> >> >>",
  });
  const Outcome old = RunCli({"form", in, "-o", out, "--set", "age=200"});
  EXPECT_EQ(old.code, kExitRefused);
  EXPECT_EQ(old.err, "folivo: " + in + ": age: Nobody is that old\nfolivo: " + in +
                         ": age: the field's scripts refused the value; nothing written\n");
  EXPECT_FALSE(std::filesystem::exists(out));
  const Outcome day = RunCli({"form", in, "-o", out, "--set", "day=no date"});
  EXPECT_EQ(day.code, kExitRefused);
  EXPECT_NE(day.err.find("mm/dd/yyyy"), std::string::npos) << day.err;
  EXPECT_EQ(RunCli({"form", in, "-o", out, "--set", "age=40"}).code, kExitOk);
}

// Keystroke scripts judge the value as it is typed, a character at a time,
// and the whole of it when editing ends, as the peers' script engines do: a
// comma-decimal number field takes a point typed, a date field its date.
TEST(FormCommand, KeystrokeScriptsSeeEachCharacterTyped) {
  folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "form.pdf").string();
  const std::string out = (dir.path() / "out.pdf").string();
  std::ofstream(in, std::ios::binary) << folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (amount) /Rect [20 250 200 270] /P 3 0 R "
      "/AA << /K << /S /JavaScript /JS (AFNumber_Keystroke\\(2, 2, 0, 0, \"\", true\\);) >> >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (day) /Rect [20 200 200 220] /P 3 0 R "
      "/AA << /K << /S /JavaScript /JS (AFDate_KeystrokeEx\\(\"mm/dd/yyyy\"\\);) >> >> >>",
  });
  struct Case {
    std::string set;
    int code;
  };
  const Case cases[] = {
      {"amount=1234.5", kExitOk}, {"amount=1234,5", kExitOk}, {"amount=12a", kExitRefused},
      {"day=03/07/2024", kExitOk}, {"day=no date", kExitRefused}, {"day=13/45/2024", kExitRefused},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(out);
    const Outcome r = RunCli({"form", in, "-o", out, "--set", c.set});
    EXPECT_EQ(r.code, c.code) << c.set << "\n" << r.err;
    EXPECT_EQ(std::filesystem::exists(out), c.code == kExitOk) << c.set;
  }
}

// A script that runs without end is stopped at its CPU budget and said so
// once, however many of its events run; the value it held up is refused.
TEST(FormCommand, AScriptStoppedAtItsBudgetIsSaidOnce) {
  folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "form.pdf").string();
  const std::string out = (dir.path() / "out.pdf").string();
  std::ofstream(in, std::ios::binary) << folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (n) /Rect [20 250 200 270] /P 3 0 R "
      "/AA << /V << /S /JavaScript /JS (while \\(true\\) {}) >> >> >>",
  });
  const Outcome r = RunCli({"form", in, "-o", out, "--set", "n=1"});
  const std::string said =
      "folivo: " + in + ": a form script ran past its time budget and was stopped\n";
  ASSERT_NE(r.err.find(said), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << r.err;
}

// The required text field "who" and push buttons that submit: "mail" to a
// mailto: address with cc and bcc, "web" to an http URL (which the viewer
// never submits), each with a Next action that resets "who".
std::string SubmitForm() {
  const std::string next = " /Next << /S /ResetForm /Fields [(who)] >>";
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R 7 0 R] /DA (/Helv 0 Tf 0 g) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 6 0 R 7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (who) /Ff 2 /Rect [20 250 200 270] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (mail) /Rect [20 200 80 220] /P 4 0 R "
      "/A << /S /SubmitForm /Flags 256 /F (mailto:a@b.c,x%40y.z?cc=d@e.f&bcc=g@h.i&subject=Form)" + next + " >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (web) /Rect [20 150 80 170] /P 4 0 R "
      "/A << /S /SubmitForm /Flags 260 /F << /FS /URL /F (http://example.com/form) >>" + next + " >> >>",
  });
}

TEST(FormCommand, SubmitsSayWhatTheyWouldSendAndSendNothing) {
  folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "form.pdf").string();
  const std::string out = (dir.path() / "out.pdf").string();
  std::ofstream(in, std::ios::binary) << SubmitForm();
  // Filled: the recipients (to, cc and bcc) and what goes; then the Next
  // action's reset.
  const Outcome mailed = RunCli({"form", in, "-o", out, "--set", "who=Ann", "--click", "mail", "--set", "who=Bo"});
  ASSERT_EQ(mailed.code, 0) << mailed.err;
  EXPECT_EQ(mailed.out,
            "mail: submit: the whole document with its changes so far, by mail to a@b.c, x@y.z; cc d@e.f; "
            "bcc g@h.i (nothing sent)\nwho: \"\" -> \"Bo\"\n");
  EXPECT_EQ(mailed.err, "");
  // Empty: the viewer's message instead, and no mail.
  const Outcome empty = RunCli({"form", in, "-o", out, "--click", "mail"});
  ASSERT_EQ(empty.code, 0) << empty.err;
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err.rfind("folivo: " + in + ": mail: ", 0), 0u) << empty.err;
  EXPECT_NE(empty.err.find("required"), std::string::npos) << empty.err;
  // An http URL is no submission here: nothing, not even its Next action.
  const Outcome web = RunCli({"form", in, "-o", out, "--set", "who=Ann", "--click", "web"});
  ASSERT_EQ(web.code, 0) << web.err;
  EXPECT_EQ(web.out, "who: \"\" -> \"Ann\"\n");
  EXPECT_EQ(web.err, "");
}

// pypdf's pdflatex form submits to an http URL: its click changes nothing
// and says nothing.
TEST(FormCommand, CorpusHttpSubmitDoesNothing) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  folivo::testing::TemporaryDirectory dir;
  const std::string out = (dir.path() / "out.pdf").string();
  const Outcome click = RunCli({"form", (corpus / "pypdf" / "010-pdflatex-forms" / "pdflatex-forms.pdf").string(), "-o",
                                out, "--set", "Name=Ann", "--click", "Submit"});
  ASSERT_EQ(click.code, 0) << click.err;
  EXPECT_EQ(click.out, "Name: \"\" -> \"Ann\"\n");
  EXPECT_EQ(click.err, "");
}

// Japanese and Arabic in a Helvetica field: an image appearance, drawn by
// both peers without a message, ink inside the widget.
TEST(FormCommand, TextTheFontsCannotShowIsAnImageThePeersDraw) {
  if (!folivo::testing::HaveProgram("qpdf") || !folivo::testing::HaveProgram("pdftoppm") ||
      !folivo::testing::HaveProgram("mutool"))
    GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
  folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "form.pdf").string();
  std::ofstream(in, std::ios::binary) << SmallForm();
  for (const char* value : {"\xE6\x97\xA5\xE6\x9C\xAC", "\xD9\x85\xD8\xB1\xD8\xAD"}) {
    const std::string out = (dir.path() / "out.pdf").string();
    const Outcome set = RunCli({"form", in, "-o", out, "--set", std::string("notes=") + value});
    ASSERT_EQ(set.code, 0) << set.err;
    const auto expanded = RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(out) + " - 2>/dev/null");
    EXPECT_NE(expanded.out.find("/RMIm0 Do"), std::string::npos);
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(out) + " >/dev/null 2>&1").exit_code, 0);
    // The notes widget [20 250 220 340] of the 400 x 400 page, at 72 dpi.
    // No message the original does not give (poppler lays out the fields
    // without appearances itself, and says so of the control character).
    const auto poppler = RunCommand("pdftoppm -gray -r 72 " + ShellQuote(out) + " 2>&1 >/dev/null");
    const auto before = RunCommand("pdftoppm -gray -r 72 " + ShellQuote(in) + " 2>&1 >/dev/null");
    EXPECT_EQ(poppler.out, before.out);
    const auto pgm = RunCommand("pdftoppm -gray -r 72 -x 20 -y 60 -W 200 -H 90 " + ShellQuote(out) + " 2>/dev/null");
    const std::size_t header = pgm.out.find("255\n");
    ASSERT_NE(header, std::string::npos);
    int dark = 0;
    for (std::size_t i = header + 4; i < pgm.out.size(); ++i)
      if (static_cast<unsigned char>(pgm.out[i]) < 128) ++dark;
    EXPECT_GT(dark, 20) << value;
    const auto mupdf = RunCommand("mutool draw -r 72 -o " + ShellQuote((dir.path() / "m.png").string()) + " " +
                                  ShellQuote(out) + " 1 2>&1 | grep -v 'ICC support' | grep -v '^page '");
    EXPECT_EQ(mupdf.out, "") << value;
  }
}

bool HavePeers() {
  return RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>/dev/null").exit_code == 0 &&
         folivo::testing::HaveProgram("qpdf") && folivo::testing::HaveProgram("pdftotext") &&
         folivo::testing::HaveProgram("mutool") && folivo::testing::HaveProgram("pdftoppm");
}

std::string OraclesCommand(const std::string& arguments) {
  return "/usr/bin/python3 " + ShellQuote((folivo::testing::SourceDir() / "scripts" / "form-oracles.py").string()) +
         " " + ShellQuote(FOLIVO_EXECUTABLE) + " " + arguments + " 2>&1";
}

TEST(FormCommand, FilledCorpusFieldsSatisfyThePeers) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!HavePeers()) GTEST_SKIP() << "python3-pikepdf, qpdf, poppler-utils or mupdf-tools not installed";
  // Every text field filled; every fourth checked ("Ab 12", 300 characters, "").
  const auto r = RunCommand(OraclesCommand(
      (std::getenv("FOLIVO_FULL_CORPUS") ? "" : "--every 4 ") +
      ShellQuote((corpus / "pdfjs" / "test" / "pdfs" / "160F-2019.pdf").string())));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find(" passed, 0 failed"), std::string::npos) << r.out;
}

// Two text fields of one name, each with its own T and V, and a combo box
// repeated so: one field each, listed once, and a value set reaches both.
TEST(FormCommand, TextAndChoiceFieldsOfOneNameTakeOneValue) {
  folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "form.pdf").string();
  const std::string out = (dir.path() / "out.pdf").string();
  std::ofstream(in, std::ios::binary) << folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R 6 0 R 7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (dup) /V (a) /Rect [20 250 200 270] /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (dup) /V (b) /Rect [20 200 200 220] /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (c) /Opt [(x) (y)] /Rect [20 150 200 170] /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (c) /Opt [(x) (y)] /Rect [20 100 200 120] /P 3 0 R >>",
  });
  EXPECT_EQ(RunCli({"form", in}).out, "dup: text, page 1, none, \"a\"\nc: combobox, page 1, none, none\n");
  const Outcome set = RunCli({"form", in, "-o", out, "--set", "dup=z", "--set", "c=y"});
  ASSERT_EQ(set.code, 0) << set.err;
  EXPECT_EQ(set.out, "dup: \"a\" -> \"z\"\nc: \"\" -> \"y\"\n");
  if (!folivo::testing::HaveProgram("qpdf") || !folivo::testing::HaveProgram("python3"))
    GTEST_SKIP() << "qpdf not installed";
  EXPECT_EQ(QpdfFields(out), "dup u:z \ndup u:z \nc u:y \nc u:y \n");
}

// issue15096.pdf's radio group "Group1" is two fields of that name, both
// showing on as the file comes: listed once with both on-states; each
// state set turns the other button off, and every V says it.
TEST(FormCommand, CorpusRadioFieldsOfOneNameAreOneGroup) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::string in = (corpus / "pdfjs" / "test" / "pdfs" / "issue15096.pdf").string();
  const nlohmann::json fields = nlohmann::json::parse(RunCli({"form", in, "--json"}).out)["fields"];
  int groups = 0;
  for (const nlohmann::json& f : fields)
    if (f["name"] == "Group1") {
      ++groups;
      EXPECT_EQ(f["onStates"], nlohmann::json::parse(R"(["Choice2","Choice1"])"));
    }
  EXPECT_EQ(groups, 1);
  if (!folivo::testing::HaveProgram("qpdf") || !folivo::testing::HaveProgram("python3"))
    GTEST_SKIP() << "qpdf not installed";
  folivo::testing::TemporaryDirectory dir;
  const std::string out = (dir.path() / "out.pdf").string();
  for (const std::string state : {"Choice1", "Choice2"}) {
    const Outcome set = RunCli({"form", in, "-o", out, "--set", "Group1=" + state});
    ASSERT_EQ(set.code, 0) << set.err;
    std::string lines;
    std::istringstream read(QpdfFields(out));
    for (std::string line; std::getline(read, line);)
      if (line.rfind("Group1 ", 0) == 0) lines += line + "\n";
    // qpdf's order: the Choice1 button, then the Choice2 button.
    EXPECT_EQ(lines, state == "Choice1" ? "Group1 /Choice1 /Choice1\nGroup1 /Choice1 /Off\n"
                                        : "Group1 /Choice2 /Off\nGroup1 /Choice2 /Choice2\n");
  }
}

// qpdf's radio groups whose first kid is a field of its own name
// (form-mod1: r1.choice1) or whose widget lies below a node without a name
// (button-set-out): the listing offers every state of the group's
// widgets, --set takes each of them, and qpdf reads the one widget on.
TEST(FormCommand, CorpusListedButtonStatesAreTheStatesSetTakes) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const bool qpdf = folivo::testing::HaveProgram("qpdf") && folivo::testing::HaveProgram("python3");
  folivo::testing::TemporaryDirectory dir;
  const std::string out = (dir.path() / "out.pdf").string();
  for (const char* file : {"form-mod1.pdf", "button-set-out.pdf"}) {
    SCOPED_TRACE(file);
    const std::string in = (corpus / "qpdf" / "qpdf" / "qtest" / "qpdf" / file).string();
    const nlohmann::json fields = nlohmann::json::parse(RunCli({"form", in, "--json"}).out)["fields"];
    const auto r1 = std::find_if(fields.begin(), fields.end(), [](const nlohmann::json& f) { return f["name"] == "r1"; });
    ASSERT_NE(r1, fields.end());
    EXPECT_EQ((*r1)["onStates"], nlohmann::json::parse(R"(["1","2","3"])"));
    for (const nlohmann::json& f : fields) {
      // (button-set-out's checkbox1 is a kid that has lost its Parent, so
      // its type: refused as typeless.)
      if (f["kind"] != "radiobutton") continue;
      for (const nlohmann::json& state : f["onStates"]) {
        const std::string set = f["name"].get<std::string>() + "=" + state.get<std::string>();
        const Outcome r = RunCli({"form", in, "-o", out, "--no-scripts", "--set", set});
        EXPECT_EQ(r.code, 0) << set << ": " << r.err;
        if (!qpdf || f["name"] != "r1") continue;
        // r1's widgets, r1.choice1 among them: the one of the state on.
        int on = 0;
        std::istringstream read(QpdfFields(out));
        const std::string shown = " /" + state.get<std::string>() + " /" + state.get<std::string>();
        for (std::string line; std::getline(read, line);)
          if (line.rfind("r1", 0) == 0 && line.find(" /Off") == std::string::npos && line.ends_with(shown)) ++on;
        EXPECT_EQ(on, 1) << set << "\n" << QpdfFields(out);
      }
    }
  }
}

// Check boxes and radio groups on, choices at their second option, text
// fields filled, on corpus forms (scripts/button-oracles.py): qpdf reads
// V and AS as set; qpdf, pdftoppm and mutool say nothing new.
TEST(FormCommand, CorpusButtonsAndChoicesReadBackByThePeers) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!HavePeers()) GTEST_SKIP() << "python3-pikepdf, qpdf, poppler-utils or mupdf-tools not installed";
  std::string files;
  for (const char* name : {"resetform.pdf", "js-buttons.pdf", "listbox_actions.pdf", "annotation-button-widget.pdf",
                           "bug1947248_forms.pdf", "form_two_pages.pdf", "issue15092.pdf", "issue18536.pdf",
                           "bug1918115.pdf", "160F-2019.pdf", "issue15096.pdf"})
    files += " " + ShellQuote((corpus / "pdfjs" / "test" / "pdfs" / name).string());
  for (const char* name : {"010-pdflatex-forms/pdflatex-forms.pdf", "012-libreoffice-form/libreoffice-form.pdf"})
    files += " " + ShellQuote((corpus / "pypdf" / name).string());
  // A group copied to pages outside the field tree, a group copied with
  // its name into it, a group whose widget lists a text field as its kid;
  // a check box whose own on-state appearance mutool does not draw.
  for (const char* name : {"rotated-shared-annotations-1.pdf", "rotated-shared-annotations-2.pdf", "form-errors.pdf"})
    files += " " + ShellQuote((corpus / "qpdf" / "qpdf" / "qtest" / "qpdf" / name).string());
  files += " " + ShellQuote((corpus / "pdfjs" / "test" / "pdfs" / "checkbox-bad-appearance.pdf").string());
  const auto r = RunCommand("/usr/bin/python3 " +
                            ShellQuote((folivo::testing::SourceDir() / "scripts" / "button-oracles.py").string()) +
                            " " + ShellQuote(FOLIVO_EXECUTABLE) + files + " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find(" pass 0 fail"), std::string::npos) << r.out;
}

// With the form's scripts on, the same sets and clicks through the command
// and through mupdf's form API (scripts/button-mutool.py) leave equal V
// and AS. issue15096.pdf is the test above's: mupdf leaves both of its
// buttons on. Resets that exclude their fields are left out: mupdf resets
// the fields they list.
TEST(FormCommand, CorpusButtonsAndChoicesAgreeWithMutoolWithScriptsOn) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!HavePeers()) GTEST_SKIP() << "python3-pikepdf, qpdf, poppler-utils or mupdf-tools not installed";
  std::string files;
  for (const char* name : {"resetform.pdf", "js-buttons.pdf", "listbox_actions.pdf", "160F-2019.pdf"})
    files += " " + ShellQuote((corpus / "pdfjs" / "test" / "pdfs" / name).string());
  const auto r = RunCommand("/usr/bin/python3 " +
                            ShellQuote((folivo::testing::SourceDir() / "scripts" / "button-mutool.py").string()) +
                            " " + ShellQuote(FOLIVO_EXECUTABLE) + files + " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find(" same 0 differ"), std::string::npos) << r.out;
}

TEST(FormCommand, CorpusListingsAgreeWithQpdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!HavePeers()) GTEST_SKIP() << "python3-pikepdf, qpdf, poppler-utils or mupdf-tools not installed";
  std::vector<std::filesystem::path> forms;
  for (const auto& file : folivo::testing::CorpusPdfFiles(corpus, 8u << 20))
    if (folivo::testing::ReadFile(file).find("/AcroForm") != std::string::npos) forms.push_back(file);
  std::string files;
  const std::size_t step = std::getenv("FOLIVO_FULL_CORPUS") ? 1 : 8;
  for (std::size_t i = 0; i < forms.size(); i += step) files += " " + ShellQuote(forms[i].string());
  // Known disagreements: widgets several pages share (qpdf lists the page
  // it meets first, we the widget's /P); text strings in UTF-8, which the
  // store reads as PDFDocEncoding; fields without widgets on pages, which
  // qpdf leaves out; duplicate full names; fields qpdf finds through
  // pages' widgets that /Fields does not hold.
  const char* known[] = {"annotations-out.pdf", "annotations.pdf", "form-fields-and-annotations-shared.pdf",
                         "issue15092.pdf", "issue15096.pdf", "issue17069.pdf",
                         "minimal-signed-restrictions-removed.pdf", "need-appearances-utf8.pdf",
                         "prefilled_f1040.pdf", "rotated-shared-annotations-2.pdf", "shared-unnamed-field.pdf",
                         "signed_verified.pdf", "issue16553.pdf", "bug854315.pdf", "xfa_filled_imm1344e.pdf",
                         "form-document-defaults.pdf", "digitally-signed.pdf", "button-set-out.pdf",
                         "button-set-broken.pdf", "button-set-broken-out.pdf", "form-mod1.pdf"};
  std::string skips;
  for (const char* k : known) skips += std::string(" --skip ") + k;
  const auto r = RunCommand(OraclesCommand("--agreement" + skips + files));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find(" passed, 0 failed"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace folivo::cli
