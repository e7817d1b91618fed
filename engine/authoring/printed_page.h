// An edited paragraph comes back as a one-page PDF printed where the
// paragraph lies. Its page becomes a content layer of the edited page: a
// new dictionary holding only Contents (the printed content, its resource
// names rewritten), played with the page's resources, into which every
// resource the printed page names is copied under a fresh name.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::store {
class Store;
}

namespace morvane::pdf::authoring {

// The resource categories copied, with the prefix of their fresh names.
struct ResourceCategory {
  const char* key;
  const char* prefix;
};
inline constexpr ResourceCategory kPrintedResourceCategories[] = {
    {"Font", "TT"},    {"ColorSpace", "Cs"}, {"ExtGState", "Gs"}, {"XObject", "Xo"},
    {"Pattern", "Pt"}, {"Shading", "Sh"},    {"Properties", "Pr"}};

// Objects reachable from the printed resources deeper than this are
// refused as damage.
inline constexpr int kMaxPrintedCopyDepth = 64;
// Printed content decoded past this size is refused.
inline constexpr std::size_t kMaxPrintedContentBytes = std::size_t{64} << 20;

// Every name token of the content found in the map becomes its new name:
// operands of any operator, in one pass; strings, comments, inline images
// and dictionary keys of inline dictionaries after BI are left as they are.
std::string RenameResourcesInContent(std::string_view content,
                                     const std::map<std::string, std::string, std::less<>>& names);

struct PrintedPageCopy {
  // The new layer dictionary (only Contents).
  store::ObjectReference layer;
  // Old name -> new name, over every category.
  std::map<std::string, std::string, std::less<>> names;
};

// Where a printed page's content goes on the edited page: the matrix (a b
// c d e f) from the print's own space to the page's. The web print paints
// the view's white background behind the text; placed over a page, that
// fill would hide what lies under the paragraph, so it is left out.
struct PrintedPagePlacement {
  double matrix[6] = {1, 0, 0, 1, 0, 0};
};

// The content played under the placement: wrapped in q, the matrix and
// Q, each fill of nothing but rectangles in white (1 1 1 rg, 1 g) made a
// no-op path end (n). Strings and inline images are left as they are.
std::string PlacePrintedContent(std::string_view content, const PrintedPagePlacement& placement);

// What a printed page brings: its content with the resource names
// rewritten (and placed, with a placement), and the names.
struct PrintedContent {
  std::string content;
  std::map<std::string, std::string, std::less<>> names;
};

// Reads the printed PDF (its first page, which must have Resources with a
// Font dictionary: mvk::corrupt_data otherwise) with a store of its own and
// copies its resources into target, into resources' categories (created
// when absent), each copied object once, what they refer to along, never
// through Parent or P (those name page, or a new empty dictionary without
// one). A length of 2^63 or more is std::overflow_error. With a
// placement, the content is placed by it (PlacePrintedContent). The
// content is the caller's to store: a page layer, or a form's stream.
PrintedContent CopyPrintedResourcesIntoStore(const void* bytes, std::size_t length,
                                             store::Store& target,
                                             const store::Dictionary& resources,
                                             std::optional<store::ObjectReference> page,
                                             const std::optional<PrintedPagePlacement>& placement = {});

// CopyPrintedResourcesIntoStore into the page's resources, its content
// stored as the new layer's Contents.
PrintedPageCopy CopyPrintedPageIntoStore(const void* bytes, std::size_t length,
                                         store::Store& target,
                                         const store::Dictionary& pageResources,
                                         std::optional<store::ObjectReference> page,
                                         const std::optional<PrintedPagePlacement>& placement = {});

// The decoded content of the printed PDF's first page (its Contents
// streams one after the other), read with a store of its own; the store's
// exceptions when the bytes are no such PDF, mvk::corrupt_data past
// kMaxPrintedContentBytes.
std::string ReadPrintedPageContent(const void* bytes, std::size_t length);

}  // namespace morvane::pdf::authoring
