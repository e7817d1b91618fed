// Documents the window tests open, written whole in a few lines.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace folivo::view::window_test_documents {

// Six pages "Page a" to "Page f", labelled i, ii, then 1 to 4; the outline:
// Preface (page ii), then chapter (page 1; "Chapter One" unless a test
// needs a long title) and under it Section Two (page 2) and Section Five
// (page 4).
inline std::string OutlinedPdf(const std::string& chapter = "Chapter One") {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 15 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S "
      "/D >>] >> >>",
      "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R 9 0 R 11 0 R 13 0 R] /Count 6 /MediaBox [0 0 612 "
      "792] /Resources "
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>"};
  for (int i = 0; i < 6; ++i) {
    const std::string text =
        "BT /F1 48 Tf 72 600 Td (Page " + std::string(1, char('a' + i)) + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(4 + 2 * i) +
                      " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text +
                      "\nendstream");
  }
  objects.insert(objects.end(),
                 {"<< /Type /Outlines /First 16 0 R /Last 17 0 R /Count 2 >>",
                  "<< /Title (Preface) /Parent 15 0 R /Next 17 0 R /Dest [5 0 R /Fit] >>",
                  "<< /Title (" + chapter +
                      ") /Parent 15 0 R /Prev 16 0 R /First 18 0 R /Last 19 0 R /Count -2 "
                      "/Dest [7 0 R /Fit] >>",
                  "<< /Title (Section Two) /Parent 17 0 R /Next 19 0 R /Dest [9 0 R /Fit] >>",
                  "<< /Title (Section Five) /Parent 17 0 R /Prev 18 0 R /Dest [13 0 R /Fit] >>"});
  return folivo::testing::WritePdf(objects);
}

// A copy of the sample with files attached (qpdf attaches them): text
// files, and a copy of the sample for a name ending in .pdf; in folder
// under name, empty when qpdf is missing or fails.
inline std::filesystem::path SampleWithAttachments(const std::filesystem::path& folder,
                                                   const std::string& name,
                                                   const std::vector<std::string>& files) {
  if (platform::ui::testing::FindProgram("qpdf").empty()) return {};
  std::vector<std::string> argv = {"qpdf",
                                   (folivo::testing::SourceDir() / "samples/sample.pdf").string()};
  for (const std::string& file : files) {
    if (file.ends_with(".pdf"))
      std::filesystem::copy_file(folivo::testing::SourceDir() / "samples/sample.pdf",
                                 folder / file);
    else
      std::ofstream(folder / file) << "The text of " << file << ".\n";
    argv.insert(argv.end(), {"--add-attachment", (folder / file).string(), "--key=" + file, "--"});
  }
  const std::filesystem::path out = folder / name;
  argv.push_back(out.string());
  if (platform::ui::testing::RunProgram(argv) != 0) return {};
  for (const std::string& file : files) std::filesystem::remove(folder / file);
  return out;
}

}  // namespace folivo::view::window_test_documents
