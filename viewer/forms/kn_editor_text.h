// What the on-screen text editors share about their text: the platform
// face standing in for a field's font, lengths in characters (UTF-8 code
// points), which scripts and maximum lengths count, and an edit offered to
// the field's keystroke script.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/text_field.h"
#include "viewer/forms/kn_text_view.h"

// The platform face closest to a font name, at its size (12 without one).
platform::ui::Font editorPlatformFont(const KNEditorFont& font);
std::size_t editorCodePoints(const std::string& text);
// The text's characters, one UTF-8 sequence each.
std::vector<std::string> editorCharacters(const std::string& text);

class KNTextBasedField;

// The edit replacing bytes [location, location + length) of current by
// replacement, through the field's keystroke script: none when refused,
// else what is to be put in (the script's change or the replacement).
std::optional<std::string> editorKeystroke(KNTextBasedField& field, const std::string& current, std::size_t location,
                                           std::size_t length, const std::string& replacement);
// Whether the organisation's configuration lets text be copied, cut and
// pasted (on unless it says otherwise).
bool editorClipboardAllowed();
// The clipboard rules on a toolkit text view of an editor: that switch for
// copy, cut and paste (a password's text is never copied or cut anyway).
void applyEditorClipboardRules(platform::ui::TextField& view);
// The field's date pattern; none without a field or a date format.
std::optional<std::string> editorDateFormat(KNTextBasedField* field);
