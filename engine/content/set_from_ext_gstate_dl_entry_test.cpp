// ExtGState entries: every key read once into the entry, with its flag,
// and the values refused.
#include "engine/content/set_from_ext_gstate_dl_entry.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::content {
namespace {

using ExtGStateEntry = SetFromExtGStateDLEntry;

// The flags set and their values, in key order.
std::string DescribeExtGState(const std::string& dictionary) {
  // Object 1 is the dictionary under test; object 5 gives the Font rows something to refer to.
  store::testing::SyntaxStore store({{1, dictionary}, {5, "<< /Type /Font >>"}});
  // Declared outside the try block so that it outlives the entry, whose name and dash lengths live
  // in it.
  mvk::transient_heap heap(1024, 256);
  try {
    // Construction does all the decoding, so a refused value throws here, before anything is
    // printed.
    const ExtGStateEntry entry(heap, "G", store.Dict(1));
    std::ostringstream out;
    // Printing depends on the flag, not the value, which separates a key that set a default from
    // an absent key: /BM /Compatible gives "BM 0 " while an empty dictionary gives "". The
    // trailing space is part of the expected text.
    if (entry.has(ExtGStateEntry::kLineWidth)) out << "LW " << entry.line_width << " ";
    if (entry.has(ExtGStateEntry::kLineCap)) out << "LC " << entry.line_cap << " ";
    if (entry.has(ExtGStateEntry::kLineJoin)) out << "LJ " << entry.line_join << " ";
    if (entry.has(ExtGStateEntry::kMiterLimit)) out << "ML " << entry.miter_limit << " ";
    if (entry.has(ExtGStateEntry::kDash)) {
      out << "D [";
      // A space goes before every length but the first, so lengths 3 and 1 with phase 2 print as
      // "D [3 1] 2 ", and an empty array as "D [] 0 ".
      for (std::uint64_t i = 0; i < entry.dash_count; ++i)
        out << (i ? " " : "") << entry.dash_lengths[i];
      out << "] " << entry.dash_phase << " ";
    }
    if (entry.has(ExtGStateEntry::kAlphaIsShape)) out << "AIS " << entry.alpha_is_shape << " ";
    if (entry.has(ExtGStateEntry::kFillAlpha)) out << "ca " << entry.fill_alpha << " ";
    if (entry.has(ExtGStateEntry::kStrokeAlpha)) out << "CA " << entry.stroke_alpha << " ";
    // Shows the object number of the stored reference and the size, so [5 0 R 12] prints "Font 5
    // 12 ".
    if (entry.has(ExtGStateEntry::kFont))
      out << "Font " << entry.font_reference.number << " " << entry.font_size << " ";
    if (entry.has(ExtGStateEntry::kTextKnockout)) out << "TK " << entry.text_knockout << " ";
    if (entry.has(ExtGStateEntry::kBlendMode)) out << "BM " << entry.blend_mode << " ";
    // OP is printed before op although the constructor reads op first; the row with op false and
    // OP true therefore expects "OP 1 op 0 ".
    if (entry.has(ExtGStateEntry::kStrokeOverprint)) out << "OP " << entry.stroke_overprint << " ";
    if (entry.has(ExtGStateEntry::kFillOverprint)) out << "op " << entry.fill_overprint << " ";
    if (entry.has(ExtGStateEntry::kRenderingIntent)) out << "RI " << entry.rendering_intent << " ";
    if (entry.has(ExtGStateEntry::kSoftMask)) out << "SMask ";
    // Derived from the alphas and blend mode rather than from a flag of its own, and written last
    // without a trailing space.
    if (entry.uses_transparency()) out << "transparent";
    return out.str();
  } catch (const mvk::corrupt_data&) {
    // Turns a refusal into text so that one table can hold both outcomes. Other exceptions are not
    // caught here and fail the test.
    return "corrupt";
  }
}

// Rows pair a dictionary with its full description, so a flag raised by mistake fails a row just
// as a wrong value does. The number rows also fix a difference in strictness: LW accepts the
// integer 2, but LC refuses the real 1.0.
TEST(SetFromExtGStateDLEntry, EveryKey) {
  const struct {
    const char* dictionary;
    const char* expected;
  } cases[] = {
      {"<< /Type /ExtGState >>", ""},
      {"<< /LW 2 /LC 1 /LJ 2 /ML 4.5 >>", "LW 2 LC 1 LJ 2 ML 4.5 "},
      {"<< /LC 1.0 >>", "corrupt"},
      {"<< /LW /Thick >>", "corrupt"},
      {"<< /D [[3 1] 2] >>", "D [3 1] 2 "},
      {"<< /D [[] 0] >>", "D [] 0 "},
      {"<< /D [[0 0] 0] >>", "corrupt"},
      {"<< /D [[3 -1] 0] >>", "corrupt"},
      {"<< /D [[3 1]] >>", "corrupt"},
      {"<< /D 3 >>", "corrupt"},
      {"<< /RI /RelativeColorimetric >>", "RI 1 "},
      {"<< /RI /Whatever >>", "RI 1 "},
      {"<< /RI /Perceptual >>", "RI 0 "},
      {"<< /RI /AbsoluteColorimetric >>", "RI 3 "},
      {"<< /RI (Saturation) >>", "corrupt"},
      // OP alone sets both overprints; op alone only the fill.
      {"<< /OP true >>", "OP 1 op 1 "},
      {"<< /op true >>", "op 1 "},
      {"<< /op false /OP true >>", "OP 1 op 0 "},
      {"<< /OP 1 >>", "corrupt"},
      {"<< /BM [/Foo /Multiply /Screen] >>", "BM 1 transparent"},
      {"<< /BM /Compatible >>", "BM 0 "},
      {"<< /BM [/Foo /Bar] >>", "BM 0 "},
      {"<< /BM [] >>", "BM 0 "},
      {"<< /BM 3 >>", "corrupt"},
      {"<< /BM [3 /Multiply] >>", "corrupt"},
      {"<< /AIS true /TK false >>", "AIS 1 TK 0 "},
      {"<< /ca 0.5 /CA 1 >>", "ca 0.5 CA 1 transparent"},
      {"<< /ca 1 >>", "ca 1 "},
      // Alphas outside [0, 1] are clamped.
      {"<< /ca 7 /CA -2 >>", "ca 1 CA 0 transparent"},
      {"<< /ca /Half >>", "corrupt"},
      {"<< /Font [5 0 R 12] >>", "Font 5 12 "},
      {"<< /Font [<< /Type /Font >> 12] >>", "corrupt"},
      {"<< /Font [5 0 R] >>", "corrupt"},
      {"<< /Font [5 0 R /Big] >>", "corrupt"},
      // A soft mask is only noted, and is no transparency of its own.
      {"<< /SMask /None >>", "SMask "},
      {"<< /SMask << /S /Alpha >> >>", "SMask "},
      {"<< /SMask null /LW null >>", ""},
  };
  // Each row gets a new store, heap and entry, so no flag carries over. EXPECT_EQ lets later rows
  // run after a mismatch, and the dictionary text identifies the row that failed.
  for (const auto& c : cases) EXPECT_EQ(DescribeExtGState(c.dictionary), c.expected) << c.dictionary;
}

// Checks both ends of the name table and one place between, which would expose a name inserted or
// dropped before them. Compatible is -1 here although an entry stores it as 0, since the fallback
// to Normal belongs to the constructor's reading of BM.
TEST(SetFromExtGStateDLEntry, BlendModeNames) {
  EXPECT_EQ(BlendModeNumber("Normal"), 0);
  EXPECT_EQ(BlendModeNumber("ColorDodge"), 6);
  EXPECT_EQ(BlendModeNumber("Luminosity"), 15);
  EXPECT_EQ(BlendModeNumber("Compatible"), -1);
}

}  // namespace
}  // namespace morvane::pdf::content
