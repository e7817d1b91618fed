/*
 * Turns content bytes into calls on a client. The store's tokenizer, driven by a trie of operator
 * keywords, pushes operands on a stack; a completed keyword runs its trie action, which lands in
 * RunOperator, where the operands are taken off, checked and handed to the client. ParseOperands
 * runs this loop and goes on after a failed operator if the client agrees. Reposition supplies the
 * stream and must have run before any parsing, while the operand stack and heap are the caller's,
 * set anew at each ParseOperands call.
 */
#include "engine/content/content_parser.h"

#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/char_classes.h"
#include "engine/store/content_stream_container.h"
#include "engine/store/lexer.h"

namespace morvane::pdf::content {

namespace {

// Every keyword of the trie: the content operators (all of the content
// syntax but ID and EI, which belong to BI) and the object keywords the
// store's trie knows.
enum Keyword : int {
  // The values index both kKeywords and kKeywordActions, so a new keyword goes at the same
  // position here and in the string table.
  kb, kB, kbStar, kBStar, kBDC, kBI, kBMC, kBT, kBX, kc, kcm, kCS, kcs, kd, kd0, kd1, kDo, kDP,
  kEMC, kET, kEX, kf, kF, kfStar, kG, kg, kgs, kh, ki, kj, kJ, kK, kk, kl, km, kM, kMP, kn, kq,
  kQ, kre, kRG, krg, kri, ks, kS, kSC, ksc, kSCN, kscn, ksh, kTStar, kTc, kTd, kTD, kTf, kTj,
  kTJ, kTL, kTm, kTr, kTs, kTw, kTz, kv, kw, kW, kWStar, ky, kQuote, kDoubleQuote,
  // Object keywords.
  kID, kR, kEndobj, kFalse, kNull, kObj, kTrailer, kTrue,
  kKeywordCount
};

constexpr std::array<const char*, kKeywordCount> kKeywords = {
    "b",  "B",  "b*", "B*",  "BDC", "BI", "BMC", "BT", "BX", "c",  "cm", "CS", "cs",  "d",
    "d0", "d1", "Do", "DP",  "EMC", "ET", "EX",  "f",  "F",  "f*", "G",  "g",  "gs",  "h",
    "i",  "j",  "J",  "K",   "k",   "l",  "m",   "M",  "MP", "n",  "q",  "Q",  "re",  "RG",
    "rg", "ri", "s",  "S",   "SC",  "sc", "SCN", "scn", "sh", "T*", "Tc", "Td", "TD", "Tf",
    "Tj", "TJ", "TL", "Tm",  "Tr",  "Ts", "Tw",  "Tz", "v",  "w",  "W",  "W*", "y",  "'",
    "\"", "ID", "R",  "endobj", "false", "null", "obj", "trailer", "true",
};
// A string dropped or added ahead of either position shifts it and stops the build.
static_assert(kKeywords[kDoubleQuote][0] == '"' && kKeywords[kTrue][0] == 't');

// A trie routine receives only the parser, so each keyword number is fixed in an instantiation of
// its own.
template <int kKeyword>
bool KeywordAction(store::Parser& parser) {
  // The cast holds because this trie stays inside this file and is only run by
  // ContentParser::ParseOperands, which passes itself as the parser.
  return static_cast<ContentParser&>(parser).RunOperator(kKeyword);
}

template <std::size_t... I>
constexpr std::array<store::TokenRoutine, sizeof...(I)> MakeKeywordActions(
    std::index_sequence<I...>) {
  return {&KeywordAction<static_cast<int>(I)>...};
}

constexpr std::array<store::TokenRoutine, kKeywordCount> kKeywordActions =
    MakeKeywordActions(std::make_index_sequence<kKeywordCount>());

// The operator trie, built once: the store's object-token routines at the
// root, then one node per keyword prefix that more than one keyword shares;
// a prefix only one keyword continues keeps the rest of it as the node's
// suffix.
class OperatorTrie {
 public:
  OperatorTrie() {
    std::vector<int> all(kKeywordCount);
    for (int k = 0; k < kKeywordCount; ++k) all[k] = k;
    Build(all, 0);
    // Taken only after Build has finished: nodes_ reallocates while it grows, and an earlier
    // data() would dangle.
    trie_ = {nodes_.data(), store::ObjectTokenRoutines()};
  }
  const store::TokenTrie& trie() const { return trie_; }

 private:
  // Every keyword in the group shares its first depth characters; the result is the index of the
  // node for that prefix. The group under "B", for instance, gives a node whose action is that of
  // B, with children for '*', 'D', 'I', 'M', 'T' and 'X'; the 'D' child holds BDC alone and so
  // becomes a leaf with the suffix "C".
  std::size_t Build(const std::vector<int>& group, std::size_t depth) {
    // An index, not a reference, is kept across the recursion, whose push_back calls may move the
    // nodes.
    const std::size_t index = nodes_.size();
    nodes_.push_back({nullptr, nullptr, ""});
    if (depth > 0 && group.size() == 1) {
      // Points into the string literal, so nothing needs to own it. A keyword already read in
      // full, such as BT at depth 2, gets an empty suffix.
      nodes_[index].suffix = kKeywords[group[0]] + depth;
      nodes_[index].action = kKeywordActions[group[0]];
      return index;
    }
    std::array<std::vector<int>, 256> children;
    for (int k : group) {
      const std::string_view keyword = kKeywords[k];
      if (keyword.size() == depth)
        nodes_[index].action = kKeywordActions[k];
      else
        children[static_cast<std::uint8_t>(keyword[depth])].push_back(k);
    }
    std::vector<std::uint16_t>& entries = entries_.emplace_back(256, 0);
    if (depth == 0) {
      // The root begins with the store's codes for object tokens; the loop below then overwrites
      // the entry of each byte that starts a keyword, so keywords win there.
      for (int c = 0; c < 256; ++c) entries[c] = store::ObjectTokenStart(static_cast<std::uint8_t>(c));
    }
    for (int c = 0; c < 256; ++c) {
      if (children[c].empty()) continue;
      const std::size_t child = Build(children[c], depth + 1);
      // The distance spans the whole subtrees of the children built before this one, so new
      // keywords push the root's later children closest to the limit.
      if (child - index > 255) throw std::logic_error("operator trie too wide");
      // Stored relative to this node. A child is pushed after its parent, so the distance is at
      // least 1 and 0 never denotes a child.
      entries[c] = static_cast<std::uint16_t>(child - index);
    }
    nodes_[index].range = &ranges_.emplace_back(store::TrieRange{0, 255, entries.data()});
    return index;
  }

  std::vector<store::TrieNode> nodes_;
  // Deques, because adding at the end leaves the existing elements in place: nodes point at
  // elements of ranges_, and those point at the tables in entries_.
  std::deque<std::vector<std::uint16_t>> entries_;
  std::deque<store::TrieRange> ranges_;
  store::TokenTrie trie_;
};

const store::TokenTrie& OperatorTokenTrie() {
  // Built on the first call; the language makes threads that arrive meanwhile wait for it, and
  // afterwards the trie is only read.
  static const OperatorTrie trie;
  return trie.trie();
}

}  // namespace

// The content's block stream, which after its first failure (data that
// cannot be decoded) reads as ended: the parse stops there rather than
// reading the content again from its start.
class ContentParser::LatchingSource final : public mvk::data_block_stream {
 public:
  explicit LatchingSource(mvk::owned_data_block_stream source) : source_(std::move(source)) {}

  mvk::data_block next_block() override {
    if (failed_) return {};
    try {
      return source_->next_block();
    } catch (...) {
      // The first failure is both remembered and passed on. Any exception counts, a thread
      // interruption included; parsing on after one takes a Reposition, which wraps the new stream
      // in a fresh source.
      failed_ = true;
      throw;
    }
  }
  void rewind() override {
    if (!failed_) source_->rewind();
  }
  bool at_end() override { return failed_ || source_->at_end(); }
  bool failed() const { return failed_; }

 private:
  mvk::owned_data_block_stream source_;
  bool failed_ = false;
};

// Leaves the parser without content: Reposition has to be called before AtEnd or ParseOperands,
// which both use content_.
ContentParser::ContentParser(ContentParserClient& client, mvk::transient_heap& heap)
    : ContentStreamObjectParser(nullptr, heap, nullptr), client_(client) {}

ContentParser::ContentParser(ContentParserClient& client, mvk::transient_heap& heap,
                             mvk::owned_data_block_stream content, std::uint64_t offset)
    : ContentParser(client, heap) {
  Reposition(std::move(content), offset);
}

void ContentParser::Reposition(mvk::owned_data_block_stream content, std::uint64_t offset) {
  auto source = mvk::make_engine_unique<LatchingSource>(std::move(content));
  // Taken before the move below; from then on the buffered stream holds the source, and this plain
  // pointer is good only as long as content_ is.
  source_ = source.get();
  content_ = data_io::MakeBufferedDataBlockStream(std::move(source));
  // The offset counts from the start of the content passed in, so a parse can be taken up where an
  // earlier one stopped. The compatibility depth is left alone, so an open BX section stays open.
  content_->Advance(offset);
  // The base class has its own hold on the stream, which would still refer to the replaced one
  // without this call.
  set_stream(*content_);
  // No content reaches this position, so the comparison in ParseOperands cannot match before a
  // token has noted its start.
  token_start_ = ~std::uint64_t{0};
}

bool ContentParser::AtEnd() { return !content_->EnsureAvailable(false); }

// Ends when the tokenizer returns normally. After an exception it either starts the tokenizer
// again at the current cursor or lets the exception out.
void ContentParser::ParseOperands(OperandStack& operands, mvk::transient_heap& heap) {
  set_operands(&operands);
  set_heap(heap);
  for (;;) {
    try {
      store::Tokenize(*content_, OperatorTokenTrie(), store::kCharClasses, store::kTokenEnd, *this,
                      false);
      return;
    } catch (const std::bad_alloc&) {
      // Caught ahead of std::exception, its base, so that running out of memory is not taken for a
      // bad operator. An interruption by boost is no std::exception and passes both handlers.
      throw;
    } catch (const std::exception&) {
      // Stepping over the failure needs the cursor past where the failing
      // token began, and data left to read.
      if (source_->failed() || content_->Position() == token_start_ ||
          !content_->EnsureAvailable(false) || !client_.OnOperatorFailed())
        throw;
      // What waits on the stack belonged to the failed operator and would otherwise go to the next
      // one. In "1.0 J q 3 w" the J fails, the 1.0 is dropped, and q and 3 w still play.
      ClearOperands(operands);
    }
  }
}

void ContentParser::PushOperand(const ParserOperand& operand) {
  // Checked before the push, so the stack does not grow past the limit here. The exception is one
  // ParseOperands can step over.
  if (operands_->size() >= kMaxWaitingOperands) throw mvk::corrupt_data();
  operands_->Push(operand);
}

bool ContentParser::ParseNumber() {
  // Noted before the base class reads. If it throws without moving the cursor, ParseOperands sees
  // the same position and gives up; starting again there would meet the same bytes for ever.
  token_start_ = content_->Position();
  return ContentStreamObjectParser::ParseNumber();
}

bool ContentParser::ParseLiteralString() {
  token_start_ = content_->Position();
  return ContentStreamObjectParser::ParseLiteralString();
}

bool ContentParser::ParseName() {
  token_start_ = content_->Position();
  return ContentStreamObjectParser::ParseName();
}

// The skip comes before the throw, so the cursor has left the keyword and ParseOperands can go on
// behind it.
bool ContentParser::OnInvalidToken(bool at_end) {
  // The rest of the unknown keyword is skipped: inside a compatibility
  // section that is all; outside it the keyword is damage.
  content_->SkipUntilClass(store::kCharClasses, store::kTokenEnd);
  if (compatibility_depth_ > 0 && !at_end) return true;
  throw mvk::corrupt_data();
}

// The last operand written is on top of the stack, so operands come off in reverse order. The
// result goes back to the tokenizer as the result of the keyword's action.
bool ContentParser::RunOperator(int op) {
  OperandStack& operands = *operands_;
  // Operators that take operands drop every operand once their client call
  // has returned; those without leave the stack as it is.
  auto done = [&](bool result) {
    // The client call is an argument of done, so it has finished before this runs, and references
    // into the stack stay good throughout it. Surplus operands go too: "1 2 w" sets the width 2
    // and drops the 1.
    ClearOperands(operands);
    return result;
  };
  auto matrix = [&](double (&m)[6]) {
    // For "1 0 0 1 10 20 cm" the first pop, 20, lands in m[5] and the last, 1, in m[0].
    for (int i = 5; i >= 0; --i) m[i] = PopNumber(operands);
  };
  auto top_name = [&]() -> const ParserOperand& {
    const ParserOperand& name = operands.Top();
    name.GetName();
    return name;
  };
  auto top_string = [&]() -> const ParserOperand& {
    const ParserOperand& string = operands.Top();
    // Called only for its check of the operand's kind, as GetName is above and GetArray below: "5
    // Tj" ends in an exception.
    string.GetString();
    return string;
  };
  auto integer_in = [&](int low, int high) {
    const std::int32_t value = PopInteger(operands);
    // Both bounds are allowed: with 0 and 2, "2 J" passes and "3 J" throws.
    if (value < low || value > high) throw mvk::corrupt_data();
    return value;
  };
  auto not_negative = [&]() {
    const double value = PopNumber(operands);
    if (value < 0) throw mvk::corrupt_data();
    return value;
  };

  switch (op) {
    case kq:
      return client_.GSave();
    case kQ:
      return client_.GRestore();
    case kcm: {
      double m[6];
      matrix(m);
      return done(client_.ConcatMatrix(m));
    }
    case kw: {
      // Writers do emit negative widths; readers draw them as the thinnest
      // line, the same as a zero width, and so does this parser.
      const double width = PopNumber(operands);
      return done(client_.SetLineWidth(width < 0 ? 0.0 : width));
    }
    case kJ:
      return done(client_.SetLineCap(integer_in(0, 2)));
    case kj:
      return done(client_.SetLineJoin(integer_in(0, 2)));
    case kM:
      return done(client_.SetMiterLimit(PopNumber(operands)));
    case kd: {
      // Popping the phase brings the array to the top, where it stays while the client reads it by
      // reference.
      const double phase = PopNumber(operands);
      const ParserOperand& array = operands.Top();
      array.GetArray();
      return done(client_.SetDash(array, phase));
    }
    case kri:
      return done(client_.SetRenderingIntent(top_name()));
    case ki:
      return done(client_.SetFlatness(not_negative()));
    case kgs:
      return done(client_.SetExtGState(top_name()));
    case km:
    case kl: {
      // The two initialisers run left to right, so y, the top operand, is popped first. Written as
      // two arguments of one call, the pops would have no fixed order.
      const double y = PopNumber(operands), x = PopNumber(operands);
      return done(op == km ? client_.MoveTo(x, y) : client_.LineTo(x, y));
    }
    case kc: {
      double p[6];
      matrix(p);
      return done(client_.CurveTo(p[0], p[1], p[2], p[3], p[4], p[5]));
    }
    case kv:
    case ky: {
      double p[4];
      for (int i = 3; i >= 0; --i) p[i] = PopNumber(operands);
      return done(op == kv ? client_.CurveToV(p[0], p[1], p[2], p[3])
                           : client_.CurveToY(p[0], p[1], p[2], p[3]));
    }
    case kh:
      return client_.ClosePath();
    case kre: {
      double r[4];
      for (int i = 3; i >= 0; --i) r[i] = PopNumber(operands);
      return done(client_.Rectangle(r[0], r[1], r[2], r[3]));
    }
    case kS:
      // The first argument says whether to stroke; the second is the fill: 0 for the nonzero
      // winding rule, 1 for even-odd, 2 for none.
      return client_.PaintPath(true, 2);
    case ks:
      client_.ClosePath();
      return client_.PaintPath(true, 2);
    case kf:
    case kF:
      return client_.PaintPath(false, 0);
    case kfStar:
      return client_.PaintPath(false, 1);
    case kB:
      return client_.PaintPath(true, 0);
    case kBStar:
      return client_.PaintPath(true, 1);
    case kb:
      client_.ClosePath();
      return client_.PaintPath(true, 0);
    case kbStar:
      client_.ClosePath();
      return client_.PaintPath(true, 1);
    case kn:
      // Neither stroke nor fill: the path ends unpainted, as in "5 5 6 6 re W n", where it serves
      // only to clip.
      return client_.PaintPath(false, 2);
    case kW:
      return client_.Clip(false);
    case kWStar:
      return client_.Clip(true);
    case kCS:
    case kcs:
      // Here and in the colour operators below, the upper-case form sets the stroking colour and
      // the lower-case form the other one.
      return done(client_.SetColorSpace(op == kCS, top_name()));
    case kG:
    case kg:
      // The whole stack is handed over, so taking the components off is the client's part. The
      // number names the device space: 0 gray, 1 RGB, 2 CMYK.
      return done(client_.SetDeviceColor(operands, 0, op == kG));
    case kRG:
    case krg:
      return done(client_.SetDeviceColor(operands, 1, op == kRG));
    case kK:
    case kk:
      return done(client_.SetDeviceColor(operands, 2, op == kK));
    case kSC:
    case ksc:
      // The last flag sets SCN and scn apart from SC and sc, since only those two may end in a
      // pattern name.
      return done(client_.SetColor(operands, op == kSC, false));
    case kSCN:
    case kscn:
      return done(client_.SetColor(operands, op == kSCN, true));
    case ksh:
      return client_.DoShading(top_name());
    case kDo:
      return done(client_.DoXObject(top_name()));
    case kBI:
      return RunInlineImage();
    case kBT:
      return client_.BeginText();
    case kET:
      return client_.EndText();
    case kTc:
      return done(client_.SetCharSpacing(PopNumber(operands)));
    case kTw:
      return done(client_.SetWordSpacing(PopNumber(operands)));
    case kTL:
      return done(client_.SetLeading(PopNumber(operands)));
    case kTs:
      return done(client_.SetTextRise(PopNumber(operands)));
    case kTz: {
      const double t = PopNumber(operands);
      // The operand is a percentage: "50 Tz" passes 0.5.
      return done(client_.SetHorizontalScaling(t == 100 ? 1.0 : t / 100));
    }
    case kTf: {
      const double size = PopNumber(operands);
      // The size was popped in a statement of its own, so the name is on top by now; argument
      // order would not guarantee that.
      return done(client_.SetFont(top_name(), size));
    }
    case kTr:
      return done(client_.SetTextRenderMode(PopInteger(operands)));
    case kTd:
    case kTD: {
      const double ty = PopNumber(operands), tx = PopNumber(operands);
      return done(op == kTd ? client_.MoveTextPosition(tx, ty)
                            : client_.MoveTextPositionSetLeading(tx, ty));
    }
    case kTm: {
      double m[6];
      matrix(m);
      return done(client_.SetTextMatrix(m));
    }
    case kTStar:
      return client_.NextLine();
    case kTj:
      return done(client_.ShowText(top_string()));
    case kQuote:
      return done(client_.NextLineShowText(top_string()));
    case kTJ: {
      const ParserOperand& array = operands.Top();
      array.GetArray();
      return done(client_.ShowTextArray(array));
    }
    case kDoubleQuote: {
      const ParserOperand& string = top_string();
      // Nothing is popped: the string is on top, the character spacing one below it and the word
      // spacing two below. In 1 2 (x) " the word spacing is 1 and the character spacing 2.
      const ParserOperand& ac = OperandAt(operands, 1);
      const ParserOperand& aw = OperandAt(operands, 2);
      for (const ParserOperand* number : {&ac, &aw}) {
        if (number->kind != store::ObjectKind::kInteger && number->kind != store::ObjectKind::kReal)
          throw mvk::corrupt_data();
      }
      return done(client_.NextLineShowTextWithSpacing(string, aw.GetNumber(), ac.GetNumber()));
    }
    case kBMC:
      return done(client_.BeginMarkedContent(&top_name(), nullptr, true));
    case kBDC: {
      const ParserOperand& tag = OperandAt(operands, 1);
      const ParserOperand& properties = operands.Top();
      // A tag that is no name is passed as null instead of throwing, so the section still opens
      // and its EMC has a partner. DP, below, rejects such a tag.
      return done(client_.BeginMarkedContent(
          tag.kind == store::ObjectKind::kName ? &tag : nullptr, &properties, true));
    }
    case kMP:
      // A marked point is reported as a section that ends at once, with false as the last argument
      // to tell it from BMC. The operands are cleared only after the first call, which reads the
      // tag from the stack.
      client_.BeginMarkedContent(&top_name(), nullptr, false);
      ClearOperands(operands);
      return client_.EndMarkedContent();
    case kDP: {
      const ParserOperand& properties = operands.Top();
      const ParserOperand& tag = OperandAt(operands, 1);
      tag.GetName();
      client_.BeginMarkedContent(&tag, &properties, false);
      ClearOperands(operands);
      return client_.EndMarkedContent();
    }
    case kEMC:
      return client_.EndMarkedContent();
    case kBX:
      // Held at the limits of the type here and in EX, since signed overflow is undefined.
      if (compatibility_depth_ < std::numeric_limits<std::int32_t>::max()) ++compatibility_depth_;
      return client_.BeginCompatibility();
    case kEX:
      if (compatibility_depth_ > std::numeric_limits<std::int32_t>::min()) --compatibility_depth_;
      return client_.EndCompatibility();
    case kd0:
    case kd1:
      // The glyph metrics of a Type 3 procedure are accepted without a call to the client.
      return true;
    // The object keywords, as every parser of the family reads them.
    case kID:
      return OnInlineImageData();
    case kR:
      return OnReference();
    case kEndobj:
      return true;
    case kFalse:
      return OnFalse();
    case kNull:
      return OnNull();
    case kObj:
      return OnObj();
    case kTrailer:
      if (content_->EnsureAvailable(false)) content_->AdvanceOne();
      return true;
    case kTrue:
      return OnTrue();
    default:
      // Every keyword has its case above, so no trie action gets here.
      throw mvk::corrupt_data();
  }
}

// Only the first filter matters, as it is the one that reads the raw bytes. The two ASCII filters
// ignore white space, so their data need no separator: [/A85 /Fl] gives true, while /Fl, an empty
// array, null or no filter at all gives false.
bool InlineImageDataFollowAtOnce(const ContentStreamContainer& dictionary) {
  std::string_view first;
  if (const ParserOperand* filter = dictionary.FindImageEntry(store::ImageEntry::kFilter, true)) {
    if (filter->kind == store::ObjectKind::kName) {
      first = filter->bytes->view();
    } else if (filter->kind == store::ObjectKind::kArray) {
      if (filter->container->size() > 0) first = filter->container->begin()->GetName().view();
    } else if (filter->kind != store::ObjectKind::kNull) {
      throw mvk::corrupt_data();
    }
  }
  return first == "ASCIIHexDecode" || first == "AHx" || first == "ASCII85Decode" || first == "A85";
}

bool ContentParser::RunInlineImage() {
  OperandStack& operands = *operands_;
  ParseDictionary(true);
  const ParserOperand& dictionary = operands.Top();
  if (!InlineImageDataFollowAtOnce(dictionary.GetDictionary())) {
    const std::uint8_t* p;
    if (content_->Peek(p, 1) == 0 || !store::HasClass(*p, store::kWhiteSpace))
      throw mvk::corrupt_data();
    // Exactly one byte is skipped. A second one that looks like white space, say a line feed after
    // the space, is already the first byte of the image data.
    content_->AdvanceOne();
  }
  // The client reads the image data from the stream itself and has to leave the cursor behind
  // them, since tokenizing goes on from there. The dictionary is still on the stack, hence the
  // clearing afterwards.
  const bool result = client_.DoInlineImage(dictionary, *content_);
  ClearOperands(operands);
  return result;
}

}  // namespace morvane::pdf::content
