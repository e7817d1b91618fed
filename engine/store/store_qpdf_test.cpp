// Agreement with qpdf on real files: for a sample of the shared corpus (the
// unencrypted files qpdf reads without a warning), the same object numbers
// and the same value for every object, as `qpdf --json` gives them. A sample
// keeps the test short; FOLIVO_FULL_CORPUS=1 compares every such file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "engine/store/testing/qpdf_comparison.h"
#include "tests/support/testing.h"

namespace morvane::pdf::store {
namespace {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using nlohmann::json;
using testing::Comparison;

constexpr std::size_t kSampleStep = 9;
constexpr std::uintmax_t kSizeLimit = 1 << 20;

TEST(StoreAgainstQpdf, SameObjectsAndValues) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  int files = 0, objects = 0;
  Comparison comparison;
  for (const fs::path& file : folivo::testing::SampleOfCorpus(corpus, kSampleStep, kSizeLimit)) {
    const std::string quoted = ShellQuote(file.string());
    if (RunCommand("qpdf --is-encrypted " + quoted + " 2>/dev/null").exit_code == 0) continue;
    const auto result = RunCommand("qpdf --json=2 --json-key=qpdf --json-stream-data=none " +
                                   quoted + " 2>/dev/null");
    // Files qpdf warns about (repaired, lenient parses) differ by design.
    if (result.exit_code != 0) continue;
    const json document = json::parse(result.out, nullptr, false);
    if (document.is_discarded()) continue;
    const json& theirs = document["qpdf"][1];

    SCOPED_TRACE(file.string());
    ++files;
    // A file qpdf reads without a warning may still be one this reader
    // repairs (entries of irregular width): the objects must agree all the
    // same.
    Store store(mvk::make_shared_file_data_store(file.c_str()));

    std::set<std::string> our_keys;
    for (std::int32_t n = 1; n <= store.GetHighestObjectNumber(); ++n) {
      const XRefEntry entry = store.FindXRefEntry(n);
      if (entry.type == XRefEntry::kInUse || entry.type == XRefEntry::kCompressed)
        our_keys.insert("obj:" + std::to_string(n) + " " + std::to_string(entry.generation) + " R");
    }
    // qpdf leaves out objects whose value is null, and lists besides those
    // of the file's cross-reference data the cross-reference stream it
    // read, the older generations of numbers reused, and the targets of
    // dangling references (as null objects).
    std::set<std::string> their_keys;
    for (const auto& [key, value] : theirs.items()) {
      int number = 0, generation = 0;
      if (std::sscanf(key.c_str(), "obj:%d %d R", &number, &generation) != 2) continue;
      const bool dangling = value.contains("value") && value["value"].is_null();
      const bool xref_stream =
          value.contains("stream") && value["stream"]["dict"].value("/Type", "") == "/XRef";
      const XRefEntry entry = store.FindXRefEntry(number);
      const bool older_generation =
          entry.type == XRefEntry::kInUse && entry.generation != generation;
      if (!dangling && !older_generation && !(xref_stream && !our_keys.count(key)))
        their_keys.insert(key);
    }
    for (auto it = our_keys.begin(); it != our_keys.end();) {
      int number = 0, generation = 0;
      std::sscanf(it->c_str(), "obj:%d %d R", &number, &generation);
      if (!their_keys.count(*it) && store.GetObject({number, generation}).IsNull())
        it = our_keys.erase(it);
      else
        ++it;
    }
    std::vector<std::string> ours_only, theirs_only;
    std::set_difference(our_keys.begin(), our_keys.end(), their_keys.begin(), their_keys.end(),
                        std::back_inserter(ours_only));
    std::set_difference(their_keys.begin(), their_keys.end(), our_keys.begin(), our_keys.end(),
                        std::back_inserter(theirs_only));
    EXPECT_TRUE(ours_only.empty() && theirs_only.empty())
        << "objects only we have: " << ::testing::PrintToString(ours_only)
        << "; only qpdf has: " << ::testing::PrintToString(theirs_only);

    for (const auto& [key, value] : theirs.items()) {
      if (!their_keys.count(key)) continue;
      int number = 0, generation = 0;
      std::sscanf(key.c_str(), "obj:%d %d R", &number, &generation);
      ++objects;
      // A cross-reference stream qpdf read keeps its place in qpdf's cache
      // even when its own entry is wrong; it matters only as cross-reference
      // data, which the tests above compare.
      if (value.contains("stream") && value["stream"]["dict"].value("/Type", "") == "/XRef")
        continue;
      std::string why;
      try {
        const Object ours = store.GetObject({number, generation});
        const bool same = value.contains("stream")
                              ? comparison.Same(ours, value["stream"]["dict"], why)
                              : comparison.Same(ours, value["value"], why);
        EXPECT_TRUE(same) << key << ": " << why << "; qpdf: " << value.dump().substr(0, 300);
      } catch (const std::exception& e) {
        ADD_FAILURE() << key << ": " << typeid(e).name();
      }
    }
  }
  std::cout << "compared " << objects << " objects of " << files << " files with qpdf ("
            << comparison.skipped << " values qpdf writes in a form not compared)\n";
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace morvane::pdf::store
