// The calculator against Ghostscript (scripts/calculator-gs.sh): the
// operator-table programs and a few hundred random well-formed programs,
// on random inputs. Ghostscript's reals are single precision, so reals are
// compared to a relative 1e-6 (and within 1e-9 where both are exact);
// integers, booleans, kinds and errors must agree. Skipped without gs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/colour/testing/calculator.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::pdf::content {
namespace {

// One case for both interpreters: the inputs are on the stack before the text runs.
struct Program {
  std::vector<double> inputs;
  std::string text;
};

// Programs whose results differ from PostScript on purpose: the engine's
// rules, kept as they are.
const char* const kDeliberateDifferences[] = {
    "{ 0 neg }",            // the real -0.0, not the integer 0
    "{ 5 0 sub }",          // so 5 0 sub is the real 5.0
    "{ 46341 46341 mul }",  // the mul rule keeps a 32-bit integer product
    "{ 0 ln }",             // ln and log check no domain
    "{ -1 log }",
    "{ 0 0 div }",          // NaN, not an error
    "{ -8 -1 bitshift }",   // a right shift is logical, on 32 bits
    // Integers are 32 bits here; Ghostscript's are 64.
    "{ 65536 65536 mul }", "{ 2147483647 1 add }", "{ -2147483648 abs }",
};

// Operator-table programs that both define the same way.
const char* const kTablePrograms[] = {
    "{ 2 3 mul }", "{ 5 2 sub }",
    "{ false true or }", "{ 1 0 div }", "{ 7 -1 idiv }", "{ 7 -1 mod }", "{ -7 2 mod }",
    "{ 0 -1 atan }", "{ -8 1 bitshift }", "{ 1 2 3 3 1 roll }", "{ 1 2.5 lt }",
    "{ 3 2.5 le }", "{ 2.5 ceiling 2.5 floor 2.5 round -2.5 truncate }", "{ 90 sin 0 cos }",
    "{ 2 10 exp }", "{ 16 sqrt }", "{ 2.7 cvi 3 cvr }", "{ 12 10 and 12 10 xor 0 not }",
    "{ 5 6 7 2 index 1 2 2 copy }", "{ true { 1 } { 2 } ifelse }", "{ 2 2.0 eq 2 2.5 ne }",
    "{ 100 log 2.718281828 ln }", "{ 0 0 atan }", "{ -1 sqrt }",
};

// Random programs from the operator table that keep to what both define:
// operand kinds are tracked as PostScript has them, neg and sub only see
// reals, logarithms and roots see positive numbers, integer operators see
// integers.
class Generator {
 public:
  // A fixed seed repeats the same programs on every run with a given standard library; the
  // distribution's algorithm may differ between libraries.
  explicit Generator(unsigned seed) : random_(seed) {}

  // Builds one program by appending operators while kinds_ mirrors the operand stack they would
  // leave. Both members are reset first, since one generator makes many programs.
  Program Make() {
    Program p;
    kinds_.clear();
    text_ = "{";
    const int inputs = Pick(0, 3);
    for (int i = 0; i < inputs; ++i) {
      // Eighths from -4 to 4 are exact in single precision and in three decimals, so no difference
      // comes from writing the inputs out.
      p.inputs.push_back(Pick(-32, 32) / 8.0);
      kinds_.push_back('r');
    }
    const int steps = Pick(1, 14);
    for (int i = 0; i < steps; ++i) Step();
    p.text = text_ + " }";
    return p;
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  void Emit(const std::string& s) { text_ += " " + s; }
  // Depth 0 is the top of the stack. The stack must hold more than depth entries, or the unsigned
  // index wraps; callers test the size first.
  char Top(std::size_t depth = 0) const { return kinds_[kinds_.size() - 1 - depth]; }
  void Pop(std::size_t n) { kinds_.resize(kinds_.size() - n); }
  // True when the top n operands exist and none is a boolean.
  bool Numbers(std::size_t n) const {
    if (kinds_.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (Top(i) == 'b') return false;
    return true;
  }
  // Pushes an integer from -20 to 20 or a real such as -1.125. The three decimals are kept even
  // for whole values, because the point is what makes 2.000 a real.
  void Literal() {
    if (Pick(0, 1)) {
      Emit(std::to_string(Pick(-20, 20)));
      kinds_.push_back('i');
    } else {
      char text[16];
      std::snprintf(text, sizeof text, "%.3f", Pick(-40, 40) / 8.0);
      Emit(text);
      kinds_.push_back('r');
    }
  }

  // Appends one operation. A case whose operands fit emits its text, updates kinds_ and returns;
  // one that does not fit breaks out to the literal at the end, so every step adds something and
  // no operator lacks operands.
  void Step() {
    // Keeps the stack shallow: a step that starts with 12 entries can add at most the 3 of a copy,
    // so 15 is the deepest it gets.
    if (kinds_.size() > 12) {
      Emit("pop");
      Pop(1);
      return;
    }
    switch (Pick(0, 19)) {
      case 0:
      case 1:
        Literal();
        return;
      case 2:
        if (Numbers(2)) {
          // The result is an integer when both operands are; one real makes it real.
          const bool ints = Top() == 'i' && Top(1) == 'i';
          Emit(Pick(0, 1) ? "add" : "mul");
          Pop(2);
          kinds_.push_back(ints ? 'i' : 'r');
          return;
        }
        break;
      case 3:
        if (Numbers(2)) {
          Emit("div");
          Pop(2);
          // Real even for two integers, as div is in PostScript.
          kinds_.push_back('r');
          return;
        }
        break;
      case 4:
        // A real on top makes the difference real on both sides, so the disagreement over 5 0 sub
        // cannot arise.
        if (Numbers(2) && Top() == 'r') {
          Emit("sub");
          Pop(2);
          kinds_.push_back('r');
          return;
        }
        break;
      case 5:
        if (Numbers(1) && Top() == 'r') {
          // The operand is real and stays real, so kinds_ needs no change.
          Emit("neg");
          return;
        }
        break;
      case 6:
        if (Numbers(1)) {
          // The prefixes keep arguments in the domain: abs before sqrt, and abs 1 add so that a
          // logarithm sees at least 1. For -3 the logarithm is taken of 4.
          static const char* const kReal[] = {"abs sqrt", "sin", "cos", "abs 1 add ln",
                                              "abs 1 add log", "cvr"};
          Emit(kReal[Pick(0, 5)]);
          Pop(1);
          kinds_.push_back('r');
          return;
        }
        break;
      case 7:
        if (Numbers(1)) {
          // These keep the operand's kind: -2.5 truncate is the real -2.0, so kinds_ stays as it
          // is.
          static const char* const kSame[] = {"abs", "floor", "ceiling", "round", "truncate"};
          Emit(kSame[Pick(0, 4)]);
          return;
        }
        break;
      case 8:
        if (Numbers(1)) {
          Emit("cvi");
          Pop(1);
          kinds_.push_back('i');
          return;
        }
        break;
      case 9:
        if (kinds_.size() >= 2 && Top() == 'i' && Top(1) == 'i') {
          // The right shift takes abs first, because a logical shift of a negative number depends
          // on the integer's width, which differs between the two.
          static const char* const kInteger[] = {"and", "or", "xor", "3 bitshift",
                                                 "abs -2 bitshift"};
          const int which = Pick(0, 4);
          Emit(kInteger[which]);
          Pop(which < 3 ? 2 : 1);  // a shift takes its count from the literal
          kinds_.push_back('i');
          return;
        }
        break;
      case 10:
        if (Numbers(2)) {
          static const char* const kCompare[] = {"eq", "ne", "lt", "gt", "le", "ge"};
          Emit(kCompare[Pick(0, 5)]);
          Pop(2);
          kinds_.push_back('b');
          return;
        }
        break;
      case 11:
        if (Numbers(2)) {
          Emit("atan");
          Pop(2);
          kinds_.push_back('r');
          return;
        }
        break;
      case 12:
        if (!kinds_.empty() && Top() == 'b') {
          // Either text turns one boolean into one boolean.
          Emit(Pick(0, 1) ? "not" : "true and");
          return;
        }
        break;
      case 13:
        if (!kinds_.empty() && Top() == 'b') {
          // Both branches push a single real, so the tracked kind holds whichever one runs.
          char then_text[16], else_text[16];
          std::snprintf(then_text, sizeof then_text, "%.3f", Pick(-40, 40) / 8.0);
          std::snprintf(else_text, sizeof else_text, "%.3f", Pick(-40, 40) / 8.0);
          Emit(std::string("{ ") + then_text + " } { " + else_text + " } ifelse");
          Pop(1);
          kinds_.push_back('r');
          return;
        }
        break;
      case 14:
        if (kinds_.size() >= 2 && Top() == 'i' && Top(1) == 'i') {
          // A divisor that is never 0.
          Emit(std::string("abs 1 add ") + (Pick(0, 1) ? "idiv" : "mod"));
          Pop(2);
          kinds_.push_back('i');
          return;
        }
        break;
      case 15:
        if (!kinds_.empty()) {
          Emit("dup");
          kinds_.push_back(Top());
          return;
        }
        break;
      case 16:
        if (kinds_.size() >= 2) {
          Emit("exch");
          std::swap(kinds_[kinds_.size() - 1], kinds_[kinds_.size() - 2]);
          return;
        }
        break;
      case 17:
        if (!kinds_.empty()) {
          // Counted before n itself is pushed, so n runs up to the bottom entry; 0 index acts like
          // dup.
          const int n = Pick(0, static_cast<int>(kinds_.size()) - 1);
          Emit(std::to_string(n) + " index");
          kinds_.push_back(Top(static_cast<std::size_t>(n)));
          return;
        }
        break;
      case 18:
        if (!kinds_.empty()) {
          const int n = Pick(1, static_cast<int>(kinds_.size()));
          const int j = Pick(-3, 3);
          Emit(std::to_string(n) + " " + std::to_string(j) + " roll");
          // Copied first, because the loop overwrites the entries it would otherwise still have to
          // read.
          std::vector<char> window(kinds_.end() - n, kinds_.end());
          // Entry i moves j places towards the top, modulo n: with n = 3 and j = 1, a b c becomes
          // c a b. Adding n and reducing again corrects C++'s negative remainders, so i = 0 with j
          // = -1 lands at 2.
          for (int i = 0; i < n; ++i)
            kinds_[kinds_.size() - n + ((i + j) % n + n) % n] = window[i];
          return;
        }
        break;
      default:
        if (!kinds_.empty()) {
          const int n = Pick(0, static_cast<int>(std::min<std::size_t>(kinds_.size(), 3)));
          Emit(std::to_string(n) + " copy");
          // A separate vector, since inserting a range of kinds_ into itself is not allowed.
          const std::vector<char> copied(kinds_.end() - n, kinds_.end());
          kinds_.insert(kinds_.end(), copied.begin(), copied.end());
          return;
        }
        break;
    }
    Literal();
  }

  std::mt19937 random_;
  // Bottom to top, one letter an operand: i for integer, r for real, b for boolean.
  std::vector<char> kinds_;
  std::string text_;
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Whether one word of ours agrees with Ghostscript's.
bool Agrees(const std::string& ours, const std::string& theirs) {
  // Equal text passes before any arithmetic, which also covers infinities, whose difference would
  // be NaN.
  if (ours == theirs) return true;
  // A word is a kind letter followed by its value, so 5 as an integer never agrees with 5 as a
  // real.
  if (ours.size() < 2 || theirs.size() < 2 || ours[0] != theirs[0]) return false;
  if (ours[0] == 'i') return false;
  if (ours[0] != 'r') return false;
  const double a = std::strtod(ours.c_str() + 1, nullptr);
  const double b = std::strtod(theirs.c_str() + 1, nullptr);
  // The floor of 1.0 makes the tolerance absolute for small values: 0.5 may be off by 1e-6, 1000
  // by 1e-3.
  return std::fabs(a - b) <= 1e-9 || std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), 1.0);
}

TEST(CalculatorGhostscript, TableAndRandomProgramsAgree) {
  if (std::system("command -v gs > /dev/null 2>&1") != 0) GTEST_SKIP() << "gs not installed";
  std::vector<Program> programs;
  for (const char* text : kTablePrograms) programs.push_back({{}, text});
  Generator generator(20261217);
  for (int i = 0; i < 400; ++i) programs.push_back(generator.Make());

  const std::string cases = testing::TempDir() + "calculator_gs_cases.txt";
  {
    // One line a program: inputs, a semicolon, the text, as in "0.125 -4.000 ;{ exch }". The block
    // closes the file, and so flushes it, before the script reads it.
    std::ofstream out(cases);
    for (const Program& p : programs) {
      for (double x : p.inputs) {
        char text[24];
        std::snprintf(text, sizeof text, "%.3f ", x);  // a real for PostScript too
        out << text;
      }
      out << ';' << p.text << '\n';
    }
  }
  // The script's path is relative, so the test has to run from the directory that holds scripts.
  FILE* pipe = popen(("scripts/calculator-gs.sh " + cases).c_str(), "r");
  ASSERT_TRUE(pipe);
  std::vector<std::string> lines;
  char buffer[4096];
  std::string line;
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    // A line longer than the buffer arrives in pieces and is joined until its newline comes.
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  ASSERT_EQ(pclose(pipe), 0);
  // Results are paired with programs by position alone, so a missing or extra line would shift
  // every later comparison.
  ASSERT_EQ(lines.size(), programs.size());

  mvk::transient_heap_scope scope;
  int errors_both = 0;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const std::string ours = colour_testing::RunCalculator(programs[i].text, programs[i].inputs);
    // Any of these three answers counts as a failure. Which error it was is not compared, only
    // that both sides failed.
    const bool we_failed = ours == "corrupt_data" || ours == "unknown" || ours == "overflow";
    if (we_failed || lines[i] == "error") {
      EXPECT_TRUE(we_failed && lines[i] == "error")
          << programs[i].text << "\n ours: " << ours << "\n gs:   " << lines[i];
      // Reached when either side fails; a failure on one side alone has already been reported
      // above.
      ++errors_both;
      continue;
    }
    const std::vector<std::string> a = Split(ours), b = Split(lines[i]);
    // Equal lengths are settled first, which keeps b[k] within range.
    bool same = a.size() == b.size();
    for (std::size_t k = 0; same && k < a.size(); ++k) same = Agrees(a[k], b[k]);
    EXPECT_TRUE(same) << programs[i].text << "\n ours: " << ours << "\n gs:   " << lines[i];
  }
  // A program that fails compares no values, so too many of them would leave little tested.
  EXPECT_LT(errors_both, 60);  // most random programs run to an end
}

TEST(CalculatorGhostscript, DeliberateDifferencesStayDifferent) {
  if (std::system("command -v gs > /dev/null 2>&1") != 0) GTEST_SKIP() << "gs not installed";
  const std::string cases = testing::TempDir() + "calculator_gs_differences.txt";
  {
    std::ofstream out(cases);
    // No inputs, so each line starts with the semicolon.
    for (const char* text : kDeliberateDifferences) out << ';' << text << '\n';
  }
  FILE* pipe = popen(("scripts/calculator-gs.sh " + cases).c_str(), "r");
  ASSERT_TRUE(pipe);
  mvk::transient_heap_scope scope;
  char buffer[4096];
  for (const char* text : kDeliberateDifferences) {
    // Reads in step with the array, one line a program.
    ASSERT_TRUE(std::fgets(buffer, sizeof buffer, pipe)) << text;
    std::string theirs(buffer);
    if (!theirs.empty() && theirs.back() == '\n') theirs.pop_back();
    // Compares the whole text without a tolerance. If a change makes one of these agree, the test
    // fails and the list above no longer describes the engine.
    EXPECT_NE(colour_testing::RunCalculator(text, {}), theirs) << text;
  }
  pclose(pipe);
}

}  // namespace
}  // namespace morvane::pdf::content
