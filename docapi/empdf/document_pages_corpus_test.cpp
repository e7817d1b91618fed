// Page labels and metadata of the shared corpus against peers: the
// labelling range of every page of every file with PageLabels equals the
// one `qpdf --json` lists, and labels lead back to their pages; Info's
// texts equal pdfinfo's and the creation date pdfinfo -isodates' (zone
// ignored) on a fixed sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "docapi/empdf/document_metadata.h"
#include "docapi/empdf/page_labels.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/testing/recording_client.h"
#include "docapi/uft/date.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

namespace fs = std::filesystem;
using folivo::testing::CommandResult;
using folivo::testing::ShellQuote;
using testing::DocumentPointer;
using testing::RecordingClient;

// A peer's run, its CPU time bounded: a peer may loop on a damaged file
// (pdfinfo does on one of the corpus).
CommandResult RunPeer(const std::string& command) {
  return folivo::testing::RunCommandWithCpuLimit(command, 30);
}

constexpr std::uintmax_t kPagesSizeLimit = 8u << 20;
constexpr std::size_t kMetadataStep = 5;
// Files whose PageLabels lie in an object stream, where a byte search does
// not see them.
constexpr const char* kLabelsInObjectStreams[] = {"pdfjs/test/pdfs/issue17056.pdf"};

// A labelling range as qpdf lists it or as we find it.
struct LabelRange {
  std::int64_t start = -1;
  std::string style, prefix;
  std::int64_t first = 1;
  bool operator==(const LabelRange&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LabelRange& r) {
  return out << "{" << r.start << " /" << r.style << " (" << r.prefix << ") " << r.first << "}";
}

// qpdf's ranges; empty when qpdf cannot read the file or lists a range it
// cannot show as text.
std::optional<std::vector<LabelRange>> QpdfRanges(const fs::path& file) {
  const auto result =
      RunPeer("qpdf --json --json-key=pagelabels " + ShellQuote(file.string()) + " 2>/dev/null");
  const nlohmann::json json = nlohmann::json::parse(result.out, nullptr, false);
  if (!json.is_object() || !json.contains("pagelabels")) return std::nullopt;
  std::vector<LabelRange> ranges;
  for (const auto& entry : json["pagelabels"]) {
    LabelRange range;
    range.start = entry["index"].get<std::int64_t>();
    const nlohmann::json& label = entry["label"];
    if (!label.is_object()) return std::nullopt;
    if (label.contains("/S")) range.style = label["/S"].get<std::string>().substr(1);
    if (label.contains("/P")) {
      const std::string prefix = label["/P"].get<std::string>();
      if (prefix.rfind("u:", 0) != 0) return std::nullopt;
      range.prefix = prefix.substr(2);
    }
    if (label.contains("/St")) range.first = label["/St"].get<std::int64_t>();
    ranges.push_back(range);
  }
  return ranges;
}

std::optional<LabelRange> OurRange(const morvane::pdf::store::Dictionary& tree, std::int32_t page) {
  const std::optional<PageLabelRange> found = findPageLabelRange(tree, page);
  if (!found || found->value.GetKind() != morvane::pdf::store::ObjectKind::kDictionary)
    return std::nullopt;
  const morvane::pdf::store::Dictionary label = found->value.AsDictionary();
  LabelRange range;
  range.start = found->start;
  if (const auto s = label.GetOptionalName("S")) range.style = s->GetBytes();
  if (const auto p = label.GetOptionalString("P")) range.prefix = textStringToUTF8(*p);
  range.first = label.GetInteger("St", 1);
  return range;
}

// The corpus files that name PageLabels.
std::vector<fs::path> LabelledFiles(const fs::path& corpus) {
  std::vector<fs::path> files;
  for (const fs::path& file : folivo::testing::CorpusPdfFiles(corpus, kPagesSizeLimit))
    if (folivo::testing::ReadFile(file).find("/PageLabels") != std::string::npos)
      files.push_back(file);
  for (const char* name : kLabelsInObjectStreams)
    if (fs::exists(corpus / name)) files.push_back(corpus / name);
  return files;
}

DocumentPointer OpenCorpusFile(RecordingClient& client, const fs::path& file) {
  return testing::OpenDocument(client, testing::FileURL(file.string()));
}

TEST(PagesCorpus, LabelRangesEqualQpdfsAndLabelsLeadBackToTheirPages) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  int files = 0, pages = 0, roundTrips = 0;
  for (const fs::path& file : LabelledFiles(corpus)) {
    const std::optional<std::vector<LabelRange>> theirs = QpdfRanges(file);
    if (!theirs || theirs->empty()) continue;
    RecordingClient client;
    DocumentPointer document = OpenCorpusFile(client, file);
    auto& pdf = static_cast<PDFDocument&>(*document);
    if (!pdf.loaded()) continue;
    SCOPED_TRACE(file.string());
    const auto tree = pdf.store()->GetRoot().GetOptionalDictionary("PageLabels");
    ASSERT_TRUE(tree);
    ++files;
    const std::int32_t count = pdf.getPageCount();
    std::vector<std::string> labels;
    std::map<std::string, int> uses;
    for (std::int32_t page = 0; page < count; ++page) {
      std::optional<LabelRange> expected;
      for (const LabelRange& range : *theirs)
        if (range.start <= page) expected = range;
      // qpdf lists a plain range at 0 where the file's first range starts
      // later; those pages have their plain numbers here.
      if (expected == LabelRange{0, "", "", 1} && !OurRange(*tree, page)) expected.reset();
      EXPECT_EQ(OurRange(*tree, page), expected) << "page " << page;
      labels.emplace_back(document->getPageLabel(page).view());
      ++uses[labels.back()];
      ++pages;
    }
    for (std::int32_t page = 0; page < count; ++page) {
      const std::optional<LabelRange> range = OurRange(*tree, page);
      // Labels without a style, and numbers no style can write, name no
      // page.
      if (uses[labels[page]] != 1 || labels[page].find('?') != std::string::npos ||
          (range && range->style.empty()))
        continue;
      EXPECT_EQ(document->getPagePosition(nq::String(labels[page].c_str())), page)
          << "label " << labels[page];
      ++roundTrips;
    }
  }
  std::printf("page labels: %d pages of %d files compared, %d labels read back\n", pages, files,
              roundTrips);
  EXPECT_GT(files, 20);
}

// pdfinfo's value of a field ("Title:    text"), when it shows one.
std::map<std::string, std::string> PdfinfoFields(const fs::path& file) {
  const auto result =
      RunPeer("pdfinfo -isodates -enc UTF-8 " + ShellQuote(file.string()) + " 2>/dev/null");
  std::map<std::string, std::string> fields;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Names and their colons are padded to 17 columns; the value's own
    // blanks stay.
    fields[line.substr(0, colon)] = line.size() > 17 ? line.substr(17) : "";
  }
  return fields;
}

std::string IsoSeconds(std::int64_t seconds) {
  const uft::Date::Fields f = uft::Date::fields(seconds * 1000 + uft::Date::unixEpoch());
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  return text;
}

// Trailing blanks and line ends do not show in pdfinfo's lines.
std::string TrimEnd(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text;
}

TEST(PagesCorpus, MetadataEqualsPdfinfos) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdfinfo");
  int files = 0, texts = 0, dates = 0;
  for (const fs::path& file :
       folivo::testing::SampleOfCorpus(corpus, kMetadataStep, kPagesSizeLimit)) {
    const std::map<std::string, std::string> theirs = PdfinfoFields(file);
    if (!theirs.count("Pages") || theirs.count("Encrypted") == 0) continue;
    if (theirs.at("Encrypted").rfind("no", 0) != 0) continue;
    RecordingClient client;
    DocumentPointer document = OpenCorpusFile(client, file);
    if (!static_cast<PDFDocument&>(*document).loaded()) continue;
    SCOPED_TRACE(file.string());
    ++files;
    const nqdoc::DocumentInfo info = document->getDocumentInfo();
    const std::pair<const char*, std::string> ours[] = {
        {"Title", std::string(document->getMetadata(nq::String("DC.title"), 0, nullptr).view())},
        {"Author", std::string(document->getMetadata(nq::String("DC.creator"), 0, nullptr).view())},
        {"Creator", std::string(info.creator.view())},
        {"Producer", std::string(info.producer.view())},
    };
    for (const auto& [field, value] : ours) {
      // pdfinfo leaves out what is empty and shows one line of a text
      // that has line ends.
      const auto found = theirs.find(field);
      const std::string ourLine = TrimEnd(value.substr(0, value.find_first_of("\r\n")));
      if (found == theirs.end()) {
        EXPECT_EQ(ourLine, "") << field;
      } else if (value.find_first_of("\r\n") == std::string::npos) {
        EXPECT_EQ(ourLine, TrimEnd(found->second)) << field;
        ++texts;
      }
    }
    const auto created = theirs.find("CreationDate");
    if (info.creationDate != 0) {
      ASSERT_NE(created, theirs.end());
      EXPECT_EQ(created->second.substr(0, 19), IsoSeconds(info.creationDate));
      ++dates;
    }
  }
  std::printf("metadata: %d texts and %d dates of %d files compared\n", texts, dates, files);
  EXPECT_GT(files, 50);
}

}  // namespace
}  // namespace empdf
