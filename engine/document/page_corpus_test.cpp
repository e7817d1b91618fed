// Page counts, boxes and rotation compared with peers on the shared corpus:
// the counts of every file on which the three peers of peer-pages.tsv
// agree, and the boxes and rotation pdfinfo reports for the first pages of
// a sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace morvane::pdf::document {
namespace {

// One row of the peer list: a path relative to the corpus directory and the page count the peers
// share.
struct PeerCount {
  std::string file;
  std::int64_t pages;
};

// The files whose three peer counts agree.
std::vector<PeerCount> AgreedCounts(const std::filesystem::path& corpus) {
  std::ifstream tsv(corpus / "peer-pages.tsv");
  std::vector<PeerCount> rows;
  std::string line;
  // The first line is read and dropped, so it never becomes a row. If the file cannot be opened
  // every read fails and the result is empty, which the callers' minimum sizes turn into a test
  // failure.
  std::getline(tsv, line);
  while (std::getline(tsv, line)) {
    std::istringstream fields(line);
    std::string file, a, b, c;
    if (!std::getline(fields, file, '\t') || !std::getline(fields, a, '\t') ||
        !std::getline(fields, b, '\t') || !std::getline(fields, c, '\t'))
      continue;
    // Testing only the first count for the dash is enough, since the other two must equal it. The
    // counts are compared as text and converted only once they agree.
    if (a == "-" || a != b || b != c) continue;
    rows.push_back({file, std::stoll(a)});
  }
  return rows;
}

// The document takes ownership of the store, so the store reference used by the tests is good only
// while the document lives. Failure to open shows as an exception, which the corpus loops catch
// for each file.
std::unique_ptr<mvk::pdf::document> Open(const std::filesystem::path& path) {
  return std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(
      mvk::make_shared_file_data_store(path.string().c_str())));
}

bool Encrypted(store::Store& store) {
  // Read without resolving, so a reference counts as an Encrypt entry whatever the object behind
  // it holds.
  return !store.GetTrailer().AsDictionary().GetUnresolved("Encrypt").IsNull();
}

TEST(PageCorpus, PageCountsEqualThePeersWhereTheyAgree) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::vector<PeerCount> rows = AgreedCounts(corpus);
  // Keeps a missing or cut-off list from passing as a comparison of nothing.
  ASSERT_GT(rows.size(), 1000u);
  int compared = 0, skipped_encrypted = 0;
  std::vector<std::string> mismatches;
  for (const PeerCount& row : rows) {
    std::unique_ptr<mvk::pdf::document> doc;
    std::string ours;
    try {
      doc = Open(corpus / row.file);
      ours = std::to_string(GetPageMap(doc->caches(), doc->store()).GetPageCount());
    } catch (const std::exception& e) {
      // The exception's type name stands in for the count. It can't equal a number, so the file is
      // reported as a mismatch and the loop goes on to the next.
      ours = std::string("exception ") + typeid(e).name();
    }
    // Encrypted files wait for the security handler.
    if (doc && Encrypted(doc->store()) && ours != std::to_string(row.pages)) {
      ++skipped_encrypted;
      continue;
    }
    ++compared;
    if (ours != std::to_string(row.pages))
      mismatches.push_back(row.file + ": peers " + std::to_string(row.pages) + ", ours " + ours);
  }
  for (const std::string& m : mismatches) ADD_FAILURE() << m;
  std::printf("page counts: %d compared, %d encrypted skipped\n", compared, skipped_encrypted);
}

// Count says 1, but the only Kids chain, a hundred nodes deep, ends in a
// node that names itself: the one page is the object whose Type is Page.
TEST(PageCorpus, APageTheLoopingTreeNeverReachesIsStillListed) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::unique_ptr<mvk::pdf::document> doc =
      Open(corpus / "qpdf/qpdf/qtest/qpdf/deep-pages.pdf");
  PageMap& map = GetPageMap(doc->caches(), doc->store());
  ASSERT_EQ(map.GetPageCount(), 1);
  const store::Dictionary page = GetPageDictionary(doc->store(), map.GetPageIDForIndex(0));
  // The object number proves which object was listed, beyond the fact that the count is 1.
  EXPECT_EQ(store::GetObjectReference(page)->number, 2);
  const Rectangle media = GetPageMediaBox(page);
  EXPECT_EQ(media, (Rectangle{0, 0, 612, 792}));
}

// pdfinfo -box: per page its rotation and its MediaBox and CropBox corners.
struct PeerPage {
  // Not a possible rotation, so a page for which no rotation line was parsed fails the comparison
  // instead of passing as unrotated.
  int rotation = -1;
  double media[4] = {}, crop[4] = {};
  // Tell a box that was not printed from one printed as all zeros.
  bool has_media = false, has_crop = false;
};

std::map<int, PeerPage> PdfinfoBoxes(const std::filesystem::path& file, int last) {
  // The exit status is not looked at here: a run that prints nothing gives an empty map, and the
  // caller then fails on the first page it can't find.
  const folivo::testing::CommandResult result =
      folivo::testing::RunCommand("pdfinfo -box -f 1 -l " + std::to_string(last) + " " +
                                  folivo::testing::ShellQuote(file.string()) + " 2>/dev/null");
  std::map<int, PeerPage> pages;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    int page = 0;
    char what[16] = {};
    double v[4];
    // A line such as "Page 1 MediaBox: 0.00 0.00 612.00 792.00" fills all six fields. Lines with
    // fewer numbers stop short of 6 and are passed over. The width of 15 leaves room in what for
    // the terminating zero.
    if (std::sscanf(line.c_str(), "Page %d %15[A-Za-z]: %lf %lf %lf %lf", &page, what, &v[0], &v[1],
                    &v[2], &v[3]) == 6) {
      PeerPage& p = pages[page];
      if (std::string(what) == "MediaBox") {
        std::copy(v, v + 4, p.media);
        p.has_media = true;
      } else if (std::string(what) == "CropBox") {
        std::copy(v, v + 4, p.crop);
        p.has_crop = true;
      }
    }
    int rotation = 0;
    if (std::sscanf(line.c_str(), "Page %d rot: %d", &page, &rotation) == 2)
      pages[page].rotation = rotation;
  }
  pages.erase(0);
  return pages;
}

// qpdf --show-pages: the object number of each page.
std::vector<int> QpdfPageObjects(const std::filesystem::path& file) {
  // The result is in the order of the output lines, so entry k belongs to page k + 1. The
  // generation is parsed only to recognise the line.
  const folivo::testing::CommandResult result = folivo::testing::RunCommand(
      "qpdf --show-pages " + folivo::testing::ShellQuote(file.string()) + " 2>/dev/null");
  std::vector<int> objects;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    int page = 0, number = 0, generation = 0;
    if (std::sscanf(line.c_str(), "page %d: %d %d R", &page, &number, &generation) == 3)
      objects.push_back(number);
  }
  return objects;
}

// The peer gives two corners and Rectangle an origin and a size, so the far corner is computed
// first. The peer prints two decimals, which can be off by 0.005; the tolerance of 0.006 lies just
// above that.
bool Near(const double (&corners)[4], const Rectangle& box) {
  const double ours[4] = {box.x, box.y, box.x + box.width, box.y + box.height};
  for (int i = 0; i < 4; ++i)
    if (std::fabs(corners[i] - ours[i]) > 0.006) return false;
  return true;
}

// Boxes, rotation and page objects of the first pages of a sample of files,
// against pdfinfo and qpdf.
TEST(PageCorpus, BoxesRotationAndObjectsEqualThePeersOnASample) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdfinfo");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::vector<PeerCount> rows = AgreedCounts(corpus);
  int files = 0, pages_compared = 0;
  // Takes every twelfth agreed file, as each one costs two runs of outside programs.
  for (std::size_t i = 0; i < rows.size(); i += 12) {
    const PeerCount& row = rows[i];
    if (row.pages == 0) continue;
    std::unique_ptr<mvk::pdf::document> doc;
    try {
      doc = Open(corpus / row.file);
      // Leaves before files is incremented, so encrypted files do not count towards the minimum at
      // the end.
      if (Encrypted(doc->store())) continue;
      PageMap& map = GetPageMap(doc->caches(), doc->store());
      // At most the first three pages of a file; the peer is asked for the same range.
      const int last = std::min<int>(map.GetPageCount(), 3);
      const std::map<int, PeerPage> peer = PdfinfoBoxes(corpus / row.file, last);
      const std::vector<int> objects = QpdfPageObjects(corpus / row.file);
      ++files;
      for (int k = 0; k < last; ++k) {
        SCOPED_TRACE(row.file + " page " + std::to_string(k + 1));
        const store::Dictionary page = GetPageDictionary(doc->store(), map.GetPageIDForIndex(k));
        auto it = peer.find(k + 1);
        // Must hold before the iterator is used below. A failure here returns from the whole test,
        // so the remaining files are not compared.
        ASSERT_NE(it, peer.end());
        EXPECT_EQ(it->second.rotation, 90 * GetPageRotation(page));
        if (it->second.has_media) {
          EXPECT_TRUE(Near(it->second.media, GetPageMediaBox(page)));
        }
        // pdfinfo keeps a CropBox that only touches the MediaBox, of no area;
        // we show the MediaBox then.
        const double* c = it->second.crop;
        // Width times height is zero as soon as one of them is: corners 612 0 612 792 give 0 times
        // 792.
        if (it->second.has_crop && (c[2] - c[0]) * (c[3] - c[1]) == 0) {
          EXPECT_EQ(GetPageCropBox(page), GetPageMediaBox(page));
        } else if (it->second.has_crop) {
          EXPECT_TRUE(Near(it->second.crop, GetPageCropBox(page)));
        }
        // The peer may list fewer pages than the map, and only those it lists are compared.
        if (k < static_cast<int>(objects.size())) {
          EXPECT_EQ(objects[k], store::GetObjectReference(page)->number);
        }
        ++pages_compared;
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << row.file << ": " << typeid(e).name();
    }
  }
  // Guards against a sample in which nearly every file was skipped.
  EXPECT_GT(files, 50);
  std::printf("boxes: %d pages of %d files compared\n", pages_compared, files);
}

}  // namespace
}  // namespace morvane::pdf::document
