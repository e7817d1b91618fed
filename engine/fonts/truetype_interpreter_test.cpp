#include "engine/fonts/truetype_interpreter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace morvane::fonts::parsers {
namespace interpreter_cases {

// An interpreter with small tables: a stack of 64, 8 storage slots, 8
// functions, 2 instruction definitions, a CVT of 10 entries (entry i holds
// 64·i), 4 twilight points, and a glyph of 6 points (one contour) followed
// by its 4 addressable phantom points, at 40 ppem on square pixels.
struct Machine {
  mvk::transient_heap heap{4096, 1024};
  HintingGlobals g;
  GlyphZone twilight, glyph;
  std::int32_t stack[64] = {}, storage[8] = {}, cvt[256] = {};
  HintingDefinition functions[8], idefs[2];
  std::vector<std::uint8_t> fpgm, prep;

  Machine() {
    g.stack = stack;
    g.stack_capacity = 64;
    g.storage = storage;
    g.storage_count = 8;
    g.cvt = cvt;
    g.cvt_count = 10;
    g.cvt_capacity = 256;
    for (int i = 0; i < 10; ++i) cvt[i] = 64 * i;
    g.functions = functions;
    g.function_count = 8;
    g.instructions = idefs;
    g.instruction_capacity = 2;
    g.max_twilight_points = 4;
    g.integer_ppem = 40;
    g.x_ppem = g.y_ppem = 40 << 16;
    g.x_scaler = g.y_scaler = g.cvt_scaler = FUnitScaler(40 << 16, 1000);
    twilight = GlyphZone::Make(heap, 4, 1);
    twilight.point_count = 4;
    twilight.contour_count = 1;
    twilight.contour_end[0] = 3;
    for (std::int32_t* a : {twilight.cx, twilight.cy, twilight.ox, twilight.oy, twilight.fx, twilight.fy})
      std::fill(a, a + twilight.point_capacity, 0);
    glyph = GlyphZone::Make(heap, 14, 1);
    // A square with a point in the middle of its bottom and one inside:
    // (0,0) (320,0) (640,0) (640,640) (0,640) (10,0); font units equal.
    const std::int32_t xs[] = {0, 320, 640, 640, 0, 10, 0, 640, 0, 0};
    const std::int32_t ys[] = {0, 0, 0, 640, 640, 0, 0, 0, 640, 0};
    for (int i = 0; i < 10; ++i) {
      glyph.cx[i] = glyph.ox[i] = glyph.fx[i] = xs[i];
      glyph.cy[i] = glyph.oy[i] = glyph.fy[i] = ys[i];
      glyph.on_curve[i] = i < 6;
    }
    glyph.point_count = 10;
    glyph.contour_count = 1;
    glyph.contour_end[0] = 4;
  }

  std::int32_t Run(HintingProgram kind, const std::vector<std::uint8_t>& code) {
    g.program = kind;
    g.control_program = kind != HintingProgram::kGlyph;
    g.state = g.defaults;
    if (kind == HintingProgram::kFont) {
      fpgm = code;
      g.programs[HintingDefinition::kFpgm] = fpgm.data();
      g.program_lengths[HintingDefinition::kFpgm] = static_cast<std::uint32_t>(fpgm.size());
      return TTInterpreter::Execute(g, twilight, glyph, fpgm.data(), fpgm.data() + fpgm.size());
    }
    if (kind == HintingProgram::kControlValue) {
      prep = code;
      g.programs[HintingDefinition::kPrep] = prep.data();
      g.program_lengths[HintingDefinition::kPrep] = static_cast<std::uint32_t>(prep.size());
      return TTInterpreter::Execute(g, twilight, glyph, prep.data(), prep.data() + prep.size());
    }
    return TTInterpreter::Execute(g, twilight, glyph, code.data(), code.data() + code.size());
  }
  std::vector<std::int32_t> Stack() const { return {stack, stack + g.stack_depth}; }
};

using Bytes = std::vector<std::uint8_t>;
constexpr auto kGlyph = HintingProgram::kGlyph;
constexpr auto kPrep = HintingProgram::kControlValue;
constexpr auto kFpgm = HintingProgram::kFont;

// PUSHW of one signed value.
Bytes PushWord(std::int32_t v) { return {0xB8, static_cast<std::uint8_t>(v >> 8 & 0xff), static_cast<std::uint8_t>(v & 0xff)}; }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* name;
  HintingProgram kind;
  Bytes code;
  std::vector<std::int32_t> stack;  // what is left, deepest first
  std::int32_t error = 0;
  std::function<void(Machine&)> setup = nullptr;
  std::function<void(const Machine&)> check = nullptr;
};

TEST(TTInterpreter, BytecodeCases) {
  const Case cases[] = {
      // Arithmetic: DIV is (a·64) / b, truncating; by 0 is an error.
      {"DIV", kGlyph, {0xB1, 200, 64, 0x62}, {200}},
      {"DIV by 0", kGlyph, {0xB1, 64, 0, 0x62}, {}, kHintDivideByZero},
      {"MUL", kGlyph, {0xB1, 96, 128, 0x63}, {192}},
      // Stack: SWAP needs two values; CINDEX and MINDEX count from the top.
      {"SWAP on one value", kGlyph, {0xB0, 1, 0x23}, {1}, kHintStackUnderflow},
      {"CINDEX", kGlyph, {0xB3, 7, 8, 9, 3, 0x25}, {7, 8, 9, 7}},
      {"MINDEX", kGlyph, {0xB3, 7, 8, 9, 3, 0x26}, {8, 9, 7}},
      {"MINDEX beyond", kGlyph, {0xB1, 7, 5, 0x26}, {7}, kHintStackUnderflow},
      {"ROLL", kGlyph, {0xB2, 1, 2, 3, 0x8A}, {2, 3, 1}},
      {"push past the stack", kGlyph, Bytes{0x40, 255} + Bytes(255, 1), {}, kHintStackOverflow},
      {"push data cut off", kGlyph, {0xB3, 1, 2}, {}, kHintTruncated},
      // Loops: SLOOP 0 does nothing once and resets the counter to 1.
      {"SLOOP 0", kGlyph, {0xB2, 1, 1, 0, 0x17, 0x32, 0x32}, {1}},
      {"SLOOP -1", kGlyph, PushWord(1) + PushWord(-1) + Bytes{0x17, 0x32}, {1}, kHintStackUnderflow},
      // Jumps: each taken jump spends the budget of 10,000; a target
      // before the start is an error, one past the end ends the run.
      {"jump budget", kGlyph, PushWord(-3) + Bytes{0x1C}, {}, kHintJumpBudget},
      {"jump before the start", kGlyph, PushWord(-4) + Bytes{0x1C}, {}, kHintBadJump},
      {"jump past the end", kGlyph, {0xB1, 9, 50, 0x1C, 0xB0, 1}, {9}},
      {"JROF taken", kGlyph, {0xB2, 7, 4, 0, 0x79, 0xB0, 1}, {7}},
      {"IF false ELSE", kGlyph, {0xB0, 0, 0x58, 0xB0, 1, 0x1B, 0xB0, 2, 0x59}, {2}},
      {"IF true ELSE", kGlyph, {0xB0, 5, 0x58, 0xB0, 1, 0x1B, 0xB0, 2, 0x59}, {1}},
      {"IF without EIF", kGlyph, {0xB0, 0, 0x58, 0xB0, 1}, {}, kHintMissingEif},
      // Calls: a function that calls itself fails at the hundredth nested
      // call; definitions only in fpgm and prep.
      {"call depth", kFpgm, {0xB0, 0, 0x2C, 0xB0, 0, 0x2B, 0x2D, 0xB0, 0, 0x2B}, {}, kHintCallDepth,
       nullptr, nullptr},
      {"LOOPCALL", kFpgm, {0xB0, 1, 0x2C, 0xB0, 5, 0x2D, 0xB1, 3, 1, 0x2A}, {5, 5, 5}},
      {"undefined function", kFpgm, {0xB0, 3, 0x2B}, {}, kHintUndefinedFunction},
      {"function number", kFpgm, {0xB0, 8, 0x2B}, {}, kHintBadFunction},
      {"FDEF without ENDF", kFpgm, {0xB0, 0, 0x2C, 0xB0, 1}, {}, kHintMissingEndf},
      {"FDEF in a glyph program", kGlyph, {0xB0, 0, 0x2C, 0x2D}, {}, kHintFdefInGlyph},
      {"IDEF in a glyph program", kGlyph, {0xB0, 0x93, 0x89, 0x2D}, {}, kHintIdefInGlyph},
      {"IDEF", kFpgm, {0xB0, 0x93, 0x89, 0xB0, 4, 0x2D, 0x93, 0x93}, {4, 4}},
      {"undefined opcode", kGlyph, {0x93}, {}, kHintInvalidOpcode},
      {"ENDF outside a body", kGlyph, {0x2D}, {}, kHintInvalidOpcode},
      // A nested LOOPCALL of 30,000 × 30,000 calls ends at the instruction
      // budget, not hours later.
      {"instruction budget", kFpgm,
       Bytes{0xB0, 2, 0x2C, 0x2D, 0xB0, 1, 0x2C} + PushWord(30000) + Bytes{0xB0, 2, 0x2A, 0x2D} + PushWord(30000) +
           Bytes{0xB0, 1, 0x2A},
       {}, kHintInstructionBudget},
      // CVT: RCVT reads up to entry 255, WCVTP writes only the table's.
      {"RCVT 200", kGlyph, {0xB0, 200, 0x45}, {0}},
      {"RCVT 3", kGlyph, {0xB0, 3, 0x45}, {192}},
      {"WCVTP 10", kGlyph, {0xB1, 10, 5, 0x44}, {}, kHintBadCvt},
      {"RCVT without a CVT", kGlyph, {0xB0, 0, 0x45}, {}, kHintBadCvt, [](Machine& m) { m.g.cvt_count = 0; }},
      {"WCVTF", kGlyph, {0xB1, 2, 100, 0x70, 0xB0, 2, 0x45}, {256}},
      {"storage", kGlyph, {0xB1, 7, 42, 0x42, 0xB0, 7, 0x43}, {42}},
      {"storage index", kGlyph, {0xB1, 8, 42, 0x42}, {}, kHintBadStorage},
      // GETINFO: version 37; rotated and stretched bits.
      {"GETINFO 1", kGlyph, {0xB0, 1, 0x88}, {37}},
      {"GETINFO 6", kGlyph, {0xB0, 6, 0x88}, {768}, 0, [](Machine& m) { m.g.rotated = m.g.stretched = true; }},
      // ODD/EVEN round to the grid whatever the state: 96 → 128.
      {"ODD under RTHG", kGlyph, {0x19, 0xB0, 96, 0x56}, {0}},
      {"EVEN under RTHG", kGlyph, {0x19, 0xB0, 96, 0x57}, {1}},
      {"MPS and MPPEM", kGlyph, {0x4C, 0x4B}, {72, 40}},
      {"INSTCTRL 1 3", kPrep, {0xB1, 3, 1, 0x8E}, {}, 0, nullptr,
       [](const Machine& m) { EXPECT_EQ(m.g.state.instruction_control, 3); }},
      {"INSTCTRL in a glyph program", kGlyph, {0xB1, 3, 1, 0x8E}, {}, 0, nullptr,
       [](const Machine& m) { EXPECT_EQ(m.g.state.instruction_control, 0); }},
      // Rounding: SROUND 0x5C is period 64, phase 16, threshold 64, so 100
      // goes to 144; S45ROUND 0x48 is period 45 (11591/256), phase 0,
      // threshold 23, so 100 goes to two periods, 91; negatives mirror.
      {"SROUND", kGlyph, {0xB0, 0x5C, 0x76, 0xB0, 100, 0x68}, {144}, 0, nullptr,
       [](const Machine& m) {
         EXPECT_EQ(m.g.state.period, 64);
         EXPECT_EQ(m.g.state.phase, 16);
         EXPECT_EQ(m.g.state.threshold, 64);
       }},
      // SROUND 0x78 (period 64, phase 48, threshold 32): 0 would become
      // -16; a non-negative distance rounds to the phase instead.
      {"SROUND of 0", kGlyph, {0xB0, 0x78, 0x76, 0xB0, 0, 0x68}, {48}},
      {"S45ROUND", kGlyph, {0xB0, 0x48, 0x77, 0xB0, 100, 0x68}, {91}},
      {"S45ROUND negative", kGlyph, Bytes{0xB0, 0x48, 0x77} + PushWord(-100) + Bytes{0x68}, {-91}},
      {"RTDG", kGlyph, {0x3D, 0xB0, 40, 0x68}, {32}},
      {"RUTG", kGlyph, {0x7C, 0xB0, 65, 0x68}, {128}},
      {"RDTG", kGlyph, {0x7D, 0xB0, 127, 0x68}, {64}},
      {"RTHG of 0", kGlyph, {0x19, 0xB0, 0, 0x68}, {32}},
      // DELTA: SDB 30 makes 40 ppem the 10th step; among 12 pairs in
      // ascending order only (10 << 4 | 15) applies: +8 steps of 1/8 px.
      {"DELTAP1 search", kGlyph,
       [] {
         Bytes code = {0xB0, 30, 0x5E, 0x40, 24};
         for (int k = 0; k < 12; ++k) {
           code.push_back(static_cast<std::uint8_t>(k << 4 | (k == 10 ? 15 : 8)));
           code.push_back(1);
         }
         return code + Bytes{0xB0, 12, 0x5D};
       }(),
       {}, 0, nullptr,
       [](const Machine& m) {
         EXPECT_EQ(m.glyph.cx[1], 320 + 64);
         EXPECT_EQ(m.glyph.touched[1], 1);
         EXPECT_EQ(m.glyph.cx[2], 640);
       }},
      {"DELTAC1", kGlyph, {0xB0, 30, 0x5E, 0xB3, 0xA0, 2, 0xA9, 3, 0xB0, 2, 0x73}, {}, 0, nullptr,
       [](const Machine& m) {
         EXPECT_EQ(m.cvt[2], 128 - 64);  // 0xA0: low nibble 0, -8 steps of 1/8 px
         EXPECT_EQ(m.cvt[3], 192 + 16);  // 0xA9: low nibble 9, +2 steps
       }},
      {"DELTA count short", kGlyph, {0xB1, 1, 2, 0x5D}, {}, kHintStackUnderflow},
      // Points are checked against the zone: the glyph's 6 points and 4
      // phantom points, the twilight zone's 4.
      {"last phantom point", kGlyph, {0xB0, 9, 0x2E}, {}},
      {"beyond the phantoms", kGlyph, {0xB0, 10, 0x2E}, {}, kHintBadPoint},
      {"twilight point", kGlyph, {0xB0, 0, 0x13, 0xB0, 4, 0x2E}, {}, kHintBadPoint},
      {"zone number", kGlyph, {0xB0, 2, 0x13}, {}, kHintBadZone},
      // ISECT: the diagonal from point 0 to 3 meets the top edge at point
      // 3; parallel lines give the mean of their midpoints.
      {"ISECT", kGlyph, {0xB4, 5, 0, 3, 4, 3, 0x0F}, {}, 0, nullptr,
       [](const Machine& m) {
         EXPECT_EQ(m.glyph.cx[5], 640);
         EXPECT_EQ(m.glyph.cy[5], 640);
         EXPECT_EQ(m.glyph.touched[5], 3);
       }},
      {"ISECT parallel", kGlyph, {0xB4, 5, 0, 2, 4, 3, 0x0F}, {}, 0, nullptr,
       [](const Machine& m) {
         EXPECT_EQ(m.glyph.cx[5], 320);
         EXPECT_EQ(m.glyph.cy[5], 320);
       }},
      // IUP in x after point 2 moved by one pixel: point 1 between 0 and 2
      // is interpolated, point 3 (at 2's x) shifts with 2, point 4 with 0.
      {"IUP", kGlyph, {0xB1, 2, 64, 0x38, 0xB0, 0, 0x2E, 0x31}, {}, 0, nullptr,
       [](const Machine& m) {
         EXPECT_EQ(m.glyph.cx[1], 352);
         EXPECT_EQ(m.glyph.cx[2], 704);
         EXPECT_EQ(m.glyph.cx[3], 704);
         EXPECT_EQ(m.glyph.cx[4], 0);
       }},
      {"IUP in prep", kPrep, {0x31}, {}, kHintWrongProgram},
      {"IUP in prep on the twilight zone", kPrep, {0xB0, 0, 0x15, 0x31}, {}},
      // MIAP with rounding: a CVT value within the cut-in (68) of the
      // point's position is taken, one beyond it is not.
      {"MIAP within the cut-in", kGlyph, {0xB1, 5, 1, 0x3F}, {}, 0, nullptr,
       [](const Machine& m) { EXPECT_EQ(m.glyph.cx[5], 64); }},
      {"MIAP beyond the cut-in", kGlyph, {0xB1, 5, 3, 0x3F}, {}, 0, nullptr,
       [](const Machine& m) { EXPECT_EQ(m.glyph.cx[5], 0); }},
      // MIRP with rounding from point 0 to point 1 (320 apart): CVT 384 is
      // within the cut-in and taken, 448 is not and the original distance
      // stays.
      {"MIRP within the cut-in", kGlyph, {0xB0, 0, 0x10, 0xB1, 1, 6, 0xE4}, {}, 0, nullptr,
       [](const Machine& m) { EXPECT_EQ(m.glyph.cx[1], 384); }},
      {"MIRP beyond the cut-in", kGlyph, {0xB0, 0, 0x10, 0xB1, 1, 7, 0xE4}, {}, 0, nullptr,
       [](const Machine& m) { EXPECT_EQ(m.glyph.cx[1], 320); }},
      {"MDRP minimum distance", kGlyph, {0xB0, 0, 0x10, 0xB0, 5, 0xCC}, {}, 0, nullptr,
       [](const Machine& m) { EXPECT_EQ(m.glyph.cx[5], 64); }},
      {"MD of originals, twilight and glyph", kGlyph,
       {0xB0, 0, 0x14, 0xB1, 1, 1, 0x4A}, {-320}, 0, [](Machine& m) { m.twilight.ox[1] = 640; }},
      // 0x49 measures the grid-fitted outline, 0x4A the original: point 1
      // (320 from point 0) moved a pixel right; originally 320 font units
      // at 2.56 (26.6) a unit.
      {"MD 0x49 of current positions", kGlyph, {0xB1, 1, 64, 0x38, 0xB1, 0, 1, 0x49}, {-384}},
      {"MD 0x4A of original positions", kGlyph, {0xB1, 1, 64, 0x38, 0xB1, 0, 1, 0x4A}, {-819}},
      // A dot product of projection (x) and freedom vector below 1/16
      // counts as 1: MSIRP moving point 1 from 320 to 64 along a freedom
      // vector of (0.05, 0.999) moves it by -256 · (0.05, 0.999).
      {"small dot product", kGlyph,
       PushWord(0x4000) + PushWord(0) + Bytes{0x0A} + PushWord(819) + PushWord(16363) +
           Bytes{0x0B, 0xB0, 0, 0x10, 0xB1, 1, 64, 0x3A},
       {}, 0, nullptr,
       [](const Machine& m) {
         EXPECT_EQ(m.glyph.cx[1], 320 - 13);
         EXPECT_EQ(m.glyph.cy[1], -256);
       }},
      // Non-square pixels: y at half the x ppem. Reads along y are scaled
      // by the ratio 0.5, MPPEM too.
      {"non-square RCVT and MPPEM", kGlyph, {0x00, 0xB0, 4, 0x45, 0x4B}, {128, 20}, 0,
       [](Machine& m) {
         m.g.square_pixels = false;
         m.g.y_ratio = 0x8000;
       }},
      {"0x28 outside a glyph program", kPrep, {0x28}, {}, kHintNotInGlyph},
      {"0x28: the advance width", kGlyph, {0x28}, {640}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    if (c.setup) c.setup(m);
    EXPECT_EQ(m.Run(c.kind, c.code), c.error);
    if (c.error == 0 || !c.stack.empty()) {
      EXPECT_EQ(m.Stack(), c.stack);
    }
    if (c.check) c.check(m);
  }
}

TEST(TTInterpreter, ProgramsAndTheirState) {
  Machine m;
  // fpgm defines function 0 (push 3); prep calls it, sets a cut-in and
  // scales the CVT (10 units at 40 ppem / 1000 = 25.6 → 26).
  const Bytes fpgm = {0xB0, 0, 0x2C, 0xB0, 3, 0x2D};
  m.fpgm = fpgm;
  m.g.programs[HintingDefinition::kFpgm] = m.fpgm.data();
  m.g.program_lengths[HintingDefinition::kFpgm] = static_cast<std::uint32_t>(m.fpgm.size());
  ASSERT_EQ(TTInterpreter::RunFontProgram(m.g, m.twilight, m.glyph), 0);
  m.prep = {0xB0, 0, 0x2B, 0x1D};
  m.g.programs[HintingDefinition::kPrep] = m.prep.data();
  m.g.program_lengths[HintingDefinition::kPrep] = static_cast<std::uint32_t>(m.prep.size());
  for (int i = 0; i < 10; ++i) m.cvt[i] = 10;
  m.twilight.cx[2] = 99;
  ASSERT_EQ(TTInterpreter::RunControlProgram(m.g, m.twilight, m.glyph), 0);
  EXPECT_EQ(m.cvt[0], 26);
  EXPECT_EQ(m.twilight.cx[2], 0);  // cleared before prep
  EXPECT_EQ(m.g.defaults.control_value_cut_in, 3);  // prep's state became the defaults
  // A glyph program starts from the defaults; bit 0 of instruction control
  // switches glyph programs off.
  const Bytes divide = {0xB1, 1, 0, 0x62};
  EXPECT_EQ(TTInterpreter::RunGlyphProgram(m.g, divide.data(), 4, m.twilight, m.glyph), kHintDivideByZero);
  m.g.defaults.instruction_control = 1;
  EXPECT_EQ(TTInterpreter::RunGlyphProgram(m.g, divide.data(), 4, m.twilight, m.glyph), 0);
  // With bit 1 set by prep the defaults stay as installed.
  m.prep = {0xB1, 2, 2, 0x8E, 0xB0, 9, 0x1D};
  m.g.program_lengths[HintingDefinition::kPrep] = static_cast<std::uint32_t>(m.prep.size());
  m.g.programs[HintingDefinition::kPrep] = m.prep.data();
  ASSERT_EQ(TTInterpreter::RunControlProgram(m.g, m.twilight, m.glyph), 0);
  EXPECT_EQ(m.g.defaults.control_value_cut_in, 68);
  // Below 2 ppem only fpgm runs.
  m.g.integer_ppem = 1;
  EXPECT_EQ(TTInterpreter::RunGlyphProgram(m.g, divide.data(), 4, m.twilight, m.glyph), 0);
}

}  // namespace interpreter_cases
}  // namespace morvane::fonts::parsers
