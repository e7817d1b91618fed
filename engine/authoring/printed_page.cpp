/*
 * Takes the first page of a PDF held in memory and carries its resources and content over into
 * another store, for use with an existing page's resources. The resources are copied first under
 * names free in that page, then the content is rewritten to use those names, and with a placement
 * it is also wrapped in a transform and loses its white rectangle fills. CopyPrintedPageIntoStore
 * adds a stream and a layer dictionary on top of that. Renaming and placing each scan the content
 * token by token with the same small helpers, and copy what they do not change byte for byte.
 */
#include "engine/authoring/printed_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <locale>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/content/content_record.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/array.h"
#include "engine/store/object_copier.h"
#include "engine/store/store.h"

namespace morvane::pdf::authoring {

namespace {

bool IsWhite(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsDelimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name token's bytes with #xx escapes decoded.
std::string DecodedName(std::string_view raw) {
  // F#31 becomes F1, as 3 * 16 + 1 = 49 is the character 1. A # without two hex digits after it
  // stays as it is, so a malformed name still comes through whole.
  std::string name;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '#' && i + 2 < raw.size()) {
      const int high = HexValue(static_cast<unsigned char>(raw[i + 1]));
      const int low = HexValue(static_cast<unsigned char>(raw[i + 2]));
      if (high >= 0 && low >= 0) {
        name += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    name += raw[i];
  }
  return name;
}

// The end of an inline image's data: just past the EI that follows white
// space and is followed by white space, a delimiter or the end.
std::size_t InlineImageEnd(std::string_view content, std::size_t at) {
  // The white space or delimiter tests on both sides keep the letters EI inside longer runs of
  // image bytes from ending the data. An EI right at the start needs nothing before it. Without a
  // match the rest of the content counts as image data.
  for (std::size_t i = at; i + 2 <= content.size(); ++i) {
    if (content[i] == 'E' && content[i + 1] == 'I' &&
        (i == at || IsWhite(static_cast<unsigned char>(content[i - 1]))) &&
        (i + 2 == content.size() || IsWhite(static_cast<unsigned char>(content[i + 2])) ||
         IsDelimiter(static_cast<unsigned char>(content[i + 2]))))
      return i + 2;
  }
  return content.size();
}

// The printed resources' objects, walked from their values: the
// references met under Parent or P (not followed), bounded in depth, each
// object once.
class PrintedWalk {
 public:
  explicit PrintedWalk(store::Store& store) : store_(store) {}

  void Walk(const store::Object& value, int depth) {
    // The depth grows with nested values and followed references alike, so this also bounds the
    // recursion on a long chain of objects.
    if (depth > kMaxPrintedCopyDepth) throw mvk::corrupt_data();
    switch (value.GetKind()) {
      case store::ObjectKind::kReference: {
        const store::ObjectReference reference = value.GetReference();
        // The reference is noted before it is followed, so a cycle ends when it comes back to an
        // object under way.
        if (!visited_.insert({reference.number, reference.generation}).second) return;
        Walk(store_.GetObject(reference), depth + 1);
        return;
      }
      case store::ObjectKind::kDictionary: {
        const store::Dictionary dictionary = value.AsDictionary();
        for (const auto& [key, element] : dictionary) {
          // Following these keys would lead out of the resources into the page that owns them.
          // Only references are noted, a direct value is passed over, and the same page may be
          // noted more than once.
          if (key == "Parent" || key == "P") {
            if (element.GetKind() == store::ObjectKind::kReference)
              pages_.push_back(element.GetReference());
            continue;
          }
          Walk(element, depth + 1);
        }
        return;
      }
      case store::ObjectKind::kArray: {
        const store::Array array = value.AsArray();
        // Elements are taken unresolved so that references arrive as references and pass through
        // the visited_ check.
        for (std::size_t i = 0; i < array.size(); ++i) Walk(array.GetUnresolved(i), depth + 1);
        return;
      }
      default:
        return;
    }
  }

  const std::vector<store::ObjectReference>& pages() const { return pages_; }

 private:
  store::Store& store_;
  std::set<std::pair<std::int32_t, std::int32_t>> visited_;
  std::vector<store::ObjectReference> pages_;
};

// Past a literal string whose "(" is at open: balanced parentheses,
// backslash escapes; the content's end when it is not closed.
std::size_t LiteralStringEnd(std::string_view content, std::size_t open) {
  const std::size_t n = content.size();
  std::size_t i = open + 1;
  int depth = 1;
  while (i < n && depth > 0) {
    if (content[i] == '\\') {
      // Skips the escaped character too, so \( and \) do not change the depth. A backslash as the
      // last byte takes i past the end, which the min below brings back to n.
      i += 2;
      continue;
    }
    if (content[i] == '(') ++depth;
    if (content[i] == ')') --depth;
    ++i;
  }
  return std::min(i, n);
}

std::string ReadContent(const content::ContentRecord& record) {
  std::string content;
  const mvk::owned_data_block_stream data = record.OpenContentStream();
  for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block()) {
    // Comparing with the room left, rather than adding the lengths, cannot overflow, because
    // content never grows past the limit.
    if (block.length > kMaxPrintedContentBytes - content.size()) throw mvk::corrupt_data();
    content.append(reinterpret_cast<const char*>(block.data), block.length);
  }
  return content;
}

}  // namespace

std::string RenameResourcesInContent(std::string_view content,
                                     const std::map<std::string, std::string, std::less<>>& names) {
  std::string out;
  out.reserve(content.size() + content.size() / 8);
  std::size_t i = 0;
  const std::size_t n = content.size();
  // Set from BI to ID. Names in between are keys and values of the inline image and are copied
  // without a lookup.
  bool inImageDictionary = false;
  while (i < n) {
    const auto c = static_cast<unsigned char>(content[i]);
    if (IsWhite(c)) {
      out += content[i++];
    } else if (c == '%') {
      const std::size_t end = content.find_first_of("\r\n", i);
      const std::size_t stop = end == std::string_view::npos ? n : end;
      out.append(content.substr(i, stop - i));
      i = stop;
    } else if (c == '(') {
      const std::size_t start = i;
      i = LiteralStringEnd(content, i);
      out.append(content.substr(start, i - start));
    } else if ((c == '<' || c == '>') && i + 1 < n && content[i + 1] == content[i]) {
      // The pair must be tested before the single < below; otherwise a dictionary would be read as
      // a hex string up to its first > and the names in it would be skipped.
      out.append(content.substr(i, 2));
      i += 2;
    } else if (c == '<') {
      const std::size_t end = content.find('>', i);
      const std::size_t stop = end == std::string_view::npos ? n : end + 1;
      out.append(content.substr(i, stop - i));
      i = stop;
    } else if (c == '/') {
      std::size_t end = i + 1;
      while (end < n && !IsWhite(static_cast<unsigned char>(content[end])) &&
             !IsDelimiter(static_cast<unsigned char>(content[end])))
        ++end;
      const std::string_view raw = content.substr(i + 1, end - i - 1);
      // The lookup uses the decoded name, so an escaped spelling finds its entry as well. With F1
      // mapped to F500, "/F1 12 Tf" becomes "/F500 12 Tf"; a name not in the map keeps its
      // original spelling, escapes included.
      const auto found = inImageDictionary ? names.end() : names.find(DecodedName(raw));
      out += '/';
      if (found != names.end())
        out += found->second;
      else
        out.append(raw);
      i = end;
    } else if (IsDelimiter(c)) {
      out += content[i++];
    } else {
      std::size_t end = i;
      while (end < n && !IsWhite(static_cast<unsigned char>(content[end])) &&
             !IsDelimiter(static_cast<unsigned char>(content[end])))
        ++end;
      const std::string_view token = content.substr(i, end - i);
      out.append(token);
      i = end;
      if (token == "BI") {
        inImageDictionary = true;
      } else if (token == "ID" && inImageDictionary) {
        // The image data, as they are, up to and with their EI.
        inImageDictionary = false;
        // Image bytes can look like names or strings, so they are passed over in one step and
        // scanning resumes after EI.
        const std::size_t stop = InlineImageEnd(content, i);
        out.append(content.substr(i, stop - i));
        i = stop;
      }
    }
  }
  return out;
}

PrintedContent CopyPrintedResourcesIntoStore(const void* bytes, std::size_t length,
                                             store::Store& target,
                                             const store::Dictionary& pageResources,
                                             std::optional<store::ObjectReference> page,
                                             const std::optional<PrintedPagePlacement>& placement) {
  // A length of 2^63 or more does not fit a signed 64-bit offset. It is refused before the bytes
  // are looked at.
  if (static_cast<std::uint64_t>(length) >= (std::uint64_t{1} << 63)) throw std::overflow_error("");
  if (!bytes || length == 0) throw mvk::corrupt_data();
  store::Store printed(std::make_shared<mvk::owned_memory_data_store>(bytes, length));
  const store::Dictionary printedPage = printed.GetPageDictionary(0);
  const document::PageContentRecord record(printedPage);
  const std::optional<store::Dictionary> resources = record.GetResources();
  // A page without a Font dictionary in its resources is refused, before anything is written to
  // the target.
  if (!resources || !resources->GetOptionalDictionary("Font")) throw mvk::corrupt_data();

  PrintedWalk walk(printed);
  // The whole walk comes before the copying: the page references it finds have to be mapped before
  // the copier meets them, and resources nested too deep throw while the target is still
  // unchanged.
  walk.Walk(*resources, 0);
  store::ObjectCopier copier(printed, target);
  // What the printed resources say of their page names the edited page.
  std::optional<store::ObjectReference> pageStandIn = page;
  for (const store::ObjectReference reference : walk.pages()) {
    // Without a page from the caller, one empty dictionary is made to stand for it, and only if
    // some resource refers to a page. All such references share it.
    if (!pageStandIn) pageStandIn = target.AddNewDictionaryObject();
    copier.MapReference(reference, *pageStandIn);
  }

  PrintedContent copy;
  // Names in use in any category of the page, kept in one set because a new name may be used in
  // several categories and must be free in each.
  std::set<std::string, std::less<>> taken;
  for (const ResourceCategory& category : kPrintedResourceCategories) {
    const std::optional<store::Dictionary> existing =
        pageResources.GetOptionalDictionary(category.key);
    if (!existing) continue;
    for (const auto& [key, value] : *existing) taken.emplace(key);
  }
  std::uint32_t next = 500;
  // The counter carries on across prefixes and moves only when a name is taken. With the prefix F
  // and F500 already on the page, the first result is F501 and the next F502.
  const auto freshName = [&](const char* prefix) {
    for (;; ++next) {
      std::string name = std::string(prefix) + std::to_string(next);
      if (taken.insert(name).second) return name;
    }
  };
  for (const ResourceCategory& category : kPrintedResourceCategories) {
    const std::optional<store::Dictionary> source = resources->GetOptionalDictionary(category.key);
    if (!source) continue;
    std::vector<std::pair<std::string, store::Object>> entries;
    for (const auto& [key, value] : *source) entries.emplace_back(std::string(key), value);
    // Leaves before GetOrCreateDictionary, so an empty category adds no empty dictionary to the
    // page.
    if (entries.empty()) continue;
    const store::Dictionary destination = pageResources.GetOrCreateDictionary(category.key);
    for (const auto& [key, value] : entries) {
      std::optional<store::ObjectReference> copied;
      // Either way the result is a reference in the target, so direct values become objects of
      // their own there. A null value or one that yields no copy gets no new name, and the content
      // keeps its old one.
      if (value.GetKind() == store::ObjectKind::kReference) {
        copied = copier.CopyObject(value.GetReference());
      } else if (!value.IsNull()) {
        copied = copier.CopyValue(value);
      }
      if (!copied) continue;
      // One new name for an old name in every category, so that one
      // renaming serves the whole content.
      auto [it, added] = copy.names.try_emplace(key);
      // A key met again in a later category keeps the name it got first, with the prefix of that
      // first category.
      if (added) it->second = freshName(category.prefix);
      destination.SetReference(it->second, *copied);
    }
  }

  copy.content = RenameResourcesInContent(ReadContent(record), copy.names);
  // The placed text is built in full before it replaces copy.content, so the view passed in stays
  // valid during the scan. Placing works on the renamed content.
  if (placement) copy.content = PlacePrintedContent(copy.content, *placement);
  return copy;
}

PrintedPageCopy CopyPrintedPageIntoStore(const void* bytes, std::size_t length,
                                         store::Store& target,
                                         const store::Dictionary& pageResources,
                                         std::optional<store::ObjectReference> page,
                                         const std::optional<PrintedPagePlacement>& placement) {
  PrintedContent printed =
      CopyPrintedResourcesIntoStore(bytes, length, target, pageResources, page, placement);
  const std::int32_t stream = target.NewStreamObject();
  const store::Dictionary streamDictionary = target.GetObject({stream, 0}).AsDictionary();
  streamDictionary.SetStreamData(printed.content.data(), printed.content.size());
  streamDictionary.SetName("Filter", "FlateDecode");
  PrintedPageCopy copy;
  // The layer holds nothing but Contents. The names in its stream are found in pageResources,
  // where the copied resources were entered, and not in the layer itself.
  copy.layer = target.AddNewDictionaryObject();
  target.GetObject(copy.layer).AsDictionary().SetReference("Contents", {stream, 0});
  copy.names = std::move(printed.names);
  return copy;
}

std::string PlacePrintedContent(std::string_view content, const PrintedPagePlacement& placement) {
  // The q here and the Q at the end enclose the content, so the matrix does not carry over to
  // whatever is drawn after it.
  std::string out = "q";
  for (const double value : placement.matrix) {
    std::ostringstream number;
    // The classic locale ensures a decimal point and no digit grouping whatever the global locale
    // is. A value that is not finite is written as 0, since PDF has no number for it.
    number.imbue(std::locale::classic());
    number << std::setprecision(9) << (std::isfinite(value) ? value : 0.0);
    out += ' ' + number.str();
  }
  out += " cm\n";
  out.reserve(out.size() + content.size() + 4);
  // Whether the fill colour is white, per graphics state saved.
  std::vector<bool> whiteStack{false};
  // Views into content, gathered until an operator uses them. Strings and brackets enter as empty
  // views: they count towards the number of operands but never match a number.
  std::vector<std::string_view> operands;
  // The path under way holds only rectangles (and something).
  bool pathOnlyRectangles = false, pathAny = false;
  std::size_t i = 0;
  const std::size_t n = content.size();
  const auto isNumber = [](std::string_view token, double expected) {
    // The whole token has to parse, so 1.0 equals 1 but 1x does not.
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return error == std::errc() && end == token.data() + token.size() && value == expected;
  };
  while (i < n) {
    const auto c = static_cast<unsigned char>(content[i]);
    const std::size_t start = i;
    if (IsWhite(c)) {
      ++i;
      out += content[start];
      continue;
    }
    // A comment is neither operand nor operator, so operands gathered before it still belong to
    // the operator after it.
    if (c == '%') {
      const std::size_t end = content.find_first_of("\r\n", i);
      i = end == std::string_view::npos ? n : end;
    } else if (c == '(') {
      i = LiteralStringEnd(content, i);
      operands.push_back({});
    } else if (c == '<' && i + 1 < n && content[i + 1] != '<') {
      const std::size_t end = content.find('>', i);
      i = end == std::string_view::npos ? n : end + 1;
      operands.push_back({});
    } else if (IsDelimiter(c) && c != '/') {
      ++i;
      if ((c == '<' || c == '>') && i < n && content[i] == static_cast<char>(c)) ++i;
      operands.push_back({});
    } else {
      // Starting one past i steps over the slash of a name, which is itself a delimiter, and makes
      // every token at least one byte long.
      std::size_t end = i + 1;
      while (end < n && !IsWhite(static_cast<unsigned char>(content[end])) &&
             !IsDelimiter(static_cast<unsigned char>(content[end])))
        ++end;
      const std::string_view token = content.substr(i, end - i);
      i = end;
      const char first = token.front();
      const bool operand = first == '/' || first == '+' || first == '-' || first == '.' ||
                           (first >= '0' && first <= '9') || token == "true" ||
                           token == "false" || token == "null";
      if (operand) {
        operands.push_back(token);
      } else {
        if (token == "q") {
          // The saved state begins with the current colour. In "1 1 1 rg q 0 g Q" the inner level
          // turns not white, and after Q the outer level is white again.
          whiteStack.push_back(whiteStack.back());
        } else if (token == "Q") {
          if (whiteStack.size() > 1) whiteStack.pop_back();
        } else if (token == "rg" || token == "sc" || token == "scn") {
          whiteStack.back() = operands.size() == 3 && isNumber(operands[0], 1) &&
                              isNumber(operands[1], 1) && isNumber(operands[2], 1);
        } else if (token == "g") {
          whiteStack.back() = operands.size() == 1 && isNumber(operands[0], 1);
        } else if (token == "k") {
          whiteStack.back() = operands.size() == 4 && isNumber(operands[0], 0) &&
                              isNumber(operands[1], 0) && isNumber(operands[2], 0) &&
                              isNumber(operands[3], 0);
        } else if (token == "re") {
          // Only the first piece of a path may set the flag. A rectangle added after a line or
          // curve leaves it false, and a line or curve added after a rectangle clears it.
          if (!pathAny) pathOnlyRectangles = true;
          pathAny = true;
        } else if (token == "m" || token == "l" || token == "c" || token == "v" || token == "y" ||
                   token == "h") {
          pathAny = true;
          pathOnlyRectangles = false;
        } else if (token == "f" || token == "F" || token == "f*") {
          const bool drop = pathAny && pathOnlyRectangles && whiteStack.back();
          pathAny = pathOnlyRectangles = false;
          operands.clear();
          // Writing n in place of the fill ends the path without painting, and a clip set by W
          // just before still takes effect. "1 1 1 rg 0 0 9 9 re f" becomes "1 1 1 rg 0 0 9 9 re
          // n".
          out += drop ? std::string_view("n") : token;
          continue;
        } else if (token == "S" || token == "s" || token == "B" || token == "B*" || token == "b" ||
                   token == "b*" || token == "n") {
          // These end the path as well but are kept as they are, so a white rectangle that is also
          // stroked stays.
          pathAny = pathOnlyRectangles = false;
        } else if (token == "ID") {
          // The image data, as they are, up to and with their EI.
          const std::size_t stop = InlineImageEnd(content, i);
          // Copies from start, so the ID token goes out together with its data, and the continue
          // avoids writing it a second time below.
          out.append(content.substr(start, stop - start));
          i = stop;
          operands.clear();
          continue;
        }
        operands.clear();
      }
    }
    out.append(content.substr(start, i - start));
  }
  // The line break in front keeps a comment or token at the very end of the content from
  // swallowing the Q.
  out += "\nQ\n";
  return out;
}

// Gives the first page's content as it was printed, with its own resource names and no placement.
// It refuses the same lengths and empty input as the copy does, but does not ask for fonts.
std::string ReadPrintedPageContent(const void* bytes, std::size_t length) {
  if (static_cast<std::uint64_t>(length) >= (std::uint64_t{1} << 63)) throw std::overflow_error("");
  if (!bytes || length == 0) throw mvk::corrupt_data();
  store::Store printed(std::make_shared<mvk::owned_memory_data_store>(bytes, length));
  return ReadContent(document::PageContentRecord(printed.GetPageDictionary(0)));
}

}  // namespace morvane::pdf::authoring
