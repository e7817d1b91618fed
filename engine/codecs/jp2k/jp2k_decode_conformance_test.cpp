// Every file of the JPEG 2000 conformance set decoded through the library
// interface against opj_decompress: at full resolution each component's 8-bit
// samples (identical for reversible 5/3 coding, at most 1 off for 9/7), and at
// reduced resolutions the sizes. The report says per file what held.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/codecs/jp2k/jp2k_header_info.h"
#include "engine/codecs/jp2k/jp2k_image.h"
#include "engine/codecs/jp2k/jp2k_image_map.h"
#include "engine/codecs/jp2k/jp2k_lib.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"
#include "tests/support/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace jp2k_testing;

// A component's samples at one resolution.
struct Plane {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> samples;
};

// The codestream of a JP2 file, or the file itself.
std::string Codestream(const std::string& file) {
  std::size_t p = 0;
  while (p + 8 <= file.size()) {
    auto u32 = [&](std::size_t o) {
      return std::uint64_t{static_cast<unsigned char>(file[o])} << 24 |
             std::uint64_t{static_cast<unsigned char>(file[o + 1])} << 16 |
             std::uint64_t{static_cast<unsigned char>(file[o + 2])} << 8 |
             static_cast<unsigned char>(file[o + 3]);
    };
    std::uint64_t length = u32(p), header = 8;
    if (length == 1) {
      length = u32(p + 8) << 32 | u32(p + 12);
      header = 16;
    }
    if (file.compare(p + 4, 4, "jp2c") == 0)
      return file.substr(p + header, length ? length - header : std::string::npos);
    if (length == 0) break;
    p += length;
  }
  return file;
}

// opj_decompress's components of a codestream, each at its own size,
// reduced to 8 bits as our decoder reduces them.
std::vector<Plane> Reference(const std::string& codestream, int reduce, int components,
                             int only = -1) {
  char dir[] = "/tmp/jp2k-conformance-XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string in = std::string(dir) + "/in.j2k", out = std::string(dir) + "/out.pgx";
  {
    FILE* f = std::fopen(in.c_str(), "wb");
    std::fwrite(codestream.data(), 1, codestream.size(), f);
    std::fclose(f);
  }
  folivo::testing::RunCommand(
      "opj_decompress -quiet -i " + in + " -o " + out + " -r " + std::to_string(reduce) +
      (only >= 0 ? " -c " + std::to_string(only) : std::string()) + " >/dev/null 2>&1");
  std::vector<Plane> planes;
  for (int c = 0; c < components; ++c) {
    const std::string name = std::string(dir) + "/out_" + std::to_string(c) + ".pgx";
    std::string pgx;
    if (fs::exists(name)) pgx = folivo::testing::ReadFile(name);
    std::remove(name.c_str());
    // "PG ML + depth width height" then the samples, most significant byte first.
    std::istringstream header(pgx.substr(0, pgx.find('\n')));
    std::string pg, order, sign;
    int depth = 0;
    Plane p;
    header >> pg >> order >> sign >> depth >> p.width >> p.height;
    if (pg != "PG" || depth <= 0) break;
    const int bytes = depth <= 8 ? 1 : depth <= 16 ? 2 : 4;
    const double top = std::ldexp(1.0, depth) - 1;
    const std::size_t begin = pgx.find('\n') + 1;
    const std::size_t count = static_cast<std::size_t>(p.width) * p.height;
    if (begin + count * bytes > pgx.size()) break;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t v = 0;
      for (int b = 0; b < bytes; ++b) {
        const int k = order == "ML" ? b : bytes - 1 - b;
        v = v << 8 | static_cast<unsigned char>(pgx[begin + i * bytes + k]);
      }
      p.samples.push_back(depth == 8 ? static_cast<std::uint8_t>(v)
                                     : static_cast<std::uint8_t>(255.0 * v / top + 0.5));
    }
    planes.push_back(std::move(p));
  }
  std::remove(in.c_str());
  rmdir(dir);
  return planes;
}

struct Decoded {
  int code = 0;
  std::int32_t levels = 0;
  std::vector<Plane> planes;  // per component, at the component's own resolution
  std::vector<int> depths;
  std::vector<bool> reversible;  // per component
};

// Decodes the image at a reduction; with decodeTiles false it is only opened.
Decoded Decode(const std::string& bytes, int reduce, bool decodeTiles = true) {
  Decoded result;
  MemoryStream source;
  source.data = bytes;
  const JP2KStreamCallbacks table = MemoryStreamCallbacks();
  JP2KImageParams* params = JP2KImageParamsCreate();
  JP2KDecodeParams* decodeParams = JP2KDecodeParamsCreate();
  decodeParams->imageParams = params;
  JP2KImage* image = JP2KImageCreate();
  result.code = JP2KImageInit(image, &source, &table, decodeParams);
  if (result.code == 0) {
    const JP2KGeometry* g = JP2KImageGetGeometry(image);
    result.levels = JP2KImageGetNumDecompLevels(image);
    const int level = std::max(0, result.levels - reduce);
    const int components = JP2KImageGetNumComponents(image);
    for (int c = 0; c < components; ++c) {
      result.depths.push_back(g->depths[c]);
      result.reversible.push_back(!image->mainHeader->StyleFor(c).irreversible);
      // The component's rectangle at the level.
      JP2KRect full{
          (g->XOsiz + g->XRsiz[c] - 1) / g->XRsiz[c], (g->Xsiz + g->XRsiz[c] - 1) / g->XRsiz[c],
          (g->YOsiz + g->YRsiz[c] - 1) / g->YRsiz[c], (g->Ysiz + g->YRsiz[c] - 1) / g->YRsiz[c]};
      JP2KRect r = JP2KRectAtLevel(full, level, result.levels);
      result.planes.push_back(
          {r.Width(), r.Height(),
           std::vector<std::uint8_t>(static_cast<std::size_t>(r.Width()) * r.Height())});
    }
    const int tiles = decodeTiles ? g->tilesAcross * g->tilesDown : 0;
    for (int t = 0; t < tiles && result.code == 0; ++t) {
      result.code = JP2KImageDecodeTile(image, t, level, 8, 255, 0, nullptr);
      for (int c = 0; c < components && result.code == 0; ++c) {
        JP2KTileComponent* tc = JP2KImageGetTileComponent(image, t, c);
        const JP2KImageData* d = JP2KTileComponentGetImageData(tc);
        if (!d) continue;
        const JP2KRect r = JP2KTileComponentRectAtLevel(&tc->info, level, result.levels);
        JP2KRect full{(g->XOsiz + g->XRsiz[c] - 1) / g->XRsiz[c], 0,
                      (g->YOsiz + g->YRsiz[c] - 1) / g->YRsiz[c], 0};
        const JP2KRect origin = JP2KRectAtLevel(full, level, result.levels);
        const int sx = g->XRsiz[c], sy = g->YRsiz[c];
        auto* samples = static_cast<const std::uint8_t*>(JP2KLockHandle(d->handle));
        Plane& p = result.planes[c];
        for (int y = 0; y < r.Height(); ++y)
          for (int x = 0; x < r.Width(); ++x) {
            // Subsampled components come upsampled: their own samples stand
            // at every sx-th, sy-th position.
            const int ux = x * sx, uy = y * sy;
            if (ux >= d->width || uy >= d->height) continue;
            const int px = r.x0 - origin.x0 + x, py = r.y0 - origin.y0 + y;
            if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
            p.samples[static_cast<std::size_t>(py) * p.width + px] = samples[uy * d->width + ux];
          }
        JP2KUnlockHandle(d->handle);
      }
    }
  }
  JP2KImageDestroy(image);
  JP2KDecodeParamsDestroy(decodeParams);
  JP2KImageParamsDestroy(params);
  return result;
}

std::vector<fs::path> ConformanceFiles(const fs::path& corpus) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus / "jpx/input/conformance")) {
    const std::string ext = e.path().extension().string();
    if (ext == ".j2k" || ext == ".j2c" || ext == ".jp2") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Files the decoder refuses by design (code 29), and why.
const std::map<std::string, std::string> kRefused = {
    {"g1_colr.j2c", "packed packet headers (PPM)"},
    {"g2_colr.j2c", "packed packet headers (PPM)"},
    {"g3_colr.j2c", "packed packet headers (PPM)"},
    {"g4_colr.j2c", "packed packet headers (PPT)"},
    {"p0_03.j2k", "signed component"},
    {"p0_05.j2k", "components of differing decomposition levels"},
    {"p0_08.j2k", "signed components"},
    {"p0_15.j2k", "signed component"},
    {"p1_02.j2k", "packed packet headers (PPT)"},
    {"p1_03.j2k", "packed packet headers (PPM)"},
    {"p1_05.j2k", "packed packet headers (PPM)"},
    {"p1_06.j2k", "packed packet headers (PPT)"},
};

// opj_decompress's planes of a file at a reduction, each the size ours has
// (sizes differing are reported by an empty result).
std::vector<Plane> ReferenceFor(const std::string& bytes, int reduce, const Decoded& ours) {
  std::vector<Plane> theirs =
      Reference(Codestream(bytes), reduce, static_cast<int>(ours.planes.size()));
  if (theirs.size() != ours.planes.size()) return {};
  bool sizesAgree = true;
  for (std::size_t c = 0; c < theirs.size(); ++c)
    sizesAgree = sizesAgree && theirs[c].width == ours.planes[c].width &&
                 theirs[c].height == ours.planes[c].height;
  if (sizesAgree) return theirs;
  // opj_decompress takes three components with subsampled chroma for YCbCr
  // and converts them; decoded one at a time they stay as coded.
  for (std::size_t c = 0; c < theirs.size(); ++c) {
    std::vector<Plane> alone = Reference(Codestream(bytes), reduce, 1, static_cast<int>(c));
    if (alone.size() != 1 || alone[0].width != ours.planes[c].width ||
        alone[0].height != ours.planes[c].height)
      return {};
    theirs[c] = std::move(alone[0]);
  }
  return theirs;
}

// The files of `files` decoded at full resolution against opj_decompress:
// reversible components identical, irreversible ones within 1.
void CheckFullResolution(const std::vector<fs::path>& files) {
  std::ostringstream report;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    const std::string bytes = folivo::testing::ReadFile(file);
    const Decoded ours = Decode(bytes, 0);
    if (kRefused.count(name)) {
      EXPECT_EQ(ours.code, kJP2KUnsupportedFeature);
      report << name << ": refused (" << kRefused.at(name) << ")\n";
      continue;
    }
    ASSERT_EQ(ours.code, 0);
    const std::vector<Plane> theirs = ReferenceFor(bytes, 0, ours);
    ASSERT_EQ(theirs.size(), ours.planes.size()) << "sizes differ from opj_decompress";
    int worstReversible = 0, worstIrreversible = 0;
    for (std::size_t c = 0; c < theirs.size(); ++c) {
      int& worst = ours.reversible[c] ? worstReversible : worstIrreversible;
      for (std::size_t i = 0; i < theirs[c].samples.size(); ++i)
        worst = std::max(worst, std::abs(int{theirs[c].samples[i]} - ours.planes[c].samples[i]));
    }
    EXPECT_EQ(worstReversible, 0);
    EXPECT_LE(worstIrreversible, 1);
    const bool anyIrreversible =
        std::find(ours.reversible.begin(), ours.reversible.end(), false) != ours.reversible.end();
    report << name << ": "
           << (anyIrreversible ? worstIrreversible == 0 ? "identical (9/7)" : "within 1 (9/7)"
                               : "identical (5/3)");
    if (anyIrreversible && worstReversible == 0 &&
        std::find(ours.reversible.begin(), ours.reversible.end(), true) != ours.reversible.end())
      report << ", its 5/3 components identical";
    report << "\n";
  }
  std::printf("%s", report.str().c_str());
}

// The same files at reductions opj_decompress allows (up to the fewest
// decomposition levels): the sizes of every component. Without everyReduction
// only the first and the deepest reduction are tried.
void CheckReducedSizes(const std::vector<fs::path>& files, bool everyReduction) {
  std::ostringstream report;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    if (kRefused.count(name)) continue;
    SCOPED_TRACE(name);
    const std::string bytes = folivo::testing::ReadFile(file);
    const Decoded full = Decode(bytes, 0, false);
    ASSERT_EQ(full.code, 0);
    report << name << ": reductions";
    for (int reduce = 1; reduce <= full.levels; ++reduce) {
      if (!everyReduction && reduce != 1 && reduce != full.levels) continue;
      const Decoded ours = Decode(bytes, reduce);
      ASSERT_EQ(ours.code, 0) << reduce;
      const std::vector<Plane> theirs = ReferenceFor(bytes, reduce, ours);
      EXPECT_EQ(theirs.size(), ours.planes.size()) << "sizes differ at reduction " << reduce;
      report << " " << reduce;
    }
    report << (full.levels ? " give the sizes of opj_decompress\n" : " none\n");
  }
  std::printf("%s", report.str().c_str());
}

TEST(JP2KDecodeConformance, FullResolutionMatchesOpjDecompress) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("opj_decompress");
  RegisterClient();
  CheckFullResolution(ConformanceFiles(corpus));
}

TEST(JP2KDecodeConformance, ReducedResolutionSizesMatchOpjDecompress) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("opj_decompress");
  RegisterClient();
  CheckReducedSizes(ConformanceFiles(corpus), false);
}

// Every reduction of every file: run by scripts/jp2k-conformance.sh.
TEST(JP2KDecodeConformance, DISABLED_EveryReductionSizeMatchesOpjDecompress) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("opj_decompress");
  RegisterClient();
  CheckReducedSizes(ConformanceFiles(corpus), true);
}

}  // namespace
