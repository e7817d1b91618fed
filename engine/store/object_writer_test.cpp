/*
 * Checks the writer's output byte for byte, spacing included, along two paths. Single values are
 * parsed from PDF syntax and written back through Written; whole indirect objects come from a
 * small store and go through WriteObject. The stream tests cover data copied as stored, a Length
 * corrected to the data found, and data replaced in memory. Compressed output is checked by
 * inflating it again, so no test depends on the exact bytes the compressor chooses.
 */
#include "engine/store/object_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/foundation/data_io/zlib_data_block_stream.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::store {
namespace {

using data_io::BufferedOutputStream;

// The syntax becomes object 1 of its own store and is parsed first, so escapes are decoded before
// the writer encodes them again. The result is copied because the view belongs to the local
// stream.
std::string Written(const std::string& syntax) {
  testing::SyntaxStore objects({{1, syntax}});
  BufferedOutputStream out;
  WriteObjectValue(objects.Get(1), out);
  return std::string(out.view());
}

// Both texts are C strings and end at the first zero byte, so a case with a raw zero byte needs a
// test of its own.
struct ValueCase {
  const char* syntax;
  const char* written;
};

class ObjectWriterValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ObjectWriterValues, FollowTheSpacingAndEscapingRules) {
  EXPECT_EQ(Written(GetParam().syntax), GetParam().written);
}

// "/A#20B" is held as "A B" and written with #20 again because a space lies below 0x21. A raw
// newline in a string comes out as \n, while a tab stays as it is. 0.0000001 would be lost with
// six decimals, -0.0 loses its sign, and 5000000000 takes the 64-bit path. In the last case the
// second /I is left out, so the first value, 1, stands.
INSTANTIATE_TEST_SUITE_P(
    Values, ObjectWriterValues,
    ::testing::Values(ValueCase{"[]", "[]"}, ValueCase{"<<>>", "<<>>"},
                      ValueCase{"<< /Type /Catalog /Pages 2 0 R >>",
                                "<</Type/Catalog/Pages 2 0 R>>"},
                      ValueCase{"[0 0 612 792]", "[ 0 0 612 792]"},
                      ValueCase{"[/PDF /Text]", "[/PDF/Text]"},
                      ValueCase{"<< /Filter /FlateDecode /Length 512 >>",
                                "<</Filter/FlateDecode/Length 512>>"},
                      ValueCase{"/A#20B", "/A#20B"}, ValueCase{"/a#23b", "/a#23b"},
                      ValueCase{"/caf#E9", "/caf#E9"}, ValueCase{"/x#28#5B", "/x#28#5B"},
                      ValueCase{"(a\\(b\\)c\\\\d\n)", "(a\\(b\\)c\\\\d\\n)"},
                      ValueCase{"(tab\there\\r)", "(tab\there\\r)"},
                      ValueCase{"<00FF>", "<00FF>"}, ValueCase{"<6162>", "<6162>"},
                      ValueCase{"-0.0", " 0"}, ValueCase{"0.0000001", " .0000001"},
                      ValueCase{"0.0823517", " .0823517"},
                      ValueCase{"1000000000000.0", " 1000000000000"},
                      ValueCase{"0.5", " .5"}, ValueCase{"12.5", " 12.5"},
                      ValueCase{"-0.25", " -.25"}, ValueCase{"true", " true"},
                      ValueCase{"false", " false"}, ValueCase{"null", " null"},
                      ValueCase{"42", " 42"}, ValueCase{"-7", " -7"},
                      ValueCase{"5000000000", " 5000000000"},
                      ValueCase{"[1 0 R [true] << /K null >>]", "[ 1 0 R[ true]<</K null>>]"},
                      ValueCase{"<< /I 1 /J 2 /I 3 >>", "<</I 1/J 2>>"}));

TEST(ObjectWriter, StringsMadeInMemoryAreLiteral) {
  testing::SyntaxStore objects({{1, "<< /S <00FF> >>"}});
  Dictionary dictionary = objects.Dict(1);
  // The length is passed because the first byte is zero. S holds the same two bytes but keeps the
  // hexadecimal form it was read in.
  dictionary.SetString("T", "\x00\xFF", 2);
  BufferedOutputStream out;
  WriteObjectValue(dictionary, out);
  // The explicit 18 keeps the zero byte from ending the expected text early.
  EXPECT_EQ(out.view(), std::string("<</S<00FF>/T(\x00\xFF)>>", 18));
}

TEST(ObjectWriter, NumbersTooLongOrPast63BitsAreRefused) {
  BufferedOutputStream out;
  // 2^63 is the first value refused, and nothing is written before the throw: the buffer below
  // holds just the largest accepted value.
  EXPECT_THROW(WriteOffset(out, std::uint64_t{1} << 63), std::overflow_error);
  WriteOffset(out, (std::uint64_t{1} << 63) - 1);
  EXPECT_EQ(out.view(), "9223372036854775807");
}

// No encryption is passed, so strings and stream data are written in the clear.
std::string WriteObject(Store& store, ObjectReference reference) {
  BufferedOutputStream out;
  WriteIndirectObject(store.GetIndirectObject(reference, true), out, store);
  return std::string(out.view());
}

TEST(ObjectWriter, IndirectObjectsHaveHeaderAndEndobj) {
  auto store = testing::OpenStore({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {5, "42"}});
  EXPECT_EQ(WriteObject(*store, {1, 0}), "1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n");
  // The space before 42 is the number's own; the dictionary above follows the header line without
  // one.
  EXPECT_EQ(WriteObject(*store, {5, 0}), "5 0 obj\n 42\nendobj\n");
}

TEST(ObjectWriter, UnchangedStreamsAreCopiedAsStoredWithAnIndirectLengthKept) {
  // The five data bytes are not valid Flate data, so the test passes only if they are copied
  // without being decoded.
  auto store = testing::OpenStore({{1, "<< /Type /Catalog >>"},
                                   {5, "<< /Filter /FlateDecode /Length 6 0 R >>\nstream\n"
                                       "\x01\x02\x03zz\nendstream"},
                                   {6, "5"}});
  // Object 6 gives 5, which equals the byte count, so Length is not overridden and stays a
  // reference.
  EXPECT_EQ(WriteObject(*store, {5, 0}),
            "5 0 obj\n<</Filter/FlateDecode/Length 6 0 R>>\nstream\n\x01\x02\x03zz\n"
            "endstream\nendobj\n");
}

TEST(ObjectWriter, AStreamWhoseLengthIsWrongIsWrittenWithItsFoundData) {
  auto store = testing::OpenStore(
      {{1, "<< /Type /Catalog >>"}, {5, "<< /Length 3 >>\nstream\nabcdefg\nendstream"}});
  // The 3 is replaced by the count of "abcdefg", 7; the newline before endstream belongs to the
  // keyword and is not counted.
  EXPECT_EQ(WriteObject(*store, {5, 0}),
            "5 0 obj\n<</Length 7>>\nstream\nabcdefg\nendstream\nendobj\n");
}

std::string Inflate(const std::string& bytes) {
  // The last argument selects decompression; the writer passes true to compress.
  mvk::owned_data_block_stream stream = data_io::MakeZlibDataBlockStream(
      mvk::make_data_store_stream(
          std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size())),
      false);
  std::string out;
  for (mvk::data_block b = stream->next_block(); !b.empty(); b = stream->next_block())
    out.append(reinterpret_cast<const char*>(b.data), b.length);
  return out;
}

TEST(ObjectWriter, ReplacedDataAreCompressedWithoutDecodeParmsAndLengthIsRestored) {
  auto store = testing::OpenStore(
      {{1, "<< /Type /Catalog >>"},
       {5, "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 >> /Length 1 >>\nstream\n"
           "x\nendstream"}});
  const Dictionary stream = store->GetObject({5, 0}).AsDictionary();
  const std::string content(2000, 'q');
  // The edit reaches the object in the store, which WriteObject fetches again by reference. The
  // old byte x and its predictor play no part from here on.
  stream.SetStreamData(content.data(), content.size());
  const std::string written = WriteObject(*store, {5, 0});
  // Length directly after Filter shows that DecodeParms was dropped.
  const std::string head = "5 0 obj\n<</Filter/FlateDecode/Length ";
  ASSERT_EQ(written.substr(0, head.size()), head);
  const std::size_t close = written.find(">>\nstream\n");
  ASSERT_NE(close, std::string::npos);
  const std::size_t length = std::stoul(written.substr(head.size(), close - head.size()));
  // The marker ">>\nstream\n" is 10 characters long, so the data begin at close + 10.
  const std::string data = written.substr(close + 10, length);
  // An exact tail proves that the written Length counts the compressed data and nothing else.
  EXPECT_EQ(written.substr(close + 10 + length), "\nendstream\nendobj\n");
  EXPECT_EQ(Inflate(data), content);
  EXPECT_LT(length, content.size());
  // The compressed length went only into the output; the dictionary in memory still gives the 2000
  // bytes it holds.
  EXPECT_EQ(stream.GetInteger("Length", -1), 2000);
}

}  // namespace
}  // namespace morvane::pdf::store
