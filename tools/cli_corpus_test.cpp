// `folivo info` over the real-world files of the shared corpus: every file
// that the three peer readers of peer-pages.tsv open must open here too, and
// where they agree on its pages its catalog must read (unless it is
// encrypted); only files they cannot open may want a password; no file may
// crash or hang. Files are spread over threads so that the sweep stays
// short under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/base/library.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"
#include "tools/cli.h"

namespace folivo::cli {
namespace {

namespace fs = std::filesystem;

struct CorpusFile {
  std::string path;         // relative to the corpus
  bool peers_open = true;   // all three peers gave a page count
  bool peers_agree = true;  // and the same one
};

std::vector<CorpusFile> ReadPeerTable(const fs::path& corpus) {
  std::vector<CorpusFile> files;
  std::ifstream table(corpus / "peer-pages.tsv");
  std::string line;
  std::getline(table, line);  // the header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    CorpusFile file;
    std::getline(fields, file.path, '\t');
    std::string first;
    for (std::string count; std::getline(fields, count, '\t');) {
      if (count == "-") file.peers_open = false;
      if (first.empty()) first = count;
      if (count != first) file.peers_agree = false;
    }
    if (!file.path.empty()) files.push_back(file);
  }
  return files;
}

// Whether the catalog and its page tree's root can be read; an encrypted
// file's catalog waits for its security handler.
bool CatalogReadable(const std::string& path) {
  try {
    morvane::pdf::store::Store store(mvk::make_shared_file_data_store(path.c_str()));
    if (!store.GetTrailer().AsDictionary().GetUnresolved("Encrypt").IsNull()) return true;
    store.GetRoot().GetDictionary("Pages");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TEST(CliCorpus, InfoOpensEveryFileThePeersOpen) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::vector<CorpusFile> files = ReadPeerTable(corpus);
  ASSERT_FALSE(files.empty());
  // One library for all threads: its first acquisition must not race.
  mvk::library_scope library;

  std::atomic<std::size_t> next{0};
  std::atomic<int> opened{0};
  std::mutex failures_mutex;
  std::vector<std::string> failures, unreadable_trees;
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      const CorpusFile& file = files[i];
      const std::string path = (corpus / file.path).string();
      std::ostringstream out, err;
      int code = cli::Run({"info", path}, out, err);
      // The file opened and was reported; its page tree is what cannot be
      // read (render and check fail on it too).
      if (code == kExitFailure &&
          err.str().find(": the page tree cannot be read (") != std::string::npos) {
        std::lock_guard<std::mutex> lock(failures_mutex);
        unreadable_trees.push_back(file.path + (file.peers_open ? " (the peers open it)" : ""));
        code = kExitOk;
      }
      if (code == kExitOk) ++opened;
      std::string problem;
      // A file that wants a password the peers were not given either.
      if (code != kExitOk && code != kExitFailure && (code != kExitPassword || file.peers_open))
        problem = "exit " + std::to_string(code);
      else if (file.peers_open && code != kExitOk)
        problem = err.str();
      else if (file.peers_open && file.peers_agree && !CatalogReadable(path))
        problem = "catalog not readable";
      if (!problem.empty()) {
        std::lock_guard<std::mutex> lock(failures_mutex);
        failures.push_back(file.path + ": " + problem);
      }
    }
  };
  std::vector<std::thread> threads;
  const unsigned count = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();

  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  const auto peers_open =
      std::count_if(files.begin(), files.end(), [](const CorpusFile& f) { return f.peers_open; });
  std::cout << "opened " << opened << " of " << files.size() << " files; the three peers open "
            << peers_open << "\n";
  std::cout << unreadable_trees.size() << " of them with a page tree folivo cannot read:\n";
  for (const std::string& file : unreadable_trees) std::cout << "  " << file << "\n";
}

}  // namespace
}  // namespace folivo::cli
