// Agreement with qpdf on real files: for a sample of the shared corpus (the
// unencrypted files qpdf reads without a warning), the same object numbers
// and the same value for every object, as `qpdf --json` gives them. A sample
// keeps the test short; FOLIVO_FULL_CORPUS=1 compares every such file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace morvane::pdf::store {
namespace {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using nlohmann::json;

constexpr std::size_t kSampleStep = 9;
constexpr std::uintmax_t kSizeLimit = 1 << 20;

std::vector<fs::path> Sample(const fs::path& corpus) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus))
    if (entry.is_regular_file() && entry.path().extension() == ".pdf" &&
        entry.file_size() <= kSizeLimit)
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  if (std::getenv("FOLIVO_FULL_CORPUS")) return files;
  std::vector<fs::path> sample;
  for (std::size_t k = 0; k < files.size(); k += kSampleStep) sample.push_back(files[k]);
  return sample;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text qpdf shows for a text string it could decode; empty when the
// bytes are not a form this test decodes (PDFDocEncoding beyond ASCII).
std::optional<std::string> DecodedText(std::string_view bytes) {
  std::string out;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      std::uint32_t c =
          static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]);
      if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
        const std::uint32_t low = static_cast<unsigned char>(bytes[i + 2]) << 8 |
                                  static_cast<unsigned char>(bytes[i + 3]);
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
      AppendUtf8(out, c);
    }
    return out;
  }
  for (unsigned char c : bytes)
    if (c >= 0x80) return std::nullopt;
  return std::string(bytes);
}

class Comparison {
 public:
  // Compares ours with theirs; where they differ, what is the first
  // difference. Text qpdf decodes in ways this test does not is skipped.
  bool Same(const Object& ours, const json& theirs, std::string& why) {
    const ObjectValue& v = ours.GetValue();
    switch (v.kind) {
      case ObjectKind::kNull:
        return Expect(theirs.is_null(), why, "null");
      case ObjectKind::kBoolean:
        return Expect(theirs.is_boolean() && theirs.get<bool>() == (v.boolean != 0), why, "bool");
      case ObjectKind::kInteger:
      case ObjectKind::kInteger64:
        return Expect(theirs.is_number_integer() && theirs.get<std::int64_t>() == v.GetInteger64(),
                      why, "integer " + std::to_string(v.GetInteger64()));
      case ObjectKind::kReal:
        return Expect(theirs.is_number() && std::fabs(theirs.get<double>() - v.real) <=
                                                1e-6 * std::max(1.0, std::fabs(v.real)),
                      why, "real " + std::to_string(v.real));
      case ObjectKind::kName: {
        if (!theirs.is_string()) return Expect(false, why, "name");
        const std::string text = theirs.get<std::string>();
        if (text.rfind("n:", 0) == 0) return Skip();
        return Expect(text == "/" + std::string(ours.GetBytes()), why,
                      "name /" + std::string(ours.GetBytes()));
      }
      case ObjectKind::kString: {
        if (!theirs.is_string()) return Expect(false, why, "string");
        const std::string text = theirs.get<std::string>();
        if (text.rfind("b:", 0) == 0)
          return Expect(text.substr(2) == Hex(ours.GetBytes()), why, "string bytes");
        const std::optional<std::string> decoded = DecodedText(ours.GetBytes());
        if (!decoded) return Skip();
        return Expect(text == "u:" + *decoded, why, "string (" + *decoded + ")");
      }
      case ObjectKind::kReference:
        return Expect(theirs.is_string() && theirs.get<std::string>() ==
                                                std::to_string(v.reference->number) + " " +
                                                    std::to_string(v.reference->generation) + " R",
                      why, "reference");
      case ObjectKind::kArray: {
        const Array array = ours.AsArray();
        if (!theirs.is_array() || theirs.size() != array.size())
          return Expect(false, why, "array of " + std::to_string(array.size()));
        for (std::size_t i = 0; i < array.size(); ++i)
          if (!Same(array.GetUnresolved(i), theirs[i], why)) return false;
        return true;
      }
      case ObjectKind::kDictionary: {
        if (!theirs.is_object()) return Expect(false, why, "dictionary");
        std::set<std::string> keys;
        for (const auto& [key, value] : ours.AsDictionary()) {
          // A key with null for value is an absent key.
          if (value.IsNull()) continue;
          const std::string name = "/" + std::string(key);
          if (!keys.insert(name).second) continue;    // the first of a repeated key counts
          if (!theirs.contains(name)) return Skip();  // a name qpdf writes otherwise
          if (!Same(value, theirs[name], why)) {
            why = name + ": " + why;
            return false;
          }
        }
        return Expect(keys.size() == theirs.size(), why,
                      "dictionary of " + std::to_string(keys.size()) + " keys");
      }
      default:
        return Expect(false, why, "kind " + std::to_string(static_cast<int>(v.kind)));
    }
  }

  int skipped = 0;

 private:
  bool Skip() {
    ++skipped;
    return true;
  }
  static bool Expect(bool same, std::string& why, const std::string& ours) {
    if (!same) why = "ours is " + ours;
    return same;
  }
};

TEST(StoreAgainstQpdf, SameObjectsAndValues) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  int files = 0, objects = 0;
  Comparison comparison;
  for (const fs::path& file : Sample(corpus)) {
    const std::string quoted = ShellQuote(file.string());
    if (RunCommand("qpdf --is-encrypted " + quoted + " 2>/dev/null").exit_code == 0) continue;
    const auto result = RunCommand("qpdf --json=2 --json-key=qpdf --json-stream-data=none " +
                                   quoted + " 2>/dev/null");
    // Files qpdf warns about (repaired, lenient parses) differ by design.
    if (result.exit_code != 0) continue;
    const json document = json::parse(result.out, nullptr, false);
    if (document.is_discarded()) continue;
    const json& theirs = document["qpdf"][1];

    SCOPED_TRACE(file.string());
    ++files;
    // A file qpdf reads without a warning may still be one this reader
    // repairs (entries of irregular width): the objects must agree all the
    // same.
    Store store(mvk::make_shared_file_data_store(file.c_str()));

    std::set<std::string> our_keys;
    for (std::int32_t n = 1; n <= store.GetHighestObjectNumber(); ++n) {
      const XRefEntry entry = store.FindXRefEntry(n);
      if (entry.type == XRefEntry::kInUse || entry.type == XRefEntry::kCompressed)
        our_keys.insert("obj:" + std::to_string(n) + " " + std::to_string(entry.generation) + " R");
    }
    // qpdf leaves out objects whose value is null, and lists besides those
    // of the file's cross-reference data the cross-reference stream it
    // read, the older generations of numbers reused, and the targets of
    // dangling references (as null objects).
    std::set<std::string> their_keys;
    for (const auto& [key, value] : theirs.items()) {
      int number = 0, generation = 0;
      if (std::sscanf(key.c_str(), "obj:%d %d R", &number, &generation) != 2) continue;
      const bool dangling = value.contains("value") && value["value"].is_null();
      const bool xref_stream =
          value.contains("stream") && value["stream"]["dict"].value("/Type", "") == "/XRef";
      const XRefEntry entry = store.FindXRefEntry(number);
      const bool older_generation =
          entry.type == XRefEntry::kInUse && entry.generation != generation;
      if (!dangling && !older_generation && !(xref_stream && !our_keys.count(key)))
        their_keys.insert(key);
    }
    for (auto it = our_keys.begin(); it != our_keys.end();) {
      int number = 0, generation = 0;
      std::sscanf(it->c_str(), "obj:%d %d R", &number, &generation);
      if (!their_keys.count(*it) && store.GetObject({number, generation}).IsNull())
        it = our_keys.erase(it);
      else
        ++it;
    }
    std::vector<std::string> ours_only, theirs_only;
    std::set_difference(our_keys.begin(), our_keys.end(), their_keys.begin(), their_keys.end(),
                        std::back_inserter(ours_only));
    std::set_difference(their_keys.begin(), their_keys.end(), our_keys.begin(), our_keys.end(),
                        std::back_inserter(theirs_only));
    EXPECT_TRUE(ours_only.empty() && theirs_only.empty())
        << "objects only we have: " << ::testing::PrintToString(ours_only)
        << "; only qpdf has: " << ::testing::PrintToString(theirs_only);

    for (const auto& [key, value] : theirs.items()) {
      if (!their_keys.count(key)) continue;
      int number = 0, generation = 0;
      std::sscanf(key.c_str(), "obj:%d %d R", &number, &generation);
      ++objects;
      // A cross-reference stream qpdf read keeps its place in qpdf's cache
      // even when its own entry is wrong; it matters only as cross-reference
      // data, which the tests above compare.
      if (value.contains("stream") && value["stream"]["dict"].value("/Type", "") == "/XRef")
        continue;
      std::string why;
      try {
        const Object ours = store.GetObject({number, generation});
        const bool same = value.contains("stream")
                              ? comparison.Same(ours, value["stream"]["dict"], why)
                              : comparison.Same(ours, value["value"], why);
        EXPECT_TRUE(same) << key << ": " << why << "; qpdf: " << value.dump().substr(0, 300);
      } catch (const std::exception& e) {
        ADD_FAILURE() << key << ": " << typeid(e).name();
      }
    }
  }
  std::cout << "compared " << objects << " objects of " << files << " files with qpdf ("
            << comparison.skipped << " values qpdf writes in a form not compared)\n";
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace morvane::pdf::store
