// Opening a stream's data: where they end without a Length, the filters
// named by Filter with their DecodeParms, and where the object's decrypter
// comes in the chain.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/security/decrypter.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "tests/support/chunked_data.h"
#include "tests/support/testing.h"

namespace morvane::pdf::store {
namespace {

using folivo::testing::DrainStream;
using testing::OpenBytes;
using testing::TestPdf;
using testing::WriteDocument;

constexpr char kPlain[] = "BT /F1 12 Tf (hello) Tj ET";
constexpr std::uint8_t kMask = 0x5A;

std::string Masked(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(c ^ kMask);
  return bytes;
}

std::string Deflated(const std::string& bytes) {
  uLongf length = compressBound(bytes.size());
  std::string out(length, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &length,
           reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  out.resize(length);
  return out;
}

// Undoes Masked block by block.
class UnmaskStream : public mvk::data_block_stream {
 public:
  explicit UnmaskStream(mvk::owned_data_block_stream source) : source_(std::move(source)) {}
  mvk::data_block next_block() override {
    const mvk::data_block block = source_->next_block();
    if (block.empty()) return block;
    std::string bytes(reinterpret_cast<const char*>(block.data), block.length);
    return mvk::make_data_block_copy(Masked(bytes).data(), bytes.size());
  }
  void rewind() override { source_->rewind(); }
  bool at_end() override { return source_->at_end(); }

 private:
  mvk::owned_data_block_stream source_;
};

// A decrypter whose "encryption" is a mask, recording how it was asked.
class MaskDecrypter : public security::Decrypter {
 public:
  explicit MaskDecrypter(bool encrypts_metadata = true) : encrypts_metadata_(encrypts_metadata) {}
  mvk::owned_data_block_stream DecryptStream(mvk::owned_data_block_stream stream) override {
    calls.push_back("stream");
    return mvk::make_engine_unique<UnmaskStream>(std::move(stream));
  }
  mvk::owned_data_block_stream DecryptWithCryptFilter(mvk::owned_data_block_stream stream,
                                                      const Object& parameters) override {
    calls.push_back(parameters.IsNull() ? "crypt" : "crypt with parameters");
    return mvk::make_engine_unique<UnmaskStream>(std::move(stream));
  }
  security::StringDecrypter* MakeStringDecrypter(mvk::transient_heap&) override { return nullptr; }
  std::uint64_t MemorySize() const override { return 0; }
  std::optional<security::KeyBytes> StreamKey() const override { return std::nullopt; }
  std::optional<security::KeyBytes> StringKey() const override { return std::nullopt; }
  bool EncryptsMetadata() const override { return encrypts_metadata_; }

  std::vector<std::string> calls;

 private:
  bool encrypts_metadata_;
};

// A file whose object 5 is a stream with the given entries and data.
std::unique_ptr<Store> WithStream(const std::string& entries, const std::string& data) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Stream(5, entries, data);
  pdf.FullTable(6, "/Root 1 0 R");
  return OpenBytes(pdf.bytes());
}

std::string Open(Store& store, security::Decrypter* decrypter) {
  std::shared_ptr<IndirectObject> object = store.GetIndirectObject({5, 0}, true);
  object->set_decrypter(decrypter);
  const std::string bytes = DrainStream(
      *Object::FromIndirectObject(&store, object).AsDictionary().OpenStream(true, nullptr));
  object->set_decrypter(nullptr);
  return bytes;
}

TEST(DictionaryStream, DecryptionComesBeforeTheFilters) {
  MaskDecrypter plain_data;
  EXPECT_EQ(Open(*WithStream("", Masked(kPlain)), &plain_data), kPlain);
  EXPECT_EQ(plain_data.calls, std::vector<std::string>{"stream"});

  MaskDecrypter flate;
  EXPECT_EQ(Open(*WithStream("/Filter /FlateDecode", Masked(Deflated(kPlain))), &flate), kPlain);
  EXPECT_EQ(flate.calls, std::vector<std::string>{"stream"});
}

TEST(DictionaryStream, ACryptFilterDecryptsWhereItStands) {
  MaskDecrypter decrypter;
  auto store = WithStream("/Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null]",
                          Masked(Deflated(kPlain)));
  EXPECT_EQ(Open(*store, &decrypter), kPlain);
  EXPECT_EQ(decrypter.calls, std::vector<std::string>{"crypt with parameters"});
  // Without a decrypter, Crypt is a filter this system does not have.
  EXPECT_THROW(Open(*store, nullptr), mvk::unimplemented);
}

TEST(DictionaryStream, MetadataLeftInTheClearStaysSo) {
  MaskDecrypter clear_metadata(false);
  EXPECT_EQ(Open(*WithStream("/Type /Metadata /Subtype /XML", kPlain), &clear_metadata), kPlain);
  EXPECT_TRUE(clear_metadata.calls.empty());
  MaskDecrypter other_streams(false);
  EXPECT_EQ(Open(*WithStream("", Masked(kPlain)), &other_streams), kPlain);
}

TEST(DictionaryStream, FiltersWithTheirParameters) {
  struct Case {
    std::string entries;
    std::string data;
    std::string expected;  // or the exception's name
  };
  const std::string hex_of_deflated = folivo::testing::Hex(Deflated(kPlain));
  const Case cases[] = {
      {"/Filter /AHx", "48656c6c6f>", "Hello"},  // readers accept abbreviations
      {"/Filter [/ASCIIHexDecode /FlateDecode]", hex_of_deflated + ">", kPlain},
      {"/Filter [/FlateDecode] /DecodeParms []", Deflated(kPlain), kPlain},
      {"/Filter [/FlateDecode] /DecodeParms << /Predictor 1 >>", Deflated(kPlain), "corrupt_data"},
      {"/Filter /FlateDecode /DecodeParms []", Deflated(kPlain), kPlain},
      {"/Filter /FlateDecode /DecodeParms 5", Deflated(kPlain), "corrupt_data"},
      {"/Filter (FlateDecode)", Deflated(kPlain), "corrupt_data"},
      {"/Filter [/FlateDecode 3]", Deflated(kPlain), "corrupt_data"},
      {"/Filter /NoSuchDecode", kPlain, "unimplemented"},
      {"/F (external.dat)", kPlain, "corrupt_data"},
  };
  for (const Case& c : cases) {
    std::string outcome;
    try {
      outcome = Open(*WithStream(c.entries, c.data), nullptr);
    } catch (const mvk::corrupt_data&) {
      outcome = "corrupt_data";
    } catch (const mvk::unimplemented&) {
      outcome = "unimplemented";
    }
    EXPECT_EQ(outcome, c.expected) << c.entries;
  }
}

std::string Outcome(const std::function<std::string()>& read) {
  try {
    return read();
  } catch (const mvk::corrupt_data&) {
    return "corrupt_data";
  } catch (const mvk::unimplemented&) {
    return "unimplemented";
  }
}

// Where the data end: a Length is trusted when "endstream" follows the data
// it gives; a wrong, unusable or missing one ends the data before
// "endstream" with their line end, as other readers take them; nothing
// reads past the end of the file.
TEST(DictionaryStream, DataRangeFromLength) {
  const std::string hundred(100, 'x');
  struct Case {
    std::string object;
    std::string expected;
  };
  const Case cases[] = {
      {"<< /Length 100 >>\nstream\n" + hundred + "\r\nendstream", hundred},
      {"<< /Length 102 >>\nstream\n" + hundred + "\r\nendstream", hundred + "\r\n"},
      {"<< /Length 110 >>\nstream\n" + hundred + "\r\nendstream", hundred + "\r\n"},
      {"<< /Length 90 >>\nstream\n" + hundred + "\r\nendstream", hundred + "\r\n"},
      {"<< >>\nstream\nabc\r\nendstream", "abc\r\n"},
      {"<< /Length null >>\nstream\nabc\nendstream", "abc\n"},
      {"<< /Length 12.0 >>\nstream\nabc\nendstream", "abc\n"},
      {"<< /Length -1 >>\nstream\nabc\nendstream", "abc\n"},
      {"<< /Length (3) >>\nstream\nabc\nendstream", "abc\n"},
      {"<< /Length 100000 >>\nstream\nabc\nendstream", "abc\n"},
      {"<< /Length 3 >>", "corrupt_data"},  // no data at all
  };
  for (const Case& c : cases) {
    TestPdf pdf;
    WriteDocument(pdf);
    pdf.Object(5, c.object);
    pdf.FullTable(6, "/Root 1 0 R");
    auto store = OpenBytes(pdf.bytes());
    EXPECT_EQ(Outcome([&] {
                return DrainStream(*store->GetObject({5, 0}).AsDictionary().OpenRawStream());
              }),
              c.expected)
        << c.object;
  }
  // Without a Length and without "endstream" after the data, nothing ends
  // them.
  {
    TestPdf pdf;
    WriteDocument(pdf);
    pdf.Object(5, "<< >>\nstream\nabc");
    pdf.FullTable(6, "/Root 1 0 R");
    auto store = OpenBytes(pdf.bytes());
    EXPECT_EQ(Outcome([&] {
                return DrainStream(*store->GetObject({5, 0}).AsDictionary().OpenRawStream());
              }),
              "corrupt_data");
  }
}

// Cross-reference streams are never encrypted: they are read as they are.
TEST(DictionaryStream, CrossReferenceStreamsAreNotDecrypted) {
  MaskDecrypter decrypter;
  EXPECT_EQ(Open(*WithStream("/Type /XRef /Size 1 /W [1 1 1]", kPlain), &decrypter), kPlain);
  EXPECT_TRUE(decrypter.calls.empty());
}

// Decrypted but not decoded: the default decryption, or the Crypt filters
// up to the first decode filter.
TEST(DictionaryStream, DecryptedDataStopBeforeTheFirstDecodeFilter) {
  auto read = [](Store& store, security::Decrypter* decrypter) {
    std::shared_ptr<IndirectObject> object = store.GetIndirectObject({5, 0}, true);
    object->set_decrypter(decrypter);
    const std::string bytes = DrainStream(
        *Object::FromIndirectObject(&store, object).AsDictionary().OpenDecryptedStream());
    object->set_decrypter(nullptr);
    return bytes;
  };
  MaskDecrypter decrypter;
  auto flate = WithStream("/Filter /FlateDecode", Masked(Deflated(kPlain)));
  EXPECT_EQ(read(*flate, &decrypter), Deflated(kPlain));
  EXPECT_EQ(read(*flate, nullptr), Masked(Deflated(kPlain)));
  MaskDecrypter crypt;
  auto store = WithStream("/Filter [/Crypt /FlateDecode]", Masked(Deflated(kPlain)));
  EXPECT_EQ(read(*store, &crypt), Deflated(kPlain));
  EXPECT_EQ(crypt.calls, std::vector<std::string>{"crypt"});
}

// The writer's view of data held in memory: Flate encodes (readers still
// get the plain bytes), no filter passes them, anything else fails.
TEST(DictionaryStream, ReplacedDataEncodedForWriting) {
  const std::string plain = std::string(kPlain) + std::string(300, 'z');
  auto encoded = [&](const std::string& entries, bool abbreviations) {
    auto store = WithStream(entries, "old");
    const Dictionary stream = store->GetObject({5, 0}).AsDictionary();
    stream.SetStreamData(plain.data(), plain.size());
    EXPECT_EQ(DrainStream(*stream.OpenReplacedStream()), plain);
    return Outcome([&] { return DrainStream(*stream.OpenEncodedReplacedStream(abbreviations)); });
  };
  auto inflated = [](const std::string& bytes) {
    std::string out(4096, '\0');
    uLongf length = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                   reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()) != Z_OK)
      return std::string("not flate");
    out.resize(length);
    return out;
  };
  EXPECT_EQ(inflated(encoded("/Filter /FlateDecode", false)), plain);
  EXPECT_EQ(inflated(encoded("/Filter [/FlateDecode]", false)), plain);
  EXPECT_EQ(inflated(encoded("/Filter /Fl", true)), plain);
  EXPECT_EQ(encoded("", false), plain);
  EXPECT_EQ(encoded("/Filter []", false), plain);
  EXPECT_EQ(encoded("/Filter /Fl", false), "unimplemented");
  EXPECT_EQ(encoded("/Filter /LZWDecode", false), "unimplemented");
  EXPECT_EQ(encoded("/Filter [/ASCIIHexDecode /FlateDecode]", false), "unimplemented");
  EXPECT_EQ(encoded("/Filter [/FlateDecode] /DecodeParms [<< >>]", false), "corrupt_data");
  EXPECT_EQ(encoded("/Filter [5]", false), "corrupt_data");
  EXPECT_EQ(encoded("/Filter (FlateDecode)", false), "corrupt_data");
  // Without replaced data there is nothing to encode.
  auto store = WithStream("/Filter /FlateDecode", Deflated(kPlain));
  EXPECT_THROW(store->GetObject({5, 0}).AsDictionary().OpenEncodedReplacedStream(false),
               mvk::corrupt_data);
}

TEST(DictionaryStream, FilterNames) {
  struct Case {
    std::string entries;
    std::vector<std::string> names;
    bool corrupt = false;
  };
  const Case cases[] = {
      {"", {}},
      {"/Filter null", {}},
      {"/Filter /FlateDecode", {"FlateDecode"}},
      {"/Filter [/ASCII85Decode /Fl]", {"ASCII85Decode", "Fl"}},
      {"/F /FlateDecode", {}},  // the abbreviation is not read
      {"/Filter [/A 5]", {}, true},
      {"/Filter 5", {}, true},
  };
  for (const Case& c : cases) {
    auto store = WithStream(c.entries, "data");
    const Dictionary stream = store->GetObject({5, 0}).AsDictionary();
    if (c.corrupt)
      EXPECT_THROW(stream.GetFilterNames(), mvk::corrupt_data) << c.entries;
    else
      EXPECT_EQ(stream.GetFilterNames(), c.names) << c.entries;
  }
}

}  // namespace
}  // namespace morvane::pdf::store
