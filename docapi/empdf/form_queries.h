// The two small readers of the form queries: a scanner that finds the text
// of an XML element in a stream (XFA packets, the XMP packet), and the
// reading of a script stream's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/dictionary.h"

namespace empdf {

class PDFDocument;

// The identity of the hosted online form service whose forms the viewer
// treats apart: the XMP element that carries the form's submit URL, the
// prefix of that URL, and the creator-tool name the service writes.
struct HostedFormServiceSettings {
  const char* submitElement;
  const char* submitPrefix;
  const char* creatorTool;
};
inline constexpr HostedFormServiceSettings kHostedFormService = {
    "formservice:SubmitURL", "https://forms.", "Hosted Form Service"};

// The scan reads at most this much of a stream, and keeps at most this much
// of a name or text.
inline constexpr std::uint64_t kElementScanLimit = std::uint64_t{64} << 20;
inline constexpr std::size_t kElementTextLimit = std::size_t{1} << 20;
// A script stream is read to at most this many bytes.
inline constexpr std::size_t kStreamBytesLimit = std::size_t{16} << 20;

// The text of the first element of that name whose start tag has no
// attributes (white space dropped), into *text; false when there is none.
bool findElementText(const morvane::pdf::store::Dictionary& stream, std::string_view name,
                     std::string* text);

// Appends the stream's decoded bytes to out; a failure, or a stream longer
// than kStreamBytesLimit, is reported (the bytes read so far stay) and
// answers false.
bool readStreamBytes(PDFDocument& document, const morvane::pdf::store::Dictionary& stream,
                     std::vector<std::uint8_t>& out);

// Bytes of a PDF text string (UTF-16BE after FE FF, else PDFDocEncoding)
// as UTF-8.
std::string pdfTextBytesToUTF8(std::string_view bytes);

}  // namespace empdf
