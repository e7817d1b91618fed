// The decode filters against peers, on the real-world files of the shared
// corpus: every stream whose filters qpdf decodes (Flate, LZW, ASCII85,
// ASCIIHex, RunLength, with predictors) must come out byte for byte as qpdf
// gives it; CCITT images as pdfimages extracts them; DCT images as djpeg
// decodes the JPEG data pdfimages cuts out. A sample of the corpus keeps the
// tests short; FOLIVO_FULL_CORPUS=1 runs every file.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/ccitt_data_block_stream.h"
#include "engine/foundation/data_io/filter_chain.h"
#include "engine/foundation/data_io/jpg_stream.h"
#include "engine/foundation/data_io/predictor_data_block_stream.h"
#include "tests/support/chunked_data.h"
#include "tests/support/testing.h"

namespace morvane::data_io {
namespace {

using folivo::testing::SampleOfCorpus;

namespace fs = std::filesystem;
using folivo::testing::DrainStream;
using folivo::testing::MakeChunkStream;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using folivo::testing::SplitInto;
using nlohmann::json;

// qpdf reports an encrypted file with exit status 0. Any other status counts as not encrypted, a
// failure to run included; a file qpdf cannot read then yields no objects in QpdfObjects.
bool Encrypted(const fs::path& file) {
  return RunCommand("qpdf --is-encrypted " + ShellQuote(file) + " 2>/dev/null").exit_code == 0;
}

// Decodes base64, it does not encode. Characters outside the alphabet, such as the padding "=",
// are skipped. For "TWE=", T and W (19 and 22) give 12 bits, of which the top 8 are 77, "M"; E
// adds 6 to the 4 left over, which gives 97, "a", and the last 2 bits are dropped.
std::string Base64(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const auto value = alphabet.find(c);
    if (value == std::string::npos) continue;
    // Bits already written out stay in the buffer and move up until they fall off the top. That
    // does no harm, because at most 12 bits are pending and the cast to char keeps only the low 8
    // after the shift.
    buffer = buffer << 6 | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(buffer >> bits);
    }
  }
  return out;
}

// qpdf's JSON of a file: object key ("obj:12 0 R") to object.
std::map<std::string, json> QpdfObjects(const fs::path& file, const char* decode_level) {
  const auto result =
      RunCommand(std::string("qpdf --json=2 --json-key=qpdf --json-stream-data=inline "
                             "--decode-level=") +
                 decode_level + " " + ShellQuote(file) + " 2>/dev/null");
  std::map<std::string, json> objects;
  // Status 3 means qpdf succeeded with warnings, so its output is still used. Any other failure
  // gives an empty map, and the callers then find nothing to compare.
  if (result.exit_code != 0 && result.exit_code != 3) return objects;
  // With exceptions turned off, malformed text gives a discarded value, which is tested next.
  const json document = json::parse(result.out, nullptr, false);
  if (document.is_discarded()) return objects;
  // In version 2 of the format "qpdf" is an array of two: a header with facts about the file, then
  // the map of objects.
  for (const auto& [key, value] : document["qpdf"][1].items()) objects[key] = value;
  return objects;
}

// A DecodeParms dictionary of qpdf's JSON, references resolved.
class JsonParameters : public DecodeParameters {
 public:
  // Keeps its own copy of the dictionary but only a reference to the object map, so the map must
  // outlive this object and every list that holds it.
  JsonParameters(json dictionary, const std::map<std::string, json>& objects)
      : dictionary_(std::move(dictionary)), objects_(objects) {}

  // An absent key gives the default, but a present one of the wrong type throws. A real such as
  // 12.0 is not an integer to the JSON library and is refused as well.
  std::int32_t GetInteger(std::string_view key, std::int32_t default_value) const override {
    const json* value = Find(key);
    if (!value) return default_value;
    if (!value->is_number_integer()) throw mvk::corrupt_data();
    return value->get<std::int32_t>();
  }
  bool GetBool(std::string_view key, bool default_value) const override {
    const json* value = Find(key);
    if (!value) return default_value;
    if (!value->is_boolean()) throw mvk::corrupt_data();
    return value->get<bool>();
  }
  // The flag for short names is ignored: only the key as given is looked up, so BPC does not stand
  // in for BitsPerComponent here.
  std::optional<std::int32_t> GetImageEntryInteger(std::string_view key, bool) const override {
    const json* value = Find(key);
    if (!value) return std::nullopt;
    if (!value->is_number_integer()) throw mvk::corrupt_data();
    return value->get<std::int32_t>();
  }

 private:
  // qpdf writes names with their slash, so "Columns" is looked up as "/Columns". A string value is
  // taken for a reference and followed one step. A reference to an object that is not in the map,
  // or that has no plain value, counts as absent.
  const json* Find(std::string_view key) const {
    const std::string name = "/" + std::string(key);
    if (!dictionary_.is_object() || !dictionary_.contains(name)) return nullptr;
    const json* value = &dictionary_[name];
    if (value->is_string()) {  // "5 0 R"
      const auto found = objects_.find("obj:" + value->get<std::string>());
      if (found == objects_.end() || !found->second.contains("value")) return nullptr;
      value = &found->second["value"];
    }
    // A null entry in a PDF dictionary means the same as no entry, so the default applies.
    return value->is_null() ? nullptr : value;
  }

  json dictionary_;
  const std::map<std::string, json>& objects_;
};

// Returns a reference into the map, to the static null or to the argument itself, so the argument
// must live as long as the result is used.
const json& Resolve(const json& value, const std::map<std::string, json>& objects) {
  // Static, so that the reference returned for a dangling target stays valid after the call.
  static const json null;
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // Names are strings too, so the ending tells them apart: "5 0 R" is looked up as "obj:5 0 R",
    // while "/FlateDecode" comes back unchanged.
    if (text.size() > 2 && text.substr(text.size() - 2) == " R") {
      const auto found = objects.find("obj:" + text);
      if (found == objects.end() || !found->second.contains("value")) return null;
      return found->second["value"];
    }
  }
  return value;
}

// Tells whether a row is wider than the predictor stream allows, using the defaults of
// ApplyPredictor: 1 column, 1 color, 8 bits. Columns 100 with Colors 3 gives 2400 bits, or 300
// bytes. The pointers must not be null, which FilterList::Pointers ensures.
bool AbsurdPredictorRow(const std::vector<const DecodeParameters*>& parameters) {
  for (const DecodeParameters* p : parameters) {
    if (p->GetInteger("Predictor", 1) == 1) continue;
    // The leading 1.0 makes the whole product a double, so huge values from a damaged file cannot
    // overflow 32-bit integers and seem small.
    const double bits = 1.0 * p->GetInteger("Columns", 1) * p->GetInteger("Colors", 1) *
                        p->GetImageEntryInteger("BitsPerComponent", true).value_or(8);
    if (bits / 8 > PredictorDataBlockStream::kMaxRowBytes) return true;
  }
  return false;
}

// The filters and decode parameters of a stream in qpdf's JSON; empty when
// the filters are not all among `accepted` (or the entries are malformed).
struct FilterList {
  std::vector<std::string> names;
  std::vector<JsonParameters> parameters;

  // The views point into names, and Pointers does the same with parameters, so the list must stay
  // alive and unchanged while they are in use.
  std::vector<std::string_view> Views() const { return {names.begin(), names.end()}; }
  std::vector<const DecodeParameters*> Pointers() const {
    std::vector<const DecodeParameters*> out;
    for (const auto& p : parameters) out.push_back(&p);
    return out;
  }
};

// Brings the forms a stream dictionary allows, one name or an array and one dictionary, an array
// or none, into two lists of equal length.
FilterList FiltersOf(const json& dictionary, const std::map<std::string, json>& objects,
                     const std::set<std::string>& accepted) {
  FilterList list;
  if (!dictionary.contains("/Filter")) return list;
  json filter = Resolve(dictionary["/Filter"], objects);
  // A single name becomes an array of one, so that the loop below handles both forms.
  if (filter.is_string()) filter = json::array({filter});
  json parms =
      dictionary.contains("/DecodeParms") ? Resolve(dictionary["/DecodeParms"], objects) : json();
  // Without DecodeParms the value is null and is wrapped as one null entry. That entry later gives
  // parameters that answer every query with the default.
  if (!parms.is_array()) parms = json::array({parms});
  // A single parameter entry may stand beside several filters and is then used for each of them.
  // Otherwise the counts must agree: three filters with two entries give an empty list.
  if (!filter.is_array() || (filter.size() != parms.size() && parms.size() != 1)) return {};
  for (std::size_t k = 0; k < filter.size(); ++k) {
    const json& name = Resolve(filter[k], objects);
    // One filter outside the accepted set drops the whole list, names already gathered included,
    // because a chain run halfway could not be compared with anything.
    if (!name.is_string() || !accepted.count(name.get<std::string>())) return {};
    // The set holds names with their slash, but the filter table has them without it.
    list.names.push_back(name.get<std::string>().substr(1));
    list.parameters.emplace_back(
        Resolve(parms.size() == filter.size() ? parms[k] : parms[0], objects), objects);
  }
  return list;
}

TEST(FilterCorpus, StreamsDecodeAsQpdfDecodesThem) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::set<std::string> generalised = {"/FlateDecode", "/LZWDecode", "/ASCII85Decode",
                                             "/ASCIIHexDecode", "/RunLengthDecode"};
  int compared = 0, files = 0;
  std::map<std::string, int> by_filter;
  for (const fs::path& file : SampleOfCorpus(corpus, 25, 2 << 20)) {
    if (Encrypted(file)) continue;
    // The file is read twice: "none" gives the stored bytes, our input, and "specialized" gives
    // the decoded ones, the expected output.
    const auto raw = QpdfObjects(file, "none");
    const auto decoded = QpdfObjects(file, "specialized");
    ++files;
    for (const auto& [key, object] : raw) {
      if (!object.contains("stream")) continue;
      const json& dictionary = object["stream"]["dict"];
      if (!dictionary.contains("/Filter")) continue;
      // When qpdf decodes a stream it also takes /Filter out of the dictionary, so an entry that
      // is still there means the data was left encoded.
      const auto theirs = decoded.find(key);
      if (theirs == decoded.end() || theirs->second["stream"]["dict"].contains("/Filter"))
        continue;  // qpdf could not decode it
      const FilterList filters = FiltersOf(dictionary, raw, generalised);
      if (filters.names.empty()) continue;
      const auto views = filters.Views();
      const auto parameters = filters.Pointers();
      const auto& names = filters.names;
      const std::string input = Base64(object["stream"]["data"].get<std::string>());
      const std::string expected = Base64(theirs->second["stream"]["data"].get<std::string>());
      std::string ours;
      try {
        // Building the chain and draining it both stand inside the try, because a factory can
        // refuse its parameters and a decoder can fail on the data much later.
        auto stream = ApplyFilters(MakeChunkStream(SplitInto(input, {4096})), views, parameters,
                                   true, nullptr);
        ours = DrainStream(*stream);
      } catch (const mvk::corrupt_data&) {
        // Refused on purpose: a predictor row beyond any real image.
        EXPECT_TRUE(AbsurdPredictorRow(parameters)) << file << " " << key;
        // A refusal is accepted only for an oversized predictor row and is not counted as a
        // comparison; any other corrupt_data has already failed the check above.
        continue;
      } catch (const std::exception& e) {
        ADD_FAILURE() << file << " " << key << ": " << typeid(e).name();
        continue;
      }
      EXPECT_TRUE(ours == expected)
          << file << " " << key << " (" << names[0] << (names.size() > 1 ? "..." : "")
          << "): " << ours.size() << " bytes, qpdf " << expected.size();
      ++compared;
      // Counted under the last filter of the chain, the one whose output was compared.
      ++by_filter[names.back()];
    }
  }
  std::string summary;
  for (const auto& [name, count] : by_filter) summary += name + " " + std::to_string(count) + " ";
  std::cout << "compared " << compared << " streams of " << files << " files: " << summary << "\n";
  // Most streams can leave the loop early through a continue, so without this floor a run that
  // compared nothing would pass.
  EXPECT_GT(compared, 100);
}

// Images pdfimages lists for a file: (image number, object number, encoding).
std::vector<std::tuple<int, int, std::string>> ListImages(const fs::path& file) {
  std::vector<std::tuple<int, int, std::string>> images;
  std::istringstream lines(RunCommand("pdfimages -list " + ShellQuote(file) + " 2>/dev/null").out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
    // Eleven words must be read up to the object number, so lines with fewer, such as the rule
    // under the header, are dropped.
    if (!(words >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >>
          interp >> object))
      continue;
    // The header line has enough words to get this far, but its first one is not a number. The
    // cast is needed because isdigit is undefined for negative values.
    if (!std::isdigit(static_cast<unsigned char>(page[0]))) continue;
    images.emplace_back(std::stoi(num), std::stoi(object), enc);
  }
  return images;
}

// A plain search of the raw bytes, cheap enough to run before the external tools. A filter name
// that stands only inside a compressed object is not seen, and the file is passed over.
bool Mentions(const fs::path& file, const std::string& word) {
  return folivo::testing::ReadFile(file).find(word) != std::string::npos;
}

TEST(FilterCorpus, CcittImagesDecodeAsPdfimagesExtractsThem) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdfimages");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  // CCITT data may be wrapped in Flate or one of the ASCII filters, so these are accepted too; a
  // chain without CCITTFaxDecode is skipped below.
  const std::set<std::string> accepted = {"/CCITTFaxDecode", "/FlateDecode", "/ASCII85Decode",
                                          "/ASCIIHexDecode"};
  int compared = 0;
  for (const fs::path& file : SampleOfCorpus(corpus, 1, 2 << 20)) {
    if (!Mentions(file, "CCITTFaxDecode") || Encrypted(file)) continue;
    const auto images = ListImages(file);
    const auto objects = QpdfObjects(file, "none");
    // The process id keeps test runs at the same time apart. The folder is removed after each
    // file, so that extracted images of one file are never compared with the next.
    const fs::path folder =
        fs::temp_directory_path() / ("folivo-ccitt-" + std::to_string(getpid()));
    fs::create_directories(folder);
    RunCommand("pdfimages " + ShellQuote(file) + " " + ShellQuote(folder / "i") + " 2>/dev/null");
    std::set<int> seen;
    for (const auto& [number, id, encoding] : images) {
      // An object drawn several times is listed several times but compared once. The encoding is
      // tested first, so a row of another encoding does not mark the id as seen.
      if (encoding != "ccitt" || !seen.insert(id).second) continue;
      // The key is built with generation 0, so an object of another generation is not found and is
      // skipped.
      const auto found = objects.find("obj:" + std::to_string(id) + " 0 R");
      if (found == objects.end() || !found->second.contains("stream")) continue;
      const json& dictionary = found->second["stream"]["dict"];
      const FilterList filters = FiltersOf(dictionary, objects, accepted);
      // pdfimages lists a soft mask under its image's number: skip those.
      if (std::find(filters.names.begin(), filters.names.end(), "CCITTFaxDecode") ==
          filters.names.end())
        continue;
      char name[32];
      // pdfimages numbers its output with at least three digits: image 7 is i-007.pbm.
      std::snprintf(name, sizeof name, "i-%03d.pbm", number);
      const std::string expected =
          folivo::testing::PnmPixels(folivo::testing::ReadFile(folder / name));
      if (expected.empty()) continue;
      std::string ours;
      try {
        auto stream =
            ApplyFilters(MakeChunkStream(SplitInto(
                             Base64(found->second["stream"]["data"].get<std::string>()), {4096})),
                         filters.Views(), filters.Pointers(), true, nullptr);
        ours = DrainStream(*stream);
      } catch (const std::exception& e) {
        ADD_FAILURE() << file << " image " << number << ": " << typeid(e).name();
        continue;
      }
      // PBM counts 1 as black; the filter's bits follow BlackIs1 and the
      // image's Decode array is pdfimages' business: compare the pixels
      // either way round, the padding after each row excepted.
      const int width = dictionary.value("/Width", 0);
      // Rows are padded to whole bytes: a width of 10 takes 2 bytes.
      const std::size_t row = (width + 7) / 8;
      // Output beyond the expected size is cut off and not compared. Output that is too short
      // keeps its size and fails the size test below.
      ours.resize(std::min(ours.size(), expected.size()));
      // Keeps only the bits of the last byte that hold pixels. For a width of 10 the shift is 6
      // and the mask 0xC0, two pixels; for 16 the outer % 8 turns a shift of 8 into 0, and the
      // mask stays 0xFF.
      const std::uint8_t tail = static_cast<std::uint8_t>(0xFF << ((8 - width % 8) % 8));
      bool same = ours.size() == expected.size(), inverse = same;
      for (std::size_t k = 0; k < ours.size() && (same || inverse); ++k) {
        // Only the last byte of a row has padding. A row of 0, from a missing Width, would make
        // the remainder undefined, so it is tested first and every byte is then compared in full.
        const std::uint8_t mask = row && k % row == row - 1 ? tail : 0xFF;
        const auto a = static_cast<std::uint8_t>(ours[k]),
                   b = static_cast<std::uint8_t>(expected[k]);
        same = same && ((a ^ b) & mask) == 0;
        // One of the two must hold for the entire image: a picture that is partly equal and partly
        // inverted loses both. The mask also clears the high bits that ~b gets when it is promoted
        // to int.
        inverse = inverse && ((a ^ ~b) & mask) == 0;
      }
      EXPECT_TRUE(same || inverse) << file << " image " << number << " (object " << id << ")";
      ++compared;
    }
    fs::remove_all(folder);
  }
  std::cout << "compared " << compared << " CCITT images\n";
  EXPECT_GE(compared, 15);
}

TEST(FilterCorpus, DctImagesDecodeAsDjpegDecodesThem) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdfimages");
  FOLIVO_PROGRAM_OR_SKIP("djpeg");
  int compared = 0;
  for (const fs::path& file : SampleOfCorpus(corpus, 6, 1 << 20)) {
    if (!Mentions(file, "DCTDecode") || Encrypted(file)) continue;
    const fs::path folder = fs::temp_directory_path() / ("folivo-dct-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // With -j, pdfimages writes DCT data out as JPEG files without decoding it, so djpeg and our
    // stream get the same bytes.
    RunCommand("pdfimages -j " + ShellQuote(file) + " " + ShellQuote(folder / "i") +
               " 2>/dev/null");
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".jpg" || entry.file_size() > 300000) continue;
      const std::string jpeg = folivo::testing::ReadFile(entry.path());
      // An Adobe marker beside a JFIF one is read differently on purpose.
      if (jpeg.find("JFIF") != std::string::npos && jpeg.find("Adobe") != std::string::npos)
        continue;
      // Full size and a quarter, to cover scaled decoding as well; djpeg gets the same scale as a
      // fraction.
      for (int scale : {1, 4}) {
        const auto theirs = RunCommand("djpeg -pnm -scale 1/" + std::to_string(scale) + " " +
                                       ShellQuote(entry.path()) + " 2>/dev/null");
        if (theirs.exit_code != 0 || theirs.out.size() < 2) continue;  // CMYK, or damaged
        std::string ours;
        try {
          pdf::render::JPGStream stream(MakeChunkStream(SplitInto(jpeg, {4096})));
          // djpeg turns CMYK into RGB for its PPM output; the filter does not.
          if (stream.bytes_per_pixel() == 4) break;
          // The scale has to be set before the first scanline is read, hence before the drain. The
          // size is not needed, so both pointers are null.
          stream.image().StartDecode(scale, nullptr, nullptr);
          ours = DrainStream(stream);
        } catch (const std::exception& e) {
          ADD_FAILURE() << file << " " << entry.path().filename() << ": " << typeid(e).name();
          continue;
        }
        // PnmPixels drops the PNM header, which our stream does not produce, and leaves the
        // samples to compare.
        EXPECT_TRUE(ours == folivo::testing::PnmPixels(theirs.out))
            << file << " " << entry.path().filename() << " at 1/" << scale;
        ++compared;
      }
    }
    fs::remove_all(folder);
  }
  std::cout << "compared " << compared << " DCT decodings\n";
  EXPECT_GT(compared, 10);
}

}  // namespace
}  // namespace morvane::data_io
