// On tagged one-page corpus files, the text of the page's records that lie
// inside a heading (a link) of the structure, as the screen reader's
// elements find their heading and link traits, against the text pdfinfo
// -struct-text shows inside the headings (links) of the same tree: the
// same characters, spaces aside. Skips without the corpus or pdfinfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_page_accessible_content.h"

namespace folivo {
namespace {

bool isHeading(const std::string& type) {
  return type == "H" || (type.size() == 2 && type[0] == 'H' && type[1] >= '1' && type[1] <= '6');
}

// Without white space (the two read spaces between runs differently).
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// The quoted texts under heading (link) elements in pdfinfo's tree.
struct Peer {
  std::string headings, links;
};

Peer peerTexts(const std::string& tree) {
  Peer peer;
  // The open elements: indentation and type.
  std::vector<std::pair<std::size_t, std::string>> open;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    while (!open.empty() && open.back().first >= indent) open.pop_back();
    const std::string rest = line.substr(indent);
    if (rest[0] == '"') {
      const std::size_t end = rest.rfind('"');
      const std::string text = end > 0 ? rest.substr(1, end - 1) : std::string();
      bool heading = false, link = false;
      for (const auto& [depth, type] : open) {
        heading = heading || isHeading(type);
        link = link || type == "Link" || type == "Reference";
      }
      if (heading) peer.headings += text;
      if (link) peer.links += text;
      continue;
    }
    if (rest[0] == '/') continue;  // an attribute
    open.emplace_back(indent, rest.substr(0, rest.find_first_of(" :")));
  }
  return peer;
}

TEST(PageAccessibleContentCorpus, HeadingAndLinkTextsAgreeWithPdfinfo) {
  const auto corpus = folivo::testing::CorpusDir();
  if (!corpus) GTEST_SKIP() << "no corpus";
  if (!folivo::testing::HaveProgram("pdfinfo")) GTEST_SKIP() << "no pdfinfo";
  mvk::library_scope library;
  mvk::transient_heap_scope scope;
  morvane::pdf::render::InstallDocumentFonts();
  int compared = 0;
  for (const char* name : {"bug1937438_af_from_latex.pdf", "bug2009627.pdf", "issue12706.pdf",
                           "pdfjs_wikipedia.pdf", "smaskdim.pdf"}) {
    SCOPED_TRACE(name);
    const std::string path = (*corpus / "pdfjs/test/pdfs" / name).string();
    const Peer peer = peerTexts(
        folivo::testing::RunCommand("pdfinfo -struct-text " + folivo::testing::ShellQuote(path) + " 2>/dev/null")
            .out);
    mvk::pdf::document document(mvk::make_engine_unique<morvane::pdf::store::Store>(
        mvk::make_shared_file_data_store(path.c_str())));
    ASSERT_TRUE(document.store().Open());
    bool tagged = false;
    const std::vector<mvk::aaa::accessible> records = tryPageAccessibleStructure(document, 0, tagged);
    ASSERT_TRUE(tagged);
    const mvk::aaa::make_accessible context(document);
    std::string headings, links;
    for (const mvk::aaa::accessible& record : records) {
      if (record.m_role != mvk::aaa::kStaticTextRole) continue;
      if (context.find_heading_ancestor(record.m_node)) headings += record.m_screen_text;
      if (context.find_link_ancestor(record.m_node)) links += record.m_screen_text;
    }
    EXPECT_EQ(squeezed(headings), squeezed(peer.headings));
    EXPECT_EQ(squeezed(links), squeezed(peer.links));
    compared += !peer.headings.empty() || !peer.links.empty();
  }
  EXPECT_GE(compared, 4);
}

}  // namespace
}  // namespace folivo
