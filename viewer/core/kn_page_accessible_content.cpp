/*
 * Turns a tagged structure tree into a flat list of accessibility records.
 * tryPageAccessibleStructure gets the page's view of the tree and a context for ancestor lookups,
 * and walkAccessibleStructure hands both to a Walk, whose run goes depth first over an explicit
 * stack. Elements become new frames, while marked content goes to addContent and object references
 * to addReference; both append to one list, which keeps the tree's order. The entered elements and
 * handled figures are remembered for a single walk.
 */
#include "viewer/core/kn_page_accessible_content.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <variant>

#include "engine/document/page_structure.h"
#include "engine/document/structure_node.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/textextract/mcid_content_extractor.h"
#include "engine/textextract/page_text.h"

namespace folivo {
namespace {

using mvk::aaa::accessible;
using mvk::pdf::marked_content_item;

mvk::aaa::accessible_rect rectOf(const mvk::pdf::content_bounds& bounds) {
  return {bounds.x, bounds.y, bounds.width, bounds.height};
}

// The negated comparisons make a NaN width or height count as empty too.
bool isEmpty(const mvk::aaa::accessible_rect& r) { return !(r.width > 0) || !(r.height > 0); }

// The smallest rectangle holding both; an empty one adds nothing.
mvk::aaa::accessible_rect unionOf(const mvk::aaa::accessible_rect& a,
                                  const mvk::aaa::accessible_rect& b) {
  if (isEmpty(a)) return b;
  if (isEmpty(b)) return a;
  // Works on far edges, not sizes: 50 x 40 at (100, 100) with 20 x 10 at (300, 300) gives 220 x
  // 210 at (100, 100).
  const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const double x1 = std::max(a.x + a.width, b.x + b.width);
  const double y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The role of a form field's kind.
std::int32_t fieldRole(const mvk::pdf::field_annotation& field) {
  // Indexed by the alternative the field's value holds, so the order here must follow that type's;
  // index 3 gives the combo box role, and an index past the table gives kNoRole.
  static constexpr std::int32_t kRoles[] = {
      mvk::aaa::kPushButtonRole, mvk::aaa::kRadioButtonRole, mvk::aaa::kCheckButtonRole,
      mvk::aaa::kComboBoxRole,   mvk::aaa::kListRole,        mvk::aaa::kEditableTextRole};
  const std::size_t index = field.value().index();
  return index < std::size(kRoles) ? kRoles[index] : mvk::aaa::kNoRole;
}

class Walk {
 public:
  Walk(const mvk::aaa::make_accessible& context, std::uint64_t depth_limit)
      : context_(context), depth_limit_(depth_limit) {}

  std::vector<accessible> run(const mvk::pdf::structure_tree_root& root) {
    struct Frame {
      std::optional<mvk::pdf::structure_element> element;  // none: the root
      std::uint64_t next = 0;
      std::uint64_t count = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({std::nullopt, 0, root.kid_count()});
    while (!stack.empty()) {
      // Pushing may move the frames, so this reference must not be used after the push_back below.
      Frame& frame = stack.back();
      if (frame.next >= frame.count) {
        stack.pop_back();
        continue;
      }
      // Advanced before the kid is read, so that a kid that throws is passed over and not tried
      // again without end.
      const std::uint64_t index = frame.next++;
      std::optional<mvk::pdf::structure_node> kid;
      try {
        kid = frame.element ? frame.element->kid(index)
                            : mvk::pdf::structure_node(root.kid(index));
      } catch (const mvk::corrupt_data&) {
        continue;
      } catch (const std::out_of_range&) {
        continue;
      } catch (const std::runtime_error&) {
        continue;
      }
      if (const mvk::pdf::structure_element* element = kid->element()) {
        // The root's frame counts in the stack size, so a limit of 30 enters levels 1 to 30. The
        // depth is tested first: an element refused for depth is not marked as entered and can
        // still be entered where it is met higher up.
        if (stack.size() > depth_limit_ || !enter(*element)) continue;
        std::uint64_t count = 0;
        try {
          count = element->kid_count();
        } catch (const mvk::corrupt_data&) {
          continue;
        }
        stack.push_back({*element, 0, count});
      } else if (const mvk::pdf::structure_content* content = kid->content()) {
        addContent(*content);
      } else if (const mvk::pdf::structure_object_reference* reference = kid->object_reference()) {
        addReference(*reference);
      }
    }
    return std::move(records_);
  }

 private:
  // False for an element entered before (a structure that leads back into
  // itself); an element without a reference of its own is written inside
  // its parent and cannot be met twice.
  bool enter(const mvk::pdf::structure_element& element) {
    try {
      return entered_.insert(mvk::pdf::pack_reference(element.reference())).second;
    } catch (const mvk::corrupt_data&) {
      return true;
    }
  }

  // Any failure gives an empty value, so a record is kept even when its heading level cannot be
  // read.
  std::string valueOf(const mvk::pdf::structure_node& node) const {
    try {
      return context_.find_heading_level(node).value_or(std::string());
    } catch (const std::exception&) {
      return {};
    }
  }

  void addContent(const mvk::pdf::structure_content& content) {
    const mvk::pdf::structure_node node(content);
    std::vector<marked_content_item> items;
    try {
      items = content.extract_content();
    } catch (const mvk::unimplemented&) {
      return;
    } catch (const mvk::corrupt_data&) {
      return;
    }
    for (const marked_content_item& item : items) {
      if (item.kind == marked_content_item::kText) {
        accessible record(content);
        record.m_role = mvk::aaa::kStaticTextRole;
        // An item of text kind that holds no text_content still gives a record, with empty text,
        // if it has an area.
        if (const auto* text = std::get_if<mvk::pdf::text_content>(&item.content))
          for (std::uint32_t c : text->code_points)
            morvane::pdf::textextract::AppendUtf8(record.m_screen_text, c);
        record.m_rect = rectOf(item.bounds);
        // Text without area, such as a run at font size zero, is dropped before the heading
        // lookup.
        if (isEmpty(record.m_rect)) continue;
        record.m_value = valueOf(node);
        records_.push_back(std::move(record));
        continue;
      }
      std::optional<mvk::pdf::structure_element> figure;
      try {
        figure = context_.find_figure_ancestor(node);
      } catch (const mvk::corrupt_data&) {
        // The lookup depends on the node alone, which all items here share; records already added
        // from earlier items stay.
        return;
      }
      if (!figure) continue;
      bool seen = false;
      // A figure split over several marked contents is recorded at the first one; in later ones
      // its items are skipped, but text there is still recorded.
      for (const mvk::pdf::structure_element& handled : figures_) seen = seen || handled == *figure;
      if (seen) continue;
      figures_.push_back(*figure);
      accessible record(content);
      record.m_role = mvk::aaa::kGraphicRole;
      try {
        // Alternate text that cannot be read leaves the spoken text empty and the figure still
        // gets its record.
        record.m_spoken_text = figure->alt().value_or(std::string());
      } catch (const mvk::corrupt_data&) {
      }
      for (const marked_content_item& other : items)
        if (other.kind >= marked_content_item::kImage && other.kind <= marked_content_item::kPath)
          record.m_rect = unionOf(record.m_rect, rectOf(other.bounds));
      record.m_value = valueOf(node);
      records_.push_back(std::move(record));
      return;
    }
  }

  void addReference(const mvk::pdf::structure_object_reference& reference) {
    const mvk::pdf::field_annotation* field = mvk::pdf::get_field(reference.target());
    // A reference whose target is not a form field adds no record.
    if (!field) return;
    accessible record("", {});
    record.m_role = fieldRole(*field);
    records_.push_back(std::move(record));
  }

  // Held by reference: the context must outlive the walk.
  const mvk::aaa::make_accessible& context_;
  const std::uint64_t depth_limit_;
  std::vector<accessible> records_;
  std::vector<mvk::pdf::structure_element> figures_;
  std::unordered_set<std::uint64_t> entered_;
};

}  // namespace

std::vector<mvk::aaa::accessible> walkAccessibleStructure(
    const mvk::pdf::structure_tree_root& root, const mvk::aaa::make_accessible& context,
    std::uint64_t depth_limit) {
  morvane::pdf::textextract::InstallContentExtractor();
  return Walk(context, depth_limit).run(root);
}

std::vector<mvk::aaa::accessible> tryPageAccessibleStructure(mvk::pdf::document& document,
                                                             std::int32_t page_index,
                                                             bool& has_structure) {
  // Cleared before anything can throw, and set once a tree is found, so the caller can tell an
  // untagged document from a tagged page without records; both return an empty list.
  has_structure = false;
  const std::optional<mvk::pdf::structure_tree_root> root =
      mvk::pdf::page_structure(document, page_index).get_structure_tree_root();
  if (!root) return {};
  has_structure = true;
  const mvk::aaa::make_accessible context(document);
  return walkAccessibleStructure(*root, context);
}

}  // namespace folivo
