// Test support only (used by the *_test.cpp files of this folder): writes
// small PDF files in memory, computing every offset, so that tests can state
// the cross-reference forms and damage they need in a few lines; and opens
// a store over such bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/store.h"

namespace morvane::pdf::store::testing {

// A stream object's body: the dictionary's entries and the data, with its
// direct Length.
inline std::string StreamObject(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

class TestPdf {
 public:
  // prefix comes before the header; offsets count from the header.
  explicit TestPdf(std::string prefix = "", std::string header = "%PDF-1.7\n")
      : bytes_(std::move(prefix)), header_(bytes_.size()) {
    bytes_ += header;
  }

  // Position of the next byte, relative to the header.
  std::uint64_t Position() const { return bytes_.size() - header_; }

  std::uint64_t Raw(const std::string& text) {
    const std::uint64_t at = Position();
    bytes_ += text;
    return at;
  }

  // "n g obj", the body, "endobj".
  std::uint64_t Object(int number, const std::string& body, int generation = 0) {
    offsets_[number] = Position();
    return Raw(std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body +
               "\nendobj\n");
  }
  std::uint64_t Offset(int number) const { return offsets_.at(number); }

  // A stream object with data and a direct Length.
  std::uint64_t Stream(int number, const std::string& dictionary_entries, const std::string& data) {
    return Object(number, StreamObject(dictionary_entries, data));
  }

  // A table entry for an object written before, or a free one.
  std::string InUse(int number, int generation = 0) const {
    return Entry(Offset(number), generation, 'n');
  }
  static std::string Entry(std::uint64_t offset, int generation, char type) {
    char row[32];
    std::snprintf(row, sizeof row, "%010llu %05d %c\r\n", static_cast<unsigned long long>(offset),
                  generation, type);
    return row;
  }
  static std::string Free() { return Entry(0, 65535, 'f'); }

  // "xref", subsections {first, entries}, "trailer" and the dictionary, and
  // the tail pointing at the table. Returns the table's offset.
  std::uint64_t Table(const std::vector<std::pair<int, std::vector<std::string>>>& subsections,
                      const std::string& trailer) {
    const std::uint64_t at = Raw("xref\n");
    for (const auto& [first, rows] : subsections) {
      bytes_ += std::to_string(first) + " " + std::to_string(rows.size()) + "\n";
      for (const std::string& row : rows) bytes_ += row;
    }
    bytes_ += "trailer\n" + trailer + "\n";
    Tail(at);
    return at;
  }
  // A table listing objects 0 to size − 1 (those not written are free).
  std::uint64_t FullTable(int size, const std::string& trailer_entries) {
    std::vector<std::string> rows{Free()};
    for (int n = 1; n < size; ++n) rows.push_back(offsets_.count(n) ? InUse(n) : Free());
    return Table({{0, rows}}, "<< /Size " + std::to_string(size) + " " + trailer_entries + " >>");
  }

  void Tail(std::uint64_t startxref) {
    bytes_ += "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
  }

  // Binary fields of a cross-reference stream entry.
  static std::string Fields(const std::vector<std::uint64_t>& values,
                            const std::vector<int>& widths) {
    std::string out;
    for (std::size_t i = 0; i < widths.size(); ++i)
      for (int b = widths[i] - 1; b >= 0; --b)
        out += static_cast<char>((values[i] >> (8 * b)) & 0xFF);
    return out;
  }

  // An uncompressed cross-reference stream object and the tail pointing at
  // it. Returns its offset.
  std::uint64_t XRefStream(int number, const std::string& data, const std::string& entries) {
    const std::uint64_t at = Stream(number, "/Type /XRef " + entries, data);
    Tail(at);
    return at;
  }

  // An uncompressed object stream of (number, body) pairs.
  std::uint64_t ObjectStream(int number, const std::vector<std::pair<int, std::string>>& objects,
                             const std::string& extra = "") {
    std::string pairs, bodies;
    for (const auto& [n, body] : objects) {
      pairs += std::to_string(n) + " " + std::to_string(bodies.size()) + " ";
      bodies += body + "\n";
    }
    return Stream(number,
                  "/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                      std::to_string(pairs.size()) + " " + extra,
                  pairs + bodies);
  }

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::size_t header_;
  std::map<int, std::uint64_t> offsets_;
};

inline std::shared_ptr<mvk::data_store> MemoryData(const std::string& bytes) {
  return std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
}

inline std::unique_ptr<Store> OpenBytes(const std::string& bytes) {
  return std::make_unique<Store>(MemoryData(bytes));
}

// A data source that takes the linearized open, as a progressive one would,
// and records the ranges it is asked for.
class LinearizedData : public mvk::owned_memory_data_store {
 public:
  explicit LinearizedData(const std::string& bytes)
      : owned_memory_data_store(bytes.data(), bytes.size()) {}
  bool use_linearized_open(std::uint64_t&, data_io::BufferedStream&) override { return true; }
  void request_ranges(const std::set<mvk::byte_range>& ranges) override {
    requests.push_back(ranges);
  }
  std::vector<std::set<mvk::byte_range>> requests;
};

// The Title of the trailer's Info dictionary.
inline std::string Title(Store& store) {
  return std::string(
      store.GetTrailer().AsDictionary().GetDictionary("Info").GetString("Title").GetBytes());
}

// The usual small document: catalog 1, pages 2, page 3, Info 4 with Title.
inline void WriteDocument(TestPdf& pdf, const std::string& title = "test") {
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  pdf.Object(4, "<< /Title (" + title + ") >>");
}

}  // namespace morvane::pdf::store::testing
