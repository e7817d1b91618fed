// Test support only (used by the *_test.cpp files of the store): compares
// store values with the objects of `qpdf --json=2`, where strings are
// "u:" text or "b:" hexadecimal bytes, names "/" text and references
// "n g R".
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/object.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace morvane::pdf::store::testing {

using nlohmann::json;

inline std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

inline void AppendUtf8(std::string& out, std::uint32_t c) {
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
inline std::optional<std::string> DecodedText(std::string_view bytes) {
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
        const bool signature = theirs.contains("/ByteRange");
        for (const auto& [key, value] : ours.AsDictionary()) {
          // A key with null for value is an absent key.
          if (value.IsNull()) continue;
          const std::string name = "/" + std::string(key);
          if (!keys.insert(name).second) continue;  // the first of a repeated key counts
          // qpdf decrypts the Contents of untyped signature dictionaries;
          // the store's own tests check them.
          if (signature && name == "/Contents" && theirs.contains(name)) {
            Skip();
            continue;
          }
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

inline std::string DecodeBase64(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

inline std::string ReadAll(mvk::data_block_stream& stream) {
  std::string bytes;
  for (mvk::data_block b = stream.next_block(); !b.empty(); b = stream.next_block())
    bytes.append(reinterpret_cast<const char*>(b.data), b.length);
  return bytes;
}

// Compares every object qpdf lists for a file (opened with the password)
// with the store's: values, stream dictionaries, and stream data as qpdf
// decodes them (or, where it leaves a filter in place, as stored after
// decryption). Answers how many objects were compared; -1 when qpdf warns
// about the file (repaired or leniently read files differ by design).
inline int CompareObjectsWithQpdf(Store& store, const std::filesystem::path& file,
                                  const std::string& password, Comparison& comparison) {
  bool warned = false;
  auto qpdf = [&](const char* stream_data) {
    const auto result = folivo::testing::RunCommand(
        std::string("qpdf --json=2 --json-key=qpdf --json-stream-data=") + stream_data +
        " --password=" + folivo::testing::ShellQuote(password) + " " +
        folivo::testing::ShellQuote(file.string()) + " 2>/dev/null");
    const json document = json::parse(result.out, nullptr, false);
    warned = warned || result.exit_code != 0 || document.is_discarded();
    return warned ? json::object() : document["qpdf"][1];
  };
  const json values = qpdf("none");
  const json data = qpdf("inline");
  if (warned) return -1;
  int compared = 0;
  for (const auto& [key, value] : values.items()) {
    int number = 0, generation = 0;
    if (std::sscanf(key.c_str(), "obj:%d %d R", &number, &generation) != 2) continue;
    const bool is_stream = value.contains("stream");
    if (is_stream && value["stream"]["dict"].value("/Type", "") == "/XRef") continue;
    std::string why;
    try {
      const Object ours = store.GetObject({number, generation});
      const bool same = is_stream ? comparison.Same(ours, value["stream"]["dict"], why)
                                  : comparison.Same(ours, value["value"], why);
      EXPECT_TRUE(same) << key << ": " << why << "; qpdf: " << value.dump().substr(0, 300);
      if (is_stream && data.contains(key)) {
        const json& theirs = data[key]["stream"];
        const Dictionary stream = ours.AsDictionary();
        // qpdf drops the filters it decoded from the dictionary it shows.
        const bool decoded = !theirs["dict"].contains("/Filter");
        const std::string bytes =
            ReadAll(decoded ? *stream.OpenStream(true, nullptr) : *stream.OpenDecryptedStream());
        EXPECT_EQ(bytes, DecodeBase64(theirs.value("data", "")))
            << key << (decoded ? " decoded" : " as stored");
      }
      ++compared;
    } catch (const std::exception& e) {
      ADD_FAILURE() << key << ": " << typeid(e).name();
    }
  }
  return compared;
}

}  // namespace morvane::pdf::store::testing
