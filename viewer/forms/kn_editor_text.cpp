/*
 * Translates between what an editor view holds and what a form field and its script expect: font
 * names become platform faces, and byte offsets become code point offsets. Nothing is kept between
 * calls. Characters are told apart by their lead bytes alone, so text is taken to be valid UTF-8.
 */
#include "viewer/forms/kn_editor_text.h"

#include <memory>

#include "pods/emm/emm_application.h"
#include "viewer/forms/kn_text_based_field.h"

platform::ui::Font editorPlatformFont(const KNEditorFont& font) {
  const std::string& n = font.name;
  const auto has = [&n](const char* part) { return n.find(part) != std::string::npos; };
  // Matching is case-sensitive and the first hit wins, mono before serif, sans for the rest:
  // "Courier-BoldOblique" at size 0 gives a mono face of size 12, bold and italic.
  const platform::ui::Font::Family family = has("Courier") || has("Mono")   ? platform::ui::Font::Family::kMono
                                            : has("Times") || has("Serif") ? platform::ui::Font::Family::kSerif
                                                                            : platform::ui::Font::Family::kSans;
  return platform::ui::Font(font.size > 0 ? font.size : 12, family,
                            has("Bold") ? platform::ui::Font::Weight::kBold : platform::ui::Font::Weight::kRegular,
                            has("Italic") || has("Oblique"));
}

std::size_t editorCodePoints(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::vector<std::string> editorCharacters(const std::string& text) {
  std::vector<std::string> out;
  for (const char c : text) {
    // A continuation byte joins the entry before it; the empty check gives a stray one at the very
    // start its own entry, as back() needs one.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 || out.empty()) out.emplace_back();
    out.back() += c;
  }
  return out;
}

bool editorClipboardAllowed() {
  const std::shared_ptr<pods::EMMFeature> feature = pods::EMMApplication::shared().feature();
  return !feature || feature->copyPasteIsEnabledWithDefaultValue(true);
}

void applyEditorClipboardRules(platform::ui::TextField& view) {
  const bool allowed = editorClipboardAllowed();
  view.copy_allowed = allowed;
  view.paste_allowed = allowed;
}

std::optional<std::string> editorKeystroke(KNTextBasedField& field, const std::string& current, std::size_t location,
                                           std::size_t length, const std::string& replacement) {
  // In "é1" (three bytes) replacing the "1" means location 2 and length 1, which gives start 1 and
  // end 2. A location beyond the text makes substr throw.
  const std::size_t start = editorCodePoints(current.substr(0, location));
  const std::size_t end = start + editorCodePoints(current.substr(location, length));
  nq::String out;
  if (!field.onTextWillChange(nq::String(current.data(), current.size()),
                              nq::String(replacement.data(), replacement.size()), static_cast<int>(start),
                              static_cast<int>(end), out))
    return std::nullopt;
  // An accepted edit may put in nothing: that is an empty string, kept apart from the refusal's
  // nullopt.
  return out.isNull() ? std::string() : std::string(out.view());
}

std::optional<std::string> editorDateFormat(KNTextBasedField* field) {
  if (!field) return std::nullopt;
  const uft::String pattern = field->getDateFormatString();
  if (pattern.isNull()) return std::nullopt;
  return std::string(pattern.view());
}
