// TextDLConsumer: the common base of every consumer that wants a page's
// text rather than its pixels (structure inference, text information, the
// structure enumerator, marked-content extraction, hit tests, the command
// line's text output). A page display list is played into it; it turns the
// two text-showing entries (Tj, and TJ with its kerning numbers) into a
// fixed sequence of callbacks, run, string, glyph, character, and keeps for
// every character its exact ContentPoint so that a derived consumer knows
// where in the content each character lies. Each character's Unicode value
// is normalised on the way (ligatures expanded, soft hyphens dropped; case,
// diacritic, quote and half-width katakana folding as the set-up asks).
// Paths and images are ignored here.
//
// Damage is lenient, as everywhere content is played: a text entry that
// cannot be read (no font, a TJ element of the wrong kind, a glyph whose
// Unicode expands absurdly) loses only itself; the first such failure is
// kept (first_failure()). StopEnumerateContentException from a callback
// ends the play; EnumerateDisplayList absorbs it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/content/content_point.h"
#include "engine/content/gstate.h"
#include "engine/content/gstate_consumer.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/textextract/character_tables.h"

namespace morvane::pdf::text {
class CharCodeMap;
class GlyphInfo;
}  // namespace morvane::pdf::text

namespace morvane::pdf::render {
class TextContext;
struct DisplacementOverlayNode;
}  // namespace morvane::pdf::render

namespace morvane::pdf::authoring {
struct AuthoringContext;
}

namespace morvane::pdf::textextract {

// The normalisation flags, one byte each of the set-up's word.
inline constexpr std::uint32_t kFoldCase = 0x00000001;
// Each character as its NFKC form (presentation forms as the letters they
// show), before the other foldings.
inline constexpr std::uint32_t kFoldCompatibility = 0x00000002;
inline constexpr std::uint32_t kNormalizeQuotes = 0x00000100;
inline constexpr std::uint32_t kWidenKatakana = 0x00010000;
inline constexpr std::uint32_t kFoldLatin = 0x01000000;

// What a text consumer is built over: the document's caches, the
// normalisation flags and a context producing plain graphics states whose
// base matrix is the identity.
struct TextConsumerSetup {
  explicit TextConsumerSetup(document::DocumentCaches* caches, std::uint32_t flags = 0);

  document::DocumentCaches* caches;
  std::uint32_t flags;
  render::GStateConsumerContextImpl<render::GState> context;
};

// A set-up with every flag off, on the calling thread's transient heap (its
// destructor registered there).
TextConsumerSetup* CreateTextConsumerSetup(document::DocumentCaches* caches);

// The most characters one code point normalises to: its NFKC form, each
// character of it case-folded to three.
inline constexpr std::size_t kMaxNormalizedCharacters = 3 * kMaxCompatibilityLength;

// Appends the characters one code point normalises to under the flags
// (nothing for a soft hyphen), at most kMaxNormalizedCharacters; answers
// how many.
int NormalizeCharacter(std::uint32_t c, std::uint32_t flags, std::uint32_t* out);

// Room for the characters of one glyph: 255, and one code point's
// normal form past them before the glyph is refused.
inline constexpr std::size_t kMaxGlyphCharacters = 255 + kMaxNormalizedCharacters;

// The characters one glyph's code stands for, normalised under the flags,
// into characters (kMaxGlyphCharacters); cursor moves past the code (as
// the font's glyph info delimits it, when given). A glyph that expands
// absurdly is std::overflow_error.
std::uint64_t DecodeGlyph(const text::GlyphInfo* info, const text::CharCodeMap& map,
                          const std::uint8_t*& cursor, const std::uint8_t* end,
                          std::uint32_t flags, std::uint32_t* characters);

class TextDLConsumer : public render::GStateConsumer {
 public:
  // record: the page's first content record; page: its PageID, whose page
  // dictionary gives the crop box. pending: range records whose glyphs are
  // drawn displaced (applied to runs whose map is trusted), or none.
  TextDLConsumer(TextConsumerSetup& setup, const content::ContentRecord* record,
                 document::PageID page,
                 const render::DisplacementOverlayNode* pending_begin = nullptr,
                 const render::DisplacementOverlayNode* pending_end = nullptr);

  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache& entry) override;
  void ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                     content::TextExtentCache& entry) override;
  void BeginEntry() override;

  // The position of the character being delivered, and of the last one
  // delivered.
  const ContentPoint& current_position() const { return position_; }
  const ContentPoint& previous_position() const { return previous_; }
  // The run being delivered; null between runs.
  render::TextContext* current_run() const { return run_; }
  // The page's visible box {x, y, width, height} in default user space.
  const Rectangle& crop_box() const { return crop_box_; }
  const TextConsumerSetup& setup() const { return setup_; }
  // Where visible runs are captured for the paragraph editor; none unless
  // a consumer gives one.
  virtual authoring::AuthoringContext* GetAuthoringContext() { return nullptr; }

 protected:
  // unicode: the flag of the font's character map; visible: the run's
  // bounds meet the crop box. False: the run's strings are not delivered.
  virtual bool BeginTextRun(bool unicode, bool visible) = 0;
  virtual void EndTextRun() = 0;
  // The string's bytes [begin, end); last: no string element follows in
  // the entry. False: its glyphs are not delivered.
  virtual bool BeginString(const std::uint8_t* begin, const std::uint8_t* end,
                           render::TextContext& run, const text::CharCodeMap& map, bool last,
                           bool invisible) = 0;
  // stopped: a StopEnumerateContentException is passing.
  virtual void EndString(bool stopped) = 0;
  // last: the last glyph of the last string. False: no characters for it.
  virtual bool BeginGlyph(bool last) = 0;
  virtual void EndGlyph() = 0;
  // last: the last character of the last glyph of the last string.
  virtual void AddCharacter(std::uint32_t c, bool last) = 0;

  // The device-space unit vector of the run's writing direction: text
  // space's x axis, or its negative y axis for vertical writing, through
  // the glyph matrix and the CTM ({1, 0} when degenerate).
  static Point WritingDirection(const render::TextContext& run);

  // A restarted enumeration sets the string index ahead to skip the
  // strings before it.
  ContentPoint& mutable_position() { return position_; }

 private:
  template <class AddGlyphs>
  // A Tj's bytes, or a TJ's elements.
  void ShowRun(AddGlyphs&& add, const std::uint8_t* bytes, std::uint64_t length,
               const content::ParserOperand* elements, std::uint64_t count);
  void DeliverString(const std::uint8_t* begin, const std::uint8_t* end, std::uint64_t glyphs,
                     bool last, bool invisible, const text::CharCodeMap& map);
  void DeliverGlyph(const std::uint8_t*& cursor, const std::uint8_t* end, bool last,
                    const text::CharCodeMap& map);

  TextConsumerSetup& setup_;
  const render::DisplacementOverlayNode* pending_begin_;
  const render::DisplacementOverlayNode* pending_end_;
  render::TextContext* run_ = nullptr;
  Rectangle crop_box_;
  ContentPoint position_;
  ContentPoint previous_;
};

}  // namespace morvane::pdf::textextract
