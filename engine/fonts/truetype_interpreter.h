// The TrueType bytecode interpreter: runs a font's `fpgm` once, its `prep`
// at every outline request and each glyph's instructions while the glyph
// loads (truetype_glyphs.cpp). Every opcode of the instruction set has the
// meaning the TrueType instruction set gives it; what the interpreter
// settles its own way (defaults, rounding arithmetic, limits, non-square
// pixels, which coordinates count as original, error codes) is written
// beside the code that does it.
//
// Font bytecode is hostile input: every stack access, point, contour,
// storage, CVT and function number is checked, jumps and calls spend
// budgets, and every run (with the calls and loops it makes) executes at
// most kInstructionBudget instructions, so a glyph whose program misbehaves
// ends in an error code (the glyph is then loaded unhinted), never in a
// read outside the tables or a run without end.
#pragma once

#include <cstdint>

#include "engine/fonts/truetype.h"
#include "engine/fonts/truetype_glyphs.h"
#include "engine/foundation/base/transient_heap.h"

namespace morvane::fonts::parsers {

// Error codes of a failing run (0 is success).
enum HintingError : std::int32_t {
  kHintInvalidOpcode = 4353,    // ENDF or 0x7B executed; an undefined opcode
  kHintDivideByZero = 4355,
  kHintMissingEndf = 4356,      // FDEF or IDEF without ENDF before the end
  kHintMissingEif = 4357,       // IF/ELSE skipping reached the end
  kHintCallDepth = 4358,
  kHintJumpBudget = 4359,
  kHintFdefInGlyph = 4360,
  kHintIdefInGlyph = 4361,
  kHintBadJump = 4363,          // a target before the start
  kHintNotInGlyph = 4365,       // opcode 0x28 outside a glyph program
  kHintStackUnderflow = 4368,   // also bad loop, CINDEX/MINDEX and DELTA counts
  kHintStackOverflow = 4369,
  kHintBadPoint = 4370,
  kHintBadFunction = 4372,
  kHintUndefinedFunction = 4373,
  kHintBadZone = 4374,
  kHintBadIdefOpcode = 4375,
  kHintTooManyIdefs = 4376,
  kHintBadStorage = 4377,
  kHintBadContour = 4378,
  kHintBadCvt = 4379,
  kHintWrongProgram = 4380,     // IUP, SHC, SHZ on the glyph zone outside a glyph program
  kHintTruncated = 4381,        // inline push data cut off by the end of the program
  kHintInstructionBudget = 4382,
};

// Instructions one run may execute, counted across its calls and loops.
inline constexpr std::int64_t kInstructionBudget = 1'000'000;
inline constexpr std::int32_t kJumpBudget = 10'000;
inline constexpr std::int32_t kCallBudget = 100;

enum class HintRound : std::uint8_t {
  kToHalfGrid,
  kToGrid,
  kToDoubleGrid,
  kDownToGrid,
  kUpToGrid,
  kOff,
  kSuper,
  kSuper45,
};

// The graphics state a program leaves for the next (defaults installed
// when `prep` starts).
struct HintingGraphicsState {
  std::int32_t control_value_cut_in = 68;  // 17/16 pixel
  std::int32_t single_width_cut_in = 0;
  std::int32_t single_width = 0;  // scaled (26.6)
  std::int32_t instruction_control = 0;
  std::int32_t minimum_distance = 64;
  HintRound round_state = HintRound::kToGrid;
  // Super rounding (26.6), the S45ROUND period in 1/256 of a 26.6 unit.
  std::int32_t period = 64, phase = 0, threshold = 32, mask = -64, period_45 = 0;
  std::int32_t scan_control = 0;  // control in the low 16 bits, type in the high
  std::int32_t delta_base = 9;
  std::int32_t delta_shift = 3;
  std::int32_t angle_weight = 128;
  std::int16_t single_width_font_units = 0;
  bool auto_flip = true;
};

// A function or instruction definition: the body's byte range in the copy
// of the program that defined it.
struct HintingDefinition {
  enum Program : std::uint8_t { kPrep = 0, kFpgm = 1, kUndefined = 2 };
  std::int32_t offset = 0;
  std::uint16_t length = 0;
  Program program = kUndefined;
  std::uint8_t opcode = 0;  // instruction definitions only
};

enum class HintingProgram : std::uint8_t { kControlValue = 0, kFont = 1, kGlyph = 2 };

// What the interpreter keeps for the life of a TrueType program (tables on
// the font's heap) and the values of the current size.
struct HintingGlobals {
  std::int32_t* stack = nullptr;
  std::int32_t stack_capacity = 0;
  std::int32_t stack_depth = 0;  // what the last run left (for tests)
  std::int32_t* storage = nullptr;
  std::int32_t storage_count = 0;
  std::int32_t* cvt = nullptr;
  std::int32_t cvt_count = 0;     // entries of the `cvt ` table
  std::int32_t cvt_capacity = 0;  // max(count, 256): RCVT reads up to here
  const std::int16_t* cvt_font_units = nullptr;  // the table as in the file
  HintingDefinition* functions = nullptr;
  std::int32_t function_count = 0;
  HintingDefinition* instructions = nullptr;
  std::int32_t instruction_capacity = 0;
  std::int32_t instruction_count = 0;
  // Copies of `prep` (index 0) and `fpgm` (index 1).
  const std::uint8_t* programs[2] = {nullptr, nullptr};
  std::uint32_t program_lengths[2] = {0, 0};
  std::int32_t max_twilight_points = 0;

  // The size.
  std::int32_t integer_ppem = 0;
  std::int32_t point_size = 72;
  std::int32_t x_ppem = 0, y_ppem = 0;                // 16.16, as used for scaling
  std::int32_t x_ratio = 0x10000, y_ratio = 0x10000;  // 16.16
  bool square_pixels = true;
  bool rotated = false, stretched = false;
  FUnitScaler x_scaler, y_scaler, cvt_scaler;

  HintingGraphicsState defaults, state;
  HintingProgram program = HintingProgram::kGlyph;
  bool control_program = false;
  // Set by the glyph loader for each glyph program.
  bool composite = false;
  bool use_scaled_originals = false;
};

// The zones of a run: the twilight zone and the points of the element being
// hinted (its own points followed by its four addressable phantom points;
// point_count bounds the point numbers a program may use).
class TTInterpreter {
 public:
  // Runs `fpgm` (0 when absent) with the default graphics state; resets the
  // instruction definitions and makes every function undefined first.
  static std::int32_t RunFontProgram(HintingGlobals& g, GlyphZone& twilight, GlyphZone& glyph);
  // Installs the graphics-state defaults, scales the CVT, clears the
  // twilight zone and runs `prep` (0 when absent); its final graphics state
  // becomes the defaults unless instruction-control bit 1 is set.
  static std::int32_t RunControlProgram(HintingGlobals& g, GlyphZone& twilight, GlyphZone& glyph);
  // Runs a glyph's instructions from a fresh copy of the defaults (nothing
  // when instruction-control bit 0 of the defaults is set).
  static std::int32_t RunGlyphProgram(HintingGlobals& g, const std::uint8_t* code,
                                      std::uint32_t length, GlyphZone& twilight, GlyphZone& glyph);
  // One run over [start, end) in the globals' current program kind.
  static std::int32_t Execute(HintingGlobals& g, GlyphZone& twilight, GlyphZone& glyph,
                              const std::uint8_t* start, const std::uint8_t* end);
};

// What a TrueType program keeps between outline requests: the font heap
// with the interpreter's tables (made at the first request), the twilight
// zone, and the last size seen.
// What `prep` found and left at one size. Its run depends only on the size,
// the storage and the definitions it starts from (the CVT is reloaded and
// the twilight zone and graphics state reset before it), so a request at
// the same size that starts from the same storage and definitions takes
// its result from here instead of running it again.
struct PrepSnapshot {
  bool valid = false;
  std::int32_t result = 0;
  std::int32_t matrix[4] = {0, 0, 0, 0};  // the hinting matrix of the size
  std::int32_t* storage_before = nullptr;
  std::int32_t* storage_after = nullptr;
  HintingDefinition* functions_before = nullptr;
  HintingDefinition* functions_after = nullptr;
  HintingDefinition* instructions_before = nullptr;
  HintingDefinition* instructions_after = nullptr;
  std::int32_t instruction_count_before = 0, instruction_count_after = 0;
  std::int32_t* cvt_after = nullptr;
  GlyphZone twilight_after;
  HintingGraphicsState defaults_after, state_after;
};

struct TrueType::OutlineState {
  mvk::transient_heap heap{4096, 1024};
  HintingGlobals globals;
  GlyphZone twilight;
  PrepSnapshot prep;
  bool fpgm_run = false;
  // The last normalised matrix (16.16) and the hinting matrix derived from
  // it: x' = a x + c y, y' = b x + d y.
  std::int32_t last_matrix[4] = {0, 0, 0, 0};
  std::int32_t hinting_matrix[4] = {0, 0, 0, 0};
  bool simple_orientation = false;
};

}  // namespace morvane::fonts::parsers
