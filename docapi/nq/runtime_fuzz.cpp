// libFuzzer harness over the document API runtime's parsers of outside
// text: URL parsing and resolution, ISO 8601 dates, data URLs (base64 and
// percent payloads) and the UTF-8 <-> UTF-16 conversions. The input is
// read whole by each of them, and cut at its first line feed into a base
// URL and a reference. Beyond memory safety it checks that converted text
// is well formed: UTF-8 made from UTF-16 converts back to the same units
// and forth to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "docapi/nq/data_stream.h"
#include "docapi/nq/utilities.h"
#include "docapi/uft/date.h"
#include "docapi/uft/string.h"
#include "docapi/uft/url.h"

namespace {

class Sink final : public nqio::StreamClient {
 public:
  void propertyReady(const nq::String&, const nq::String&) override {}
  void totalLengthReady(std::uint64_t) override {}
  void propertiesComplete() override {}
  void bytesReady(std::uint64_t, const nq::Data& data, bool) override {
    for (const std::uint8_t b : data.bytes()) sum += b;
  }
  void reportError(const nq::String&) override {}
  unsigned sum = 0;
};

void checkURLs(std::string_view text) {
  const uft::String input(text);
  const uft::URL url = uft::URL::parse(input);
  const uft::String form = url.textWithFragment();
  const uft::URL again = uft::URL::parse(form);
  (void)again.textWithFragment();
  const std::size_t cut = text.find('\n');
  const uft::URL base = cut == std::string_view::npos
                            ? uft::URL::parse(uft::String("http://u@h:81/x/a/b/c.pdf?q#f"))
                            : uft::URL::parse(uft::String(text.substr(0, cut)));
  const uft::String reference(cut == std::string_view::npos ? text : text.substr(cut + 1));
  (void)uft::URL::resolve(base, reference).textWithFragment();
  (void)uft::URL::resolve(url, reference).textWithFragment();
  (void)uft::URL::encode(input, true);
}

void checkDates(std::string_view text) {
  const std::int64_t t = uft::Date::parseISO(uft::String(text));
  (void)uft::Date::toISOString(t);
  (void)uft::Date::toRFC1123String(t);
  (void)uft::Date::toShortString(t);
}

void checkDataURLs(std::string_view text) {
  for (const char* prefix : {"data:,", "data:text/plain;base64,", ""}) {
    Sink sink;
    const std::string url = prefix + std::string(text);
    nqio::Stream* stream = nqio::DataStream::fromURL(nq::String(url.data(), url.size()), &sink, nullptr);
    if (!stream) continue;
    stream->requestInfo();
    stream->requestBytes(0, ~std::uint64_t{0});
    stream->requestBytes(text.size() / 2, 7);
    stream->requestBytes(~std::uint64_t{0} - 3, 9);
    stream->release();
  }
}

void checkUTF(std::string_view text) {
  // UTF-8 in: the UTF-8 made of its units is well formed, so it converts
  // round to the same bytes.
  const uft::UTF16String units(text.data(), text.size());
  const uft::String clean = uft::String::fromUTF16(units);
  const uft::String round = uft::String::fromUTF16(uft::UTF16String(clean.data(), clean.length()));
  if (round.view() != clean.view()) std::abort();
  // UTF-16 in: any units give UTF-8.
  std::u16string copied(text.size() / 2, u'\0');
  for (std::size_t i = 0; i < copied.size(); ++i)
    copied[i] = static_cast<char16_t>(static_cast<unsigned char>(text[2 * i]) |
                                      static_cast<unsigned char>(text[2 * i + 1]) << 8);
  const uft::String fromUnits =
      uft::String::fromUTF16(uft::UTF16String::fromUnits(copied.data(), copied.size()));
  const uft::String again = uft::String::fromUTF16(uft::UTF16String(fromUnits.data(), fromUnits.length()));
  if (again.view() != fromUnits.view()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's length, so that any read past it is seen.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view text(bytes);
  checkURLs(text);
  checkDates(text);
  checkDataURLs(text);
  checkUTF(text);
  return 0;
}
