// Test support only: pages drawn by the render consumer into a folder,
// each beside its PDF as NAME-DPI.ppm, and scripts/render-peers.py run over
// the folder to compare them with mutool and pdftoppm.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include "engine/render/testing/page_raster.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/testing.h"

namespace morvane::pdf::render::testing {

// The folder the pages go to: the environment variable's, kept for a look,
// or the temporary one.
inline std::filesystem::path PeerFolder(const folivo::testing::TemporaryDirectory& temporary,
                                        const char* keep_variable) {
  const char* keep = std::getenv(keep_variable);
  const std::filesystem::path folder = keep ? std::filesystem::path(keep) : temporary.path();
  std::filesystem::create_directories(folder);
  return folder;
}

inline void WritePeerPage(const std::filesystem::path& folder, const std::string& name, int dpi,
                          const PageRaster& page) {
  std::ofstream(folder / (name + "-" + std::to_string(dpi) + ".ppm"), std::ios::binary)
      << page.Ppm();
}

// Each fixture written as NAME.pdf and drawn at 72 and 150 dpi; a drawing
// that keeps a failure fails the test.
inline void DrawPeerFixtures(
    const std::filesystem::path& folder,
    const std::pair<const char*, std::map<std::int32_t, std::string>>* first,
    const std::pair<const char*, std::map<std::int32_t, std::string>>* last) {
  for (; first != last; ++first) {
    const auto& [name, objects] = *first;
    std::ofstream(folder / (std::string(name) + ".pdf"), std::ios::binary)
        << store::testing::BuildPdfFile(objects);
    content::testing::TestDocument document(objects);
    for (int dpi : {72, 150}) {
      const PageRaster page = DrawPage(document, 3, dpi);
      EXPECT_FALSE(page.failure) << name;
      WritePeerPage(folder, name, dpi, page);
    }
  }
}

// scripts/render-peers.py over the folder, its report printed.
inline folivo::testing::CommandResult CompareWithPeers(const std::string& python,
                                                       const std::filesystem::path& folder) {
  const folivo::testing::CommandResult run = folivo::testing::RunCommand(
      python + " " +
      folivo::testing::ShellQuote(
          (folivo::testing::SourceDir() / "scripts/render-peers.py").string()) +
      " " + folivo::testing::ShellQuote(folder.string()));
  std::cout << run.out;
  return run;
}

}  // namespace morvane::pdf::render::testing
