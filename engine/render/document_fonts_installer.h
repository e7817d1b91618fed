// The document font cache (engine/fonts) answers the content layer's font
// interface (engine/content/document_fonts.h): the graphics state's Tf and
// ExtGState fonts come from it. The content layer sits above the fonts and
// cannot name the cache, so the renderer's library, which links both,
// plugs it in once per process at engine start.
#pragma once

namespace morvane::pdf::render {

// Installs the document font cache as the content layer's fonts, and the
// player of Type 3 glyph procedures into the font layer; once per process
// (later calls do nothing).
void InstallDocumentFonts();

}  // namespace morvane::pdf::render
