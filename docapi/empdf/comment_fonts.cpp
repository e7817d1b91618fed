// The font dictionaries of comment text: Helvetica as a Type 1 font in
// PDFDocEncoding, shared through the form's default resources; the CJK
// fallback fonts and the Helvetica CID font as Type 0 fonts over a
// non-embedded CIDFontType0 descendant that names its collection, metrics
// and widths so that a reader can substitute a face.
#include <boost/thread/exceptions.hpp>

#include <cmath>
#include <string>

#include "docapi/empdf/comment_fonts.h"
#include "engine/fonts/platform_fonts.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/store/array.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

// One generated record for a CJK fallback font, held as plain constants. cidInfoOf turns it into
// the CIDFontInfo that the dictionary writers take, so a field added here has no effect until it
// is copied there.
struct CJKFontValues {
  const char* name;
  const char* ordering;
  std::int32_t supplement, italicAngle, ascent, capHeight, descent, flags, stemV, xHeight;
  std::int32_t box[4];
  // Triples of first CID, last CID and width. A first CID of -1 ends the run, and
  // writeCIDFontDictionary relies on that mark to stop.
  const std::int32_t* widths;
  std::int32_t rangeCount;
};

#include "docapi/empdf/generated/cjk_font_records.inc"

constexpr const char* kRegistry = "Adobe";

// Copies a record into the general form. Fields that the record does not have, such as
// defaultWidth, keep the defaults of CIDFontInfo.
CIDFontInfo cidInfoOf(const CJKFontValues& v) {
  CIDFontInfo info;
  info.fontName = v.name;
  info.registry = kRegistry;
  info.ordering = v.ordering;
  info.supplement = v.supplement;
  info.italicAngle = v.italicAngle;
  info.ascent = v.ascent;
  info.capHeight = v.capHeight;
  info.descent = v.descent;
  info.flags = v.flags;
  info.stemV = v.stemV;
  info.xHeight = v.xHeight;
  for (int i = 0; i < 4; ++i) info.fontBBox[i] = v.box[i];
  info.descriptorFontName = v.name;
  // Only the pointer is taken, so the width table must live as long as the info does.
  info.widths = v.widths;
  return info;
}

// The Differences of PDFDocEncoding against the standard encoding: a
// number starts a code, a name is the glyph of the next code.
constexpr const char* kDocEncodingDifferences[] = {
    "24", "breve", "caron", "circumflex", "dotaccent", "hungarumlaut", "ogonek", "ring", "tilde",
    "39", "quotesingle", "96", "grave", "128", "bullet", "dagger", "daggerdbl", "ellipsis",
    "emdash", "endash", "florin", "fraction", "guilsinglleft", "guilsinglright", "minus",
    "perthousand", "quotedblbase", "quotedblleft", "quotedblright", "quoteleft", "quoteright",
    "quotesinglbase", "trademark", "fi", "fl", "Lslash", "OE", "Scaron", "Ydieresis", "Zcaron",
    "dotlessi", "lslash", "oe", "scaron", "zcaron", "160", "Euro", "164", "currency", "166",
    "brokenbar", "168", "dieresis", "copyright", "ordfeminine", "172", "logicalnot", ".notdef",
    "registered", "macron", "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu",
    "183", "periodcentered", "cedilla", "onesuperior", "ordmasculine", "188", "onequarter",
    "onehalf", "threequarters", "192", "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis",
    "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute",
    "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde",
    "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute",
    "Thorn", "germandbls", "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae",
    "ccedilla", "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex",
    "idieresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis",
    "divide", "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn",
    "ydieresis"};

// Tells codes from glyph names in the Differences table. The first character is enough, since no
// glyph name in the table starts with a digit.
bool isDigitEntry(const char* entry) { return entry[0] >= '0' && entry[0] <= '9'; }

// Finds the dictionary for key under the form's default resources, /AcroForm /DR. Missing levels
// are created on the way, so even a mere lookup can change the document.
store::Dictionary formResources(store::Store& s, std::string_view key) {
  const store::Dictionary catalog = s.GetTrailer().AsDictionary().GetDictionary("Root");
  const store::Dictionary form = getOrCreateSubDictionary(catalog, "AcroForm");
  // An interactive form must list its fields, even when it has none.
  if (form.Get("Fields").IsNull()) form.GetOrCreateArray("Fields");
  // The order matters: the outer call needs the /DR that the inner one finds or makes.
  return getOrCreateSubDictionary(getOrCreateSubDictionary(form, "DR"), key);
}

// Makes the dictionary an object of its own instead of a direct value. getOrCreateDocumentFont
// depends on this when it takes the new font's reference without testing for one.
store::Dictionary newDictionaryObject(store::Store& s) {
  return s.GetObject(s.AddNewDictionaryObject()).AsDictionary();
}

}  // namespace

// Returns the record whose name matches exactly, or null when the font is not one of the four CJK
// fallbacks. writeType0FontDictionary uses the null to go on to its Helvetica branch.
const CIDFontInfo* cjkFontInfo(std::string_view fontName) {
  // Built once, on first use, and shared by every document.
  static const CIDFontInfo japanese = cidInfoOf(kJapaneseValues);
  static const CIDFontInfo korean = cidInfoOf(kKoreanValues);
  static const CIDFontInfo simplified = cidInfoOf(kSimplifiedChineseValues);
  static const CIDFontInfo traditional = cidInfoOf(kTraditionalChineseValues);
  // The addresses of function statics stay valid until the program ends, so callers may keep the
  // pointer.
  for (const CIDFontInfo* info : {&japanese, &korean, &simplified, &traditional})
    if (info->fontName == fontName) return info;
  return nullptr;
}

// Describes Helvetica as a CID font from the metrics of the platform's own face. If the platform
// supplies no font, the names and collection are still set and the metrics keep their defaults.
CIDFontInfo helveticaCIDFontInfo() {
  CIDFontInfo info;
  info.fontName = info.descriptorFontName = "Helvetica";
  info.registry = kRegistry;
  info.ordering = "Identity";
  const std::unique_ptr<morvane::pdf::text::PlatformUnicodeFont> font =
      morvane::pdf::text::CreatePlatformUnicodeFont(morvane::GetMorvaneContext(), "Helvetica",
                                                    true);
  if (font) {
    const morvane::pdf::text::PlatformFontMetrics& m = font->metrics();
    // The metrics are in em units; the descriptor's in thousandths, like
    // its box.
    const auto scaled = [](double v) { return static_cast<std::int32_t>(std::trunc(v * 1000)); };
    // The slant is truncated but not multiplied by 1000 like the em values below.
    info.italicAngle = static_cast<std::int32_t>(std::trunc(m.slant));
    // Truncation goes towards zero: an ascent of 0.7185 em becomes 718, and a descent of -0.2075
    // becomes -207.
    info.ascent = scaled(m.ascent);
    info.capHeight = scaled(m.cap_height);
    info.descent = scaled(m.descent);
    info.stemV = scaled(m.stem_v);
    info.xHeight = scaled(m.x_height);
    info.flags = m.flags;
    // A box without area says nothing about the glyphs, so the default box is kept.
    if (m.box.width > 0 && m.box.height > 0) {
      // The box is rounded outwards so that it still encloses the glyphs: a left edge of -0.1665
      // em becomes -167, and a right edge of 1.0005 becomes 1001.
      info.fontBBox[0] = static_cast<std::int32_t>(std::floor(m.box.x * 1000));
      info.fontBBox[1] = static_cast<std::int32_t>(std::floor(m.box.y * 1000));
      info.fontBBox[2] = static_cast<std::int32_t>(std::ceil((m.box.x + m.box.width) * 1000));
      info.fontBBox[3] = static_cast<std::int32_t>(std::ceil((m.box.y + m.box.height) * 1000));
    }
  }
  return info;
}

// Builds a ToUnicode map that gives every two-byte code the Unicode value of the same number, so
// <0041> is read back as U+0041. It suits only text whose codes are themselves UTF-16 values.
std::string identityToUnicodeCMap() {
  // Every line but the last ends with a blank and a newline.
  static const char* const kLines[] = {
      "/CIDInit /ProcSet findresource begin",
      "12 dict begin",
      "begincmap",
      "/CIDSystemInfo",
      "<<",
      "\t/Registry (Adobe)",
      "\t/Ordering (UCS)",
      "\t/Supplement 0",
      ">> def",
      "",
      "/CMapName /Adobe-Identity-UCS def",
      "/CMapType 2 def",
      "1 begincodespacerange",
      "<0000> <FFFF>",
      "endcodespacerange",
      "",
      "1 beginbfrange",
      "<0000> <FFFF> <0000>",
      "endbfrange",
      "",
      "endcmap",
      "CMapName currentdict /CMap defineresource pop",
      "end",
  };
  std::string text;
  for (const char* line : kLines) {
    text += line;
    text += " \n";
  }
  // This end closes the procedure set opened by the first line. The one in the table closes the
  // 12-entry dictionary.
  text += "end";
  return text;
}

store::Dictionary getOrCreateSubDictionary(const store::Dictionary& dictionary,
                                           std::string_view key) {
  return dictionary.GetOrCreateDictionary(key);
}

// Returns a reference to a PDFDocEncoding object. The one in the default resources is reused if it
// is a reference that leads to a dictionary; its contents are not compared with the table.
// Otherwise a new object is built.
store::ObjectReference getOrCreateDocEncoding(store::Store& s) {
  const store::Dictionary encodings = formResources(s, "Encoding");
  // The unresolved value shows whether the entry is itself a reference. Get would follow it, and
  // the reference to return would be lost.
  const store::Object existing = encodings.GetUnresolved("PDFDocEncoding");
  if (existing.GetKind() == store::ObjectKind::kReference) {
    const store::Object resolved = encodings.Get("PDFDocEncoding");
    if (resolved.GetKind() == store::ObjectKind::kDictionary) return existing.GetReference();
  }
  const store::ObjectReference reference = s.AddNewDictionaryObject();
  const store::Dictionary encoding = s.GetObject(reference).AsDictionary();
  const store::Array differences = encoding.GetOrCreateArray("Differences");
  for (const char* entry : kDocEncodingDifferences) {
    // Codes go in as integers and glyphs as names. The entries 24, breve, caron give breve the
    // code 24 and caron 25, so the order of the table must be kept.
    if (isDigitEntry(entry))
      differences.SetInteger(differences.size(), std::stoi(entry), false);
    else
      differences.SetName(differences.size(), entry, false);
  }
  encoding.SetName("Type", "Encoding");
  // A direct dictionary already there stays; the new object serves this
  // font alone.
  if (existing.IsNull()) encodings.SetReference("PDFDocEncoding", reference);
  return reference;
}

// Tells whether a font already uses the encoding that getOrCreateDocEncoding writes, by walking
// its Differences alongside the table. Array entries after the table's last one are not looked at.
bool hasDocEncodingDifferences(const store::Dictionary& font) {
  try {
    const store::Object encoding = font.Get("Encoding");
    // An encoding given only by name has no Differences to compare, so it does not match.
    if (encoding.GetKind() != store::ObjectKind::kDictionary) return false;
    const store::Object differences = encoding.AsDictionary().Get("Differences");
    if (differences.GetKind() != store::ObjectKind::kArray) return false;
    const store::Array array = differences.AsArray();
    std::size_t i = 0;
    for (const char* entry : kDocEncodingDifferences) {
      // An array that ends before the table does is no match. The test must come before the
      // element is read.
      if (i >= array.size()) return false;
      const store::Object element = array.Get(i++);
      if (isDigitEntry(entry)) {
        // Kind and value must both agree: a code stored as a real number does not match, even if
        // it is equal.
        if (element.GetKind() != store::ObjectKind::kInteger ||
            element.GetInteger() != std::stoi(entry))
          return false;
      } else if (element.GetKind() != store::ObjectKind::kName || element.GetBytes() != entry) {
        return false;
      }
    }
    return true;
  } catch (const boost::thread_interrupted&) {
    // An interruption has to reach the caller so that the thread can stop. This handler must stay
    // ahead of the catch-all, which would turn it into a plain false.
    throw;
  } catch (...) {
    // A font that cannot be read counts as not matching, which makes getOrCreateDocumentFont build
    // a new one instead of failing.
    return false;
  }
}

void writeType1FontDictionary(store::Store& s, const store::Dictionary& font,
                              std::string_view fontName) {
  // The setter takes a C string, and a string_view need not end in a zero byte, hence the copy.
  font.SetName("BaseFont", std::string(fontName).c_str());
  font.SetName("Subtype", "Type1");
  font.SetName("Type", "Font");
  // addFontResource later reads this name back as the key under which content refers to the font.
  font.SetName("Name", std::string(getFontResourceName(fontName)).c_str());
  font.SetReference("Encoding", getOrCreateDocEncoding(s));
}

// Writes the single descendant of a Type 0 font. The descriptor carries metrics but no font file,
// so a reader has to choose a face from these values.
void writeCIDFontDictionary(const store::Array& descendants, const CIDFontInfo& info) {
  const store::Dictionary cid = descendants.InsertNewDictionary(0);
  cid.SetName("Type", "Font");
  cid.SetName("Subtype", "CIDFontType0");
  cid.SetName("BaseFont", info.fontName.c_str());
  const store::Dictionary descriptor = cid.GetOrCreateDictionary("FontDescriptor");
  descriptor.SetName("FontName", info.descriptorFontName.c_str());
  descriptor.SetInteger("ItalicAngle", info.italicAngle);
  descriptor.SetInteger("Ascent", info.ascent);
  descriptor.SetInteger("CapHeight", info.capHeight);
  descriptor.SetInteger("Descent", info.descent);
  descriptor.SetInteger("Flags", info.flags);
  const store::Array box = descriptor.GetOrCreateArray("FontBBox");
  for (const std::int32_t v : info.fontBBox) box.SetInteger(box.size(), v, false);
  descriptor.SetInteger("StemV", info.stemV);
  descriptor.SetName("Type", "FontDescriptor");
  descriptor.SetInteger("XHeight", info.xHeight);
  // DW is the width of any CID that W does not cover. Without a width table no W is written and it
  // applies to all of them.
  cid.SetInteger("DW", info.defaultWidth);
  if (info.widths) {
    const store::Array w = cid.GetOrCreateArray("W");
    for (const std::int32_t* r = info.widths; r[0] != -1; r += 3) {
      w.SetInteger(w.size(), r[0], false);
      // W has two forms. The triple 5, 5, 300 is written as 5 [300], a list of widths starting at
      // one CID; 10, 20, 500 is written as 10 20 500, one width for the whole range.
      if (r[0] == r[1]) {
        w.InsertNewArray(w.size()).SetInteger(0, r[2], false);
      } else {
        w.SetInteger(w.size(), r[1], false);
        w.SetInteger(w.size(), r[2], false);
      }
    }
  }
  const store::Dictionary system = cid.GetOrCreateDictionary("CIDSystemInfo");
  // Registry and Ordering are strings in this dictionary, not names, and are passed with their
  // lengths.
  system.SetString("Registry", info.registry.data(), info.registry.size());
  system.SetString("Ordering", info.ordering.data(), info.ordering.size());
  system.SetInteger("Supplement", info.supplement);
}

// Fills font as a composite font. CJK names take their descendant from the built-in records;
// Helvetica takes it from the platform metrics and also gets a ToUnicode map.
void writeType0FontDictionary(store::Store& s, const store::Dictionary& font,
                              std::string_view fontName, std::string_view encoding) {
  // The placeholder for an unknown font is replaced first, so that BaseFont and the lookups below
  // all see Helvetica.
  const std::string name(fontName == kUnknownFontName ? "Helvetica" : fontName);
  font.SetName("BaseFont", name.c_str());
  font.SetName("Subtype", "Type0");
  font.SetName("Type", "Font");
  const store::Array descendants = font.GetOrCreateArray("DescendantFonts");
  if (const CIDFontInfo* info = cjkFontInfo(name)) {
    writeCIDFontDictionary(descendants, *info);
  } else if (name == "Helvetica") {
    writeCIDFontDictionary(descendants, helveticaCIDFontInfo());
    const std::string cmap = identityToUnicodeCMap();
    // A stream must be an indirect object, so it is created first, filled through its reference
    // and only then linked from the font.
    const store::ObjectReference toUnicode{s.NewStreamObject(), 0};
    s.GetObject(toUnicode).AsDictionary().SetStreamData(cmap.data(), cmap.size());
    font.SetReference("ToUnicode", toUnicode);
  }
  font.SetName("Encoding", std::string(encoding).c_str());
}

// Helvetica is looked up in the default resources and shared through them. A fallback font is made
// anew on each call and not entered there, and encoding matters to it alone. Any other name gives
// no font.
std::optional<store::Dictionary> getOrCreateDocumentFont(store::Store& s,
                                                         std::string_view fontName,
                                                         std::string_view encoding) {
  const store::Dictionary fonts = formResources(s, "Font");
  if (fontName == "Helvetica") {
    const std::string key(getFontResourceName(fontName));
    // A font under the right key is reused only if its encoding matches too; otherwise the same
    // bytes could show other glyphs.
    if (const auto existing = fonts.GetOptionalDictionary(key);
        existing && hasDocEncodingDifferences(*existing))
      return existing;
    // Records whether the key is unused, so that the new font is entered only where it replaces
    // nothing.
    const bool free = fonts.GetUnresolved(key).IsNull();
    const store::Dictionary font = newDictionaryObject(s);
    writeType1FontDictionary(s, font, fontName);
    // A /Helv of another encoding is left to those who use it.
    if (free) fonts.SetReference(key, *store::GetObjectReference(font));
    return font;
  }
  if (isFallbackFontName(fontName)) {
    const store::Dictionary font = newDictionaryObject(s);
    writeType0FontDictionary(s, font, fontName, encoding);
    return font;
  }
  return std::nullopt;
}

// Makes a font available to a form's content by entering it in the form's own /Resources /Font. A
// name for which getOrCreateDocumentFont has no font leaves no entry.
void addFontResource(const store::Dictionary& stream, store::Store& s,
                     std::string_view fontName) {
  const store::Dictionary fonts = getOrCreateSubDictionary(stream.GetDictionary("Resources"), "Font");
  const std::optional<store::Dictionary> font =
      getOrCreateDocumentFont(s, fontName, getEncodingForFontName(fontName));
  // The entry is written as a reference, so a font stored as a direct dictionary cannot be shared
  // this way and is passed over.
  if (!font || !font->IsIndirect()) return;
  const std::optional<store::ObjectReference> reference = store::GetObjectReference(*font);
  if (!reference) return;
  std::string key(getFontResourceName(fontName));
  // The font's own Name takes precedence over the usual key. Type 0 fonts written here carry no
  // Name and so keep the usual key.
  if (const auto name = font->GetOptionalName("Name")) key = std::string(name->GetBytes());
  fonts.SetReference(key, *reference);
}

void addFontResources(const store::Dictionary& form, store::Store& s,
                      const std::set<std::string>& fontNames) {
  // The set holds each name once, so no font is added twice by one call. An empty set changes
  // nothing.
  for (const std::string& name : fontNames) addFontResource(form, s, name);
}

}  // namespace empdf
