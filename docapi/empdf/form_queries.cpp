// The form, script and permission queries of empdf::PDFDocument: what kind
// of form the document holds (XFA, dynamic XFA, AcroForm fields, a form of
// a hosted form service), whether its fields need appearances, its
// document-level scripts, and what it permits.
#include "docapi/empdf/form_queries.h"

#include <string>

#include "docapi/empdf/document_metadata.h"
#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/name_tree_entries.h"
#include "docapi/empdf/pdf_document.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/pdf/text_string_reader.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/permission_handler.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

bool isXMLSpace(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Opens the stream's decoded data (its replaced data when it was edited).
mvk::owned_data_block_stream openDecoded(const store::Dictionary& stream) {
  // A null stream becomes an exception here, so callers can use the result without a test.
  // findElementText lets it pass to its own caller, while readStreamBytes catches it.
  mvk::owned_data_block_stream data = stream.payload().HasReplacedData()
                                          ? stream.OpenReplacedStream()
                                          : stream.OpenStream(true, nullptr);
  if (!data) throw mvk::corrupt_data();
  return data;
}

std::optional<store::Dictionary> acroForm(store::Store& current) {
  return current.GetRoot().GetOptionalDictionary("AcroForm");
}

// White space is already gone from the text, so " required " counts as "required"; any other
// value, or no such element, means not dynamic.
bool isDynamicRender(const store::Object& stream) {
  if (stream.GetKind() != store::ObjectKind::kDictionary) return false;
  std::string text;
  return findElementText(stream.AsDictionary(), "dynamicRender", &text) && text == "required";
}

}  // namespace

// Scans the decoded bytes in one pass without building a tree and takes the first element of that
// name. States: 0 outside a tag, 1 inside one, 2 in the wanted element's text. State and buffer
// live across blocks, so a name split between two blocks is still found. *text is written only
// when the result is true; read errors are thrown to the caller.
bool findElementText(const store::Dictionary& stream, std::string_view name, std::string* text) {
  if (!stream.IsValid() || name.empty()) return false;
  // Declared before the stream, so the stream is destroyed first.
  mvk::transient_heap_scope scope;
  const mvk::owned_data_block_stream data = openDecoded(stream);
  std::string buffer;
  buffer.reserve(64);
  int state = 0;
  std::uint64_t read = 0;
  for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block()) {
    read += block.length;
    // Tested before the block is scanned, so the block that crosses the limit is not looked at,
    // even for its first bytes.
    if (read > kElementScanLimit) return false;
    for (std::size_t i = 0; i < block.length; ++i) {
      const unsigned char c = block.data[i];
      switch (state) {
        case 0:
          if (c == '<') {
            buffer.clear();
            state = 1;
          }
          break;
        case 1:
          if (isXMLSpace(c)) break;
          // The buffer holds everything between the brackets less white space, so only a bare tag
          // matches: for the name "a", "<a>" does, while "</a>", "<a/>" and "<a b='c'>" give "/a",
          // "a/" and "ab='c'" and return to state 0.
          if (c == '>') {
            state = buffer == name ? 2 : 0;
            buffer.clear();
          } else if (buffer.size() < kElementTextLimit) {
            buffer.push_back(static_cast<char>(c));
          }
          break;
        default:
          // Any tag ends the text, a child's as well as the closing one: "<a>x y<b>" gives "xy",
          // and "<a></a>" gives an empty text with true. Data that ends before a "<" finds
          // nothing.
          if (c == '<') {
            *text = buffer;
            return true;
          }
          if (!isXMLSpace(c) && buffer.size() < kElementTextLimit)
            buffer.push_back(static_cast<char>(c));
          break;
      }
    }
  }
  return false;
}

// Appends to out without clearing it. On false, out keeps the bytes read before the failure, and
// the failure has been reported as a warning.
bool readStreamBytes(PDFDocument& document, const store::Dictionary& stream,
                     std::vector<std::uint8_t>& out) {
  try {
    mvk::transient_heap_scope scope;
    const mvk::owned_data_block_stream data = openDecoded(stream);
    std::size_t taken = 0;
    for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block()) {
      // taken never passes the limit, so the subtraction can't wrap, as adding the two lengths
      // could. Data of exactly the limit is still accepted.
      if (block.length > kStreamBytesLimit - taken) {
        // Past the limit the script is not read on: what came so far stays.
        out.insert(out.end(), block.data, block.data + (kStreamBytesLimit - taken));
        // Caught below, so too long a stream ends like a corrupt one: reported, with false
        // returned.
        throw mvk::corrupt_data();
      }
      out.insert(out.end(), block.data, block.data + block.length);
      taken += block.length;
    }
    return true;
  } catch (...) {
    reportCurrentException(&document, nullptr, "PDFDocument::getStreamDataFromStream",
                           kSeverityWarning);
    return false;
  }
}

std::string pdfTextBytesToUTF8(std::string_view bytes) {
  return mvk::pdf::text_string_to_utf8(bytes);
}

// True when the form's XFA entry is an array of packets or a single stream. dynamic may be null,
// and then no packet is opened.
bool PDFDocument::isXFAForm(bool* dynamic) {
  if (dynamic) *dynamic = false;
  bool result = false;
  try {
    store::Store* current = store();
    if (!loaded_ || !current) return false;
    const std::optional<store::Dictionary> form = acroForm(*current);
    if (!form) return false;
    const store::Object xfa = form->Get("XFA");
    if (xfa.GetKind() != store::ObjectKind::kArray &&
        xfa.GetKind() != store::ObjectKind::kDictionary)
      return false;
    // Set before any packet is read: if reading one throws, the answer is still an XFA form, with
    // *dynamic left false.
    result = true;
    if (!dynamic) return true;
    if (xfa.GetKind() == store::ObjectKind::kDictionary) {
      *dynamic = isDynamicRender(xfa);
      return true;
    }
    // In an encrypted document every packet is tried until one is dynamic, whatever its name.
    // Otherwise only "config" is: of [(template) s1 (config) s2], just s2 is opened.
    const bool encrypted = !current->GetTrailer().AsDictionary().GetUnresolved("Encrypt").IsNull();
    const store::Array packets = xfa.AsArray();
    // Names stand at even places with their stream after them; a last name without a stream is
    // ignored.
    for (std::size_t i = 0; !*dynamic && i + 1 < packets.size(); i += 2) {
      const store::Object name = packets.Get(i);
      const bool config =
          name.GetKind() == store::ObjectKind::kString && name.GetBytes() == "config";
      if (config || encrypted) *dynamic = isDynamicRender(packets.Get(i + 1));
    }
    return true;
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::isXFAForm", kSeverityWarning);
    return result;
  }
}

bool PDFDocument::hasAcroFormFields() {
  // An XFA form answers false even when its Fields array has entries. The call can stand outside
  // the try because isXFAForm catches its own exceptions.
  if (isXFAForm(nullptr)) return false;
  try {
    store::Store* current = store();
    if (!loaded_ || !current) return false;
    const std::optional<store::Dictionary> form = acroForm(*current);
    if (!form) return false;
    const std::optional<store::Array> fields = form->GetOptionalArray("Fields");
    return fields && fields->size() > 0;
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::hasAcroFormFields", kSeverityWarning);
    return false;
  }
}

bool PDFDocument::isHostedServiceForm() {
  try {
    store::Store* current = store();
    if (!loaded_ || !current) return false;
    const std::optional<store::Dictionary> metadata =
        current->GetRoot().GetOptionalDictionary("Metadata");
    if (!metadata) return false;
    std::string text;
    // rfind from position 0 compares only at the start, so this is a prefix test. When it fails,
    // the metadata is opened and scanned a second time for the creator tool, whose name must match
    // with its "xmp:" prefix.
    if (findElementText(*metadata, kHostedFormService.submitElement, &text) &&
        text.rfind(kHostedFormService.submitPrefix, 0) == 0)
      return true;
    text.clear();
    return findElementText(*metadata, "xmp:CreatorTool", &text) &&
           text.rfind(kHostedFormService.creatorTool, 0) == 0;
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::isHostedServiceForm", kSeverityWarning);
    return false;
  }
}

// Joins the scripts in the order the name tree is walked: "a" and "b" give "a\nb". Exceptions from
// the lookups and the walk pass to the caller; those from reading a script's stream are caught in
// readStreamBytes.
uft::String PDFDocument::getDocumentJavaScript() {
  store::Store* current = store();
  if (!loaded_ || !current) return uft::String("");
  std::string scripts;
  const auto append = [&](const std::string& script) {
    // One script a line: a script ending in a // comment would swallow the
    // next one otherwise.
    if (!scripts.empty()) scripts += '\n';
    scripts += script;
  };
  const std::optional<store::Dictionary> names = current->GetRoot().GetOptionalDictionary("Names");
  const std::optional<store::Dictionary> tree =
      names ? names->GetOptionalDictionary("JavaScript") : std::nullopt;
  if (tree) {
    forEachNameTreeEntry(*tree, [&](const store::Object&, const store::Object& action) {
      if (action.GetKind() != store::ObjectKind::kDictionary) return true;
      const store::Object js = action.AsDictionary().Get("JS");
      if (js.GetKind() == store::ObjectKind::kString) {
        append(textStringToUTF8(js));
      } else if (js.GetKind() == store::ObjectKind::kDictionary) {
        std::vector<std::uint8_t> bytes;
        // The result is not tested: a script that broke off or passed the limit is added with the
        // bytes that were read.
        readStreamBytes(*this, js.AsDictionary(), bytes);
        append(pdfTextBytesToUTF8(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
      }
      return true;
    });
  }
  return uft::String(scripts.data(), scripts.size());
}

// A missing form or key counts as false.
bool PDFDocument::needAppearances() {
  try {
    store::Store* current = store();
    if (!loaded_ || !current) return false;
    const std::optional<store::Dictionary> form = acroForm(*current);
    return form && form->GetBool("NeedAppearances", false);
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::needAppearances", kSeverityWarning);
    return false;
  }
}

void PDFDocument::deleteNeedAppearancesKey() {
  try {
    store::Store* current = store();
    if (!loaded_ || !current) return;
    const std::optional<store::Dictionary> form = acroForm(*current);
    // Remove is called only when the key is there, so a form without it is not touched.
    if (form && !form->GetUnresolved("NeedAppearances").IsNull()) form->Remove("NeedAppearances");
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::deleteNeedAppearancesKey",
                           kSeverityWarning);
  }
}

std::int32_t PDFDocument::getPermission(nqdoc::PermReqObj object, nqdoc::PermReqOpr operation,
                                        bool withoutUsageRights) {
  try {
    store::Store* current = store();
    // Thrown inside the try, so a document that isn't loaded is reported as an error and gets 0,
    // the same as a failed query. The other queries here return quietly in that case.
    if (!loaded_ || !current) throw mvk::unknown();
    return morvane::pdf::permissions::QueryPermission(*current, object, operation,
                                                      withoutUsageRights);
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getPermission", kSeverityError);
    return 0;
  }
}

}  // namespace empdf
