/*
 * Exercises the built-in struct types through their make functions, accessors and interface
 * queries, covering string forms, copying, lazy production and weak references. Copies of a value
 * share one block until makeUnique separates them, so the tests compare words where identity
 * matters and text where only content does. Several tests depend on the moment a count reaches
 * zero, which makes the order of release calls part of what they check. The two lazy tests share
 * one producer and its process-wide counter.
 */
#include "docapi/uft/struct_types.h"

#include <gtest/gtest.h>

#include <string>

#include "docapi/uft/atoms.h"
#include "docapi/uft/buffer.h"
#include "docapi/uft/date.h"
#include "docapi/uft/dict.h"
#include "docapi/uft/string.h"
#include "docapi/uft/string_buffer.h"
#include "docapi/uft/url.h"
#include "docapi/uft/vector.h"

namespace uft {
namespace {

// Copies the characters while the temporary String is still alive; a returned view would outlive
// the String it points into.
std::string text(const Value& v) { return std::string(v.toString().view()); }

TEST(StructTypes, StringForms) {
  Dict dict = Dict::create();
  dict.set(Value::fromInt(1), String("one"));
  dict.set(String("k").atom(), Value::fromFloat(2.5f));
  Vector vector = Vector::create();
  vector.append(Value::fromInt(1));
  vector.append(String("two"));
  vector.append(Value());

  // Rows worth tracing: the image prints its size, 110 - 10 = 100 by 70 - 20 = 50, not its
  // corners. The opaque word with all bits set prints as signed, hence -1. The string buffer
  // arguments 1 and 3 are start and end, giving "bc"; a start and a length would give "bcd".
  const struct {
    const char* what;
    Value value;
    std::string want;
  } cases[] = {
      {"int64", Value::fromInt64(-5), "-5"},
      {"double", Value::fromDouble(0.25), "0.25"},
      {"vector", vector, "[1,two,null]"},
      {"empty vector", Vector::create(), "[]"},
      {"QName without prefix", makeQName(Value(), String("local")), "local"},
      {"QName with empty prefix", makeQName(String(""), String("local")), "local"},
      {"QName", makeQName(String("svg"), String("rect")), "svg:rect"},
      {"ValueRef", makeValueRef(Value::fromInt(4)), "4"},
      {"IntRect", makeIntRect(1, -2, 30, 40), "IntRect[1 -2 30 40]"},
      {"bitmap image", makeBitmapImage(10, 20, 110, 70), "Image 100 50"},
      {"opaque", makeOpaque(0xFFFFFFFFFFFFFFFFull), "-1"},
      {"date", Date::fromMilliseconds(Date::kUnixEpoch), "Thu, 01 Jan 1970 00:00:00 GMT"},
      {"URL", URL::parse(String("http://h/a#f g")), "http://h/a#f%20g"},
      {"string buffer", StringBuffer(String("abcdef"), 1, 3), "bc"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.value), c.want) << c.what;
  // Dictionary pairs in iteration order: the atom's word and the integer's
  // word sort by their low halves.
  const std::string dictText = text(dict);
  EXPECT_TRUE(dictText == "1:one;k:2.5" || dictText == "k:2.5;1:one") << dictText;

  const Value token = makeToken();
  const std::string tokenText = text(token);
  // rfind with position 0 can match only at index 0, so this is a prefix test.
  EXPECT_EQ(tokenText.rfind("token", 0), 0u);
  EXPECT_GT(tokenText.size(), 5u);
  EXPECT_EQ(text(token), tokenText);  // stable for the block's life

  const Value any = makeAny(std::make_unique<AnyHolder<std::string>>("held"));
  const std::string anyText = text(any);
  EXPECT_EQ(anyText.rfind("any(", 0), 0u);
  // The text of type_info::name() is implementation-defined, so the expected part comes from the
  // same call instead of a literal.
  EXPECT_NE(anyText.find(typeid(std::string).name()), std::string::npos);
}

TEST(StructTypes, AnyIsClonedByItsOwnCopy) {
  Value any = makeAny(std::make_unique<AnyHolder<int>>(7));
  Value copy = any;
  copy.makeUnique();
  // Must hold before the write below: with a shared object, storing 8 through the copy would also
  // change the original's 7.
  ASSERT_NE(anyObject(copy), anyObject(any));
  static_cast<AnyHolder<int>*>(anyObject(copy))->value() = 8;
  EXPECT_EQ(static_cast<AnyHolder<int>*>(anyObject(any))->value(), 7);
  EXPECT_EQ(anyObject(copy)->type(), typeid(int));
  EXPECT_EQ(anyObject(String("no")), nullptr);
}

TEST(StructTypes, ReferenceQueriesAnswerByAtom) {
  const String held("held");
  const Value ref = makeValueRef(held);
  Value out;
  // With a null out the query answers only yes or no.
  EXPECT_TRUE(queryInterface(ref, atom::get(atom::kValueRef), nullptr));
  EXPECT_TRUE(queryInterface(ref, atom::get(atom::kValue), &out));
  // Equal words show that the very same string comes back, not a copy with equal text.
  EXPECT_EQ(out.word(), held.word());
  // A string with the text but not the atom is another name.
  EXPECT_FALSE(queryInterface(ref, String("Value"), &out));
  EXPECT_FALSE(queryInterface(ref, atom::get(atom::kMutableRefAccessor), &out));
  EXPECT_FALSE(queryInterface(String("plain"), atom::get(atom::kValue), &out));
}

TEST(StructTypes, MutableRefAccessorAssignsTheHeldValue) {
  for (const Value& ref : {makeMutableRef(Value::fromInt(1)), makeMutableCacheRef(Value::fromInt(1))}) {
    Value out;
    // Fatal on failure, because the accessor read from out is called through a pointer below.
    ASSERT_TRUE(queryInterface(ref, atom::get(atom::kMutableRefAccessor), &out));
    const MutableRefAccessor* accessor = mutableRefAccessor(out);
    ASSERT_NE(accessor, nullptr);
    accessor->set(ref, String("changed"));
    EXPECT_EQ(text(referencedValue(ref)), "changed");
  }
  EXPECT_EQ(mutableRefAccessor(Value::fromInt(0)), nullptr);
}

TEST(StructTypes, URLAnswersXPathQueriesWithItself) {
  const URL url = URL::parse(String("http://h/x"));
  Value out;
  EXPECT_TRUE(queryInterface(url, atom::get(atom::kXPathExpression), &out));
  EXPECT_EQ(out.word(), url.word());
  EXPECT_TRUE(queryInterface(url, atom::get(atom::kXPathExpressionOrSimpleType), nullptr));
  EXPECT_FALSE(queryInterface(url, atom::get(atom::kValue), &out));
}

Value produceOnce(const Value& argument, bool final, const Value&, Value* out) {
  // The count runs on across tests in the same process, so its value depends on which tests ran
  // before. Callers can rely only on out receiving an integer, and they must pass a non-null out.
  static int calls = 0;
  ++calls;
  *out = Value::fromInt(calls);
  StringBuffer text(String("made from "));
  text.append(argument);
  // Puts the flag into the text, so a test can read back which kind of reference made the call.
  text.append(final ? " final" : " kept");
  return text.toString();
}

TEST(StructTypes, LazyRefProducesOnceAndDropsItsProducer) {
  const Value lazy = makeLazyRef(String("arg"), produceOnce);
  Value out;
  ASSERT_TRUE(queryInterface(lazy, atom::get(atom::kValue), &out));
  // The first query leaves the producer's own integer in out, while later ones answer the kept
  // string; a caller that needs the product itself can't take it from the first out.
  EXPECT_TRUE(out.isInt());  // what the producer wrote
  Value again;
  ASSERT_TRUE(queryInterface(lazy, atom::get(atom::kValue), &again));
  EXPECT_EQ(text(again), "made from arg final");
  EXPECT_TRUE(queryInterface(lazy, atom::get(atom::kValueRef), nullptr));
}

TEST(StructTypes, LazyCacheRefKeepsItsProducerAndAnswersTheCachedValue) {
  const Value lazy = makeLazyCacheRef(String("arg"), produceOnce);
  Value out;
  ASSERT_TRUE(queryInterface(lazy, atom::get(atom::kValue), &out));
  // Unlike LazyRef, the first query already answers the produced string: the cached value replaces
  // the integer the producer wrote.
  EXPECT_EQ(text(out), "made from arg kept");
  // The cache hook drops the value only the cache holds; the next query
  // produces it again.
  out.release();
  // Relies on the cached value being the first field of the struct data.
  Value& cached = *static_cast<Value*>(lazy.structData());
  types::kLazyCacheRef.cacheHook(cached);
  EXPECT_TRUE(cached.isNull());
  ASSERT_TRUE(queryInterface(lazy, atom::get(atom::kValue), &out));
  // Producing the same text a second time requires that both the producer and its argument were
  // kept.
  EXPECT_EQ(text(out), "made from arg kept");
}

TEST(StructTypes, WeakRefLetsGoOfAFreedImageAndAnImageOfAFreedRef) {
  {
    Value image = makeBitmapImage(0, 0, 4, 4);
    const Value weak = makeWeakRef(image);
    // The retained target is a temporary that is gone after this statement. Held in a variable, it
    // would keep the image alive past the release below.
    EXPECT_EQ(weakRefTarget(weak).word(), image.word());
    EXPECT_EQ(text(weak), "Image 4 4");
    image.release();  // the image clears the reference
    EXPECT_TRUE(weakRefTarget(weak).isNull());
    EXPECT_EQ(text(weak), "null");
  }
  {
    const Value image = makeBitmapImage(0, 0, 1, 1);
    Value weak = makeWeakRef(image);
    weak.release();  // the reference clears the image's slot
    EXPECT_EQ(static_cast<BitmapImageData*>(image.structData())->weakReference, nullptr);
  }
  // A target without a weak slot gives a reference that reads as null from the start.
  EXPECT_TRUE(weakRefTarget(makeWeakRef(String("no weak slot"))).isNull());
}

TEST(StructTypes, BitmapImageCopyStartsFreshButKeepsItsFields) {
  Value image = makeBitmapImage(1, 2, 3, 4);
  // Refers into the original's block. It stays valid for the comparisons below because makeUnique
  // moves the copy, not the image, to a new block.
  auto& data = *static_cast<BitmapImageData*>(image.structData());
  data.first = 5;
  data.third = 7;
  data.value = String("kept");
  data.buffer = Buffer::fromBytes("px", 2);
  Vector v = Vector::create();
  v.append(Value::fromInt(1));
  data.vector = v;
  // Made before the copy so that the source's slot is set; otherwise the null check on the copy
  // would prove nothing.
  const Value weak = makeWeakRef(image);

  Value copy = image;
  copy.makeUnique();
  const auto& c = *static_cast<BitmapImageData*>(copy.structData());
  EXPECT_EQ(c.weakReference, nullptr);
  EXPECT_EQ(c.x1, 3);
  EXPECT_EQ(c.first, 5);
  EXPECT_EQ(c.third, 7);
  // The plain value is shared by word, whereas the buffer gets a new block with the same two
  // bytes.
  EXPECT_EQ(c.value.word(), data.value.word());
  EXPECT_NE(c.buffer.word(), data.buffer.word());
  EXPECT_EQ(Buffer::fromValue(c.buffer).length(), 2u);
  Vector fresh;
  ASSERT_TRUE(Vector::fromValue(c.vector, fresh));
  EXPECT_EQ(fresh.length(), 0u);
  EXPECT_EQ(fresh.capacity(), 10u);
  // The weak reference still leads to the original, so copying did not redirect it.
  EXPECT_EQ(weakRefTarget(weak).word(), image.word());
}

TEST(StructTypes, Int64AndDoubleAccessors) {
  // 2^40 does not fit in 32 bits, so a truncated payload would show up here.
  EXPECT_EQ(int64Of(Value::fromInt64(1LL << 40)), 1LL << 40);
  EXPECT_EQ(doubleOf(Value::fromDouble(-0.5)), -0.5);
  // A plain integer is not an int64 struct and reads as 0, which a caller can't tell from a stored
  // zero. An opaque word is accepted as well.
  EXPECT_EQ(int64Of(Value::fromInt(3)), 0);
  EXPECT_EQ(int64Of(makeOpaque(42)), 42);
}

}  // namespace
}  // namespace uft
