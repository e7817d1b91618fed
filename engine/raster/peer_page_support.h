// Test support for the comparisons with Debian's renderers: one-page PDFs
// written from path points, and mutool and pdftoppm drawing them at 72 dpi
// into RGB or gray pixels (top row first).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/raster/path_point.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace morvane::imaging_model::test_support {

// Three decimals: what the page states exactly.
inline std::string PdfNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

// The path construction operators of the points.
inline std::string PathOperators(const std::vector<PathPoint>& points) {
  std::string ops;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PathPoint& p = points[i];
    switch (p.kind) {
      case PathPoint::kMove: ops += PdfNumber(p.x) + " " + PdfNumber(p.y) + " m\n"; break;
      case PathPoint::kLine: ops += PdfNumber(p.x) + " " + PdfNumber(p.y) + " l\n"; break;
      case PathPoint::kCurve:
        for (std::size_t j = 0; j < 3 && i + j < points.size(); ++j)
          ops += PdfNumber(points[i + j].x) + " " + PdfNumber(points[i + j].y) + " ";
        ops += "c\n";
        i += 2;
        break;
      case PathPoint::kClose: ops += "h\n"; break;
    }
  }
  return ops;
}

// A PDF of one square page of the size (in points) with the content and
// the page's resources dictionary.
inline std::string OnePagePdf(const std::string& content, int size,
                              const std::string& resources = "<< >>") {
  const std::string side = std::to_string(size);
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + side + " " + side +
           "] /Contents 4 0 R /Resources " + resources + " >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream"});
}

struct PeerRenderer {
  const char* program;
  // The command that renders pdf at 72 dpi into the folder, in gray or RGB;
  // the name of the image it writes.
  std::string (*command)(const std::string& pdf, const std::string& folder, bool gray);
  const char* (*image)(bool gray);
};

inline const PeerRenderer kPeerRenderers[] = {
    {"mutool",
     [](const std::string& pdf, const std::string& folder, bool gray) {
       return "mutool draw -r 72 -A 8 -o " +
              folivo::testing::ShellQuote(folder + (gray ? "/x.pgm" : "/x.ppm")) + " " +
              folivo::testing::ShellQuote(pdf) + " 2>/dev/null";
     },
     [](bool gray) { return gray ? "x.pgm" : "x.ppm"; }},
    {"pdftoppm",
     [](const std::string& pdf, const std::string& folder, bool gray) {
       return std::string("pdftoppm -r 72 ") + (gray ? "-gray " : "") +
              folivo::testing::ShellQuote(pdf) + " " + folivo::testing::ShellQuote(folder + "/x");
     },
     [](bool gray) { return gray ? "x-1.pgm" : "x-1.ppm"; }},
};

// The page drawn by the peer: bytes of its PNM image, expected to be
// `bytes` long (an empty result, after a failed expectation, otherwise).
inline std::vector<std::uint8_t> DrawWithPeer(const PeerRenderer& peer, const std::string& pdf,
                                              bool gray, std::size_t bytes) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile file(".pdf", pdf);
  const auto run =
      folivo::testing::RunCommand(peer.command(file.path().string(), folder.path().string(), gray));
  EXPECT_EQ(run.exit_code, 0);
  const std::string pixels =
      folivo::testing::PnmPixels(folivo::testing::ReadFile(folder.path() / peer.image(gray)));
  EXPECT_EQ(pixels.size(), bytes);
  if (pixels.size() != bytes) return {};
  return {pixels.begin(), pixels.end()};
}

}  // namespace morvane::imaging_model::test_support
