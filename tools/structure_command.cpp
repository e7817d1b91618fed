// folivo structure FILE [--page N] [--text] [--password PW]: the tagged
// structure tree, one node a line, two spaces a level up to 100 levels (a
// deeper line keeps that indent and starts with its depth, "[depth 4,512]",
// so that a deep chain prints in a size linear in its nodes rather than in
// its depth squared): each element's type after role mapping and its
// [number generation] (none for an element written inside another object),
// marked content as PAGE:MCID (pages from 1), object references by their
// kind ("Annot" a link, "Form" a widget,
// "OBJR" anything else). --page shows only the part of the tree that leads
// to that page's content; --text adds each marked content's text, quoted.
// An element met a second time (a K that leads back up, or an element
// named twice) is shown once more with "(repeated)" and not entered again;
// a kid that cannot be read is shown as "(unreadable: what)". The walk
// keeps its own stack, so the deepest tree prints. A document without a
// structure tree prints nothing and says "no tagged structure" on stderr;
// a tree in a file whose MarkInfo does not say Marked true is printed, and
// stderr says the file is not marked as tagged.
// Exit codes as `folivo text`: 0; 1 for a
// page the document does not have; 2 when the file cannot be opened or the
// tree's root (or the page's view of it) cannot be had; 3 for a missing
// or wrong password.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/document/accessible.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/page_structure.h"
#include "engine/document/structure_node.h"
#include "engine/textextract/mcid_content_extractor.h"
#include "engine/textextract/page_text.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/file_arguments.h"

namespace folivo::cli {
namespace {

struct StructureOptions {
  FileArguments file;
  std::optional<std::int32_t> page;
  bool text = false;
};

// The text items of a marked-content sequence, as UTF-8.
std::string ContentText(const mvk::pdf::structure_content& content) {
  std::string text;
  for (const mvk::pdf::marked_content_item& item : content.extract_content()) {
    if (const auto* run = std::get_if<mvk::pdf::text_content>(&item.content))
      for (std::uint32_t c : run->code_points) morvane::pdf::textextract::AppendUtf8(text, c);
  }
  return text;
}

class TreePrinter {
 public:
  TreePrinter(const StructureOptions& options, const mvk::aaa::make_accessible& roles,
              std::ostream& out)
      : options_(options), roles_(roles), out_(out) {}

  void Print(const mvk::pdf::structure_tree_root& root) {
    // Pending kids, last first: {depth, the parent handle, kid index}.
    struct Step {
      int depth;
      std::optional<mvk::pdf::structure_element> parent;  // none: the root
      std::uint64_t index;
    };
    std::vector<Step> pending;
    const std::uint64_t top = root.kid_count();
    for (std::uint64_t i = top; i-- > 0;) pending.push_back({0, std::nullopt, i});
    while (!pending.empty()) {
      const Step step = std::move(pending.back());
      pending.pop_back();
      try {
        const mvk::pdf::structure_node kid = step.parent
                                                 ? step.parent->kid(step.index)
                                                 : mvk::pdf::structure_node(root.kid(step.index));
        if (const mvk::pdf::structure_element* element = kid.element()) {
          WriteIndent(step.depth);
          WriteDescription(*element);
          if (!visited_.insert(Identity(element->dictionary())).second) {
            out_ << " (repeated)\n";
            continue;
          }
          out_ << "\n";
          const std::uint64_t count = element->kid_count();
          for (std::uint64_t i = count; i-- > 0;) pending.push_back({step.depth + 1, *element, i});
        } else if (const mvk::pdf::structure_content* content = kid.content()) {
          WriteIndent(step.depth);
          out_ << content->page_index() + 1 << ":" << content->mcid();
          if (options_.text) AppendText(*content);
          out_ << "\n";
        } else if (const mvk::pdf::structure_object_reference* reference = kid.object_reference()) {
          WriteIndent(step.depth);
          out_ << reference->type_name() << "\n";
        }
      } catch (const std::bad_alloc&) {
        throw;
      } catch (...) {
        WriteIndent(step.depth);
        out_ << "(unreadable: " << DescribeProblem() << ")\n";
        ++damaged_;
      }
    }
  }

  int damaged() const { return damaged_; }

 private:
  static constexpr int kIndentLevels = 100;

  // Two spaces a level up to kIndentLevels; past them the depth in words,
  // its thousands grouped. Written straight out: a line's pieces built as
  // strings first cost allocations at every node of a long tree.
  void WriteIndent(int depth) {
    static const std::string kSpaces(static_cast<std::size_t>(kIndentLevels) * 2, ' ');
    out_.write(kSpaces.data(), static_cast<std::streamsize>(std::min(depth, kIndentLevels)) * 2);
    if (depth <= kIndentLevels) return;
    char digits[16];
    const int count = std::snprintf(digits, sizeof digits, "%d", depth);
    out_ << "[depth ";
    for (int i = 0; i < count; ++i) {
      if (i > 0 && (count - i) % 3 == 0) out_ << ',';
      out_ << digits[i];
    }
    out_ << "] ";
  }

  // An element by where it is written: its object's {number, generation},
  // and for one written inside another object its node there too. A node
  // alone would not do: the store frees the objects the walk has left, and
  // a later object may get the same memory.
  using ElementIdentity = std::tuple<std::int32_t, std::int32_t, const void*>;
  static ElementIdentity Identity(const morvane::pdf::store::Dictionary& element) {
    const std::optional<morvane::pdf::store::ObjectReference> holder =
        morvane::pdf::store::GetObjectReference(element);
    const void* node = element.IsIndirect() ? nullptr : element.node();
    return holder ? ElementIdentity{holder->number, holder->generation, node}
                  : ElementIdentity{0, -1, node};
  }

  // Everything is read before anything is written: an element that cannot
  // be read leaves only its indent before the line that says so.
  void WriteDescription(const mvk::pdf::structure_element& element) {
    const std::string type = element.type();
    const std::optional<std::string> mapped = roles_.map_role(type);
    std::optional<morvane::pdf::store::ObjectReference> reference;
    if (element.dictionary().IsIndirect()) reference = element.reference();
    out_ << (mapped ? *mapped : type);
    if (reference) out_ << " [" << reference->number << " " << reference->generation << "]";
  }

  void AppendText(const mvk::pdf::structure_content& content) {
    try {
      out_ << " \"" << ContentText(content) << "\"";
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      out_ << " (no text: " << DescribeProblem() << ")";
      ++damaged_;
    }
  }

  const StructureOptions& options_;
  const mvk::aaa::make_accessible& roles_;
  std::ostream& out_;
  std::set<ElementIdentity> visited_;
  int damaged_ = 0;
};

int RunStructure(const StructureOptions& options, std::ostream& out, std::ostream& err) {
  StorePointer store;
  if (const int code = OpenFile(options.file, store, err); code != kExitOk) return code;
  morvane::pdf::textextract::InstallContentExtractor();
  mvk::pdf::document document(std::move(store));
  std::optional<mvk::pdf::structure_tree_root> root;
  std::optional<mvk::aaa::make_accessible> roles;
  try {
    if (options.page) {
      const std::int32_t count =
          morvane::pdf::document::GetPageMap(document.caches(), document.store()).GetPageCount();
      if (*options.page > count) {
        err << "folivo: " << options.file.file << ": page " << *options.page
            << ": the document has " << count << (count == 1 ? " page\n" : " pages\n");
        return kExitUsage;
      }
      root = mvk::pdf::page_structure(document, *options.page - 1, true).get_structure_tree_root();
    } else {
      root = mvk::pdf::read_structure_tree_root(document);
    }
    // The tree is printed all the same: only reading order and copying go
    // by the mark.
    if (root && !mvk::pdf::is_tagged(document))
      err << "folivo: " << options.file.file << ": the file is not marked as tagged\n";
    roles.emplace(document);
  } catch (...) {
    return Fail(err, options.file.file, "structure: " + DescribeFailure(false));
  }
  if (!root) {
    err << "folivo: " << options.file.file << ": no tagged structure\n";
    return kExitOk;
  }
  TreePrinter printer(options, *roles, out);
  try {
    printer.Print(*root);
  } catch (...) {
    out.flush();
    return Fail(err, options.file.file, "structure: " + DescribeFailure(false));
  }
  out.flush();
  if (printer.damaged())
    err << "folivo: " << options.file.file << ": structure: " << printer.damaged()
        << (printer.damaged() == 1 ? " node" : " nodes") << " could not be read\n";
  return kExitOk;
}

}  // namespace

CommandRun SetUpStructureCommand(CLI::App& command) {
  auto options = std::make_shared<StructureOptions>();
  AddFileArguments(command, options->file);
  command.add_option("--page", options->page, "only what leads to the page's content, from 1")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  command.add_flag("--text", options->text, "each marked content's text");
  return
      [options](std::ostream& out, std::ostream& err) { return RunStructure(*options, out, err); };
}

}  // namespace folivo::cli
