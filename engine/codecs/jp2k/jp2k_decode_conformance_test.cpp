// JPEG 2000 files decoded against opj_decompress, at every reduction the
// file allows, samples and not only sizes:
//  - the codestream's components as the library decodes them, before any
//    colour conversion: identical for reversible 5/3 coding, at most 1 off
//    for 9/7 (subsampled components at their own samples);
//  - the image as the engine's JPX stream delivers it (colour channels after
//    sYCC conversion, palette lookups, channel definitions; the opacity
//    channel), against opj_decompress's output of the whole file.
// Two sets: the open codec's conformance files of the shared corpus, and our
// own set made with opj_compress (scripts/make-jp2k-conformance-set.py). make
// test runs a fixed part of each; scripts/jp2k-conformance.sh runs the whole
// of both and prints what held, file by file.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/codecs/jp2k/jp2k_header_info.h"
#include "engine/codecs/jp2k/jp2k_image.h"
#include "engine/codecs/jp2k/jp2k_image_map.h"
#include "engine/codecs/jp2k/jp2k_lib.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"
#include "engine/codecs/jp2k/jpg2k_stream.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/shared_leakproof_heap.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "tests/support/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace jp2k_testing;
using folivo::testing::ReadFile;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// One plane of 8-bit samples.
struct Plane {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> samples;
  int at(int x, int y) const { return samples[static_cast<std::size_t>(y) * width + x]; }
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

// opj_decompress's components of a file (its extension tells JP2 from a
// codestream), or only component `only`, each at its own size and reduced to
// 8 bits as our decoder reduces them.
std::vector<Plane> Opj(const std::string& bytes, bool jp2, int reduce, int only = -1) {
  const folivo::testing::TemporaryDirectory folder;
  const std::string in = (folder.path() / (jp2 ? "in.jp2" : "in.j2k")).string();
  const std::string out = (folder.path() / "out.pgx").string();
  {
    FILE* f = std::fopen(in.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  RunCommand("opj_decompress -quiet -i " + ShellQuote(in) + " -o " + ShellQuote(out) + " -r " +
             std::to_string(reduce) + (only >= 0 ? " -c " + std::to_string(only) : "") +
             " >/dev/null 2>&1");
  std::vector<Plane> planes;
  for (int c = 0;; ++c) {
    const fs::path name = folder.path() / ("out_" + std::to_string(c) + ".pgx");
    if (!fs::exists(name)) break;
    const std::string pgx = ReadFile(name);
    // "PG ML + depth width height" then the samples, most significant byte first.
    std::istringstream header(pgx.substr(0, pgx.find('\n')));
    std::string pg, order, sign;
    int depth = 0;
    Plane p;
    header >> pg >> order >> sign >> depth >> p.width >> p.height;
    if (pg != "PG" || depth <= 0) break;
    const int bytesPerSample = depth <= 8 ? 1 : depth <= 16 ? 2 : 4;
    const double top = std::ldexp(1.0, depth) - 1;
    const std::size_t begin = pgx.find('\n') + 1;
    const std::size_t count = static_cast<std::size_t>(p.width) * p.height;
    if (begin + count * bytesPerSample > pgx.size()) break;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t v = 0;
      for (int b = 0; b < bytesPerSample; ++b) {
        const int k = order == "ML" ? b : bytesPerSample - 1 - b;
        v = v << 8 | static_cast<unsigned char>(pgx[begin + i * bytesPerSample + k]);
      }
      p.samples.push_back(depth == 8 ? static_cast<std::uint8_t>(v)
                                     : static_cast<std::uint8_t>(255.0 * v / top + 0.5));
    }
    planes.push_back(std::move(p));
  }
  return planes;
}

// An image opened through the library interface over bytes in memory. It is
// a client of the shared leak-proof heap, as the engine's streams are, so
// that a JPX stream ending meanwhile does not free its memory.
class Library {
 public:
  explicit Library(const std::string& bytes) {
    RegisterClient();
    mvk::leakproof_add_client();
    source_.data = bytes;
    table_ = MemoryStreamCallbacks();
    params_ = JP2KImageParamsCreate();
    decode_ = JP2KDecodeParamsCreate();
    decode_->imageParams = params_;
    image_ = JP2KImageCreate();
    code_ = JP2KImageInit(image_, &source_, &table_, decode_);
  }
  ~Library() {
    JP2KImageParamsFreeProperties(params_);
    JP2KImageDestroy(image_);
    JP2KDecodeParamsDestroy(decode_);
    JP2KImageParamsDestroy(params_);
    mvk::leakproof_remove_client();
  }
  int code() const { return code_; }
  JP2KImage* image() const { return image_; }

 private:
  MemoryStream source_;
  JP2KStreamCallbacks table_{};
  JP2KImageParams* params_;
  JP2KDecodeParams* decode_;
  JP2KImage* image_;
  int code_;
};

struct Components {
  int code = 0;
  std::int32_t levels = 0;
  std::vector<Plane> planes;  // per component, at the component's own resolution
  std::vector<bool> reversible;
};

// The codestream's components decoded at a reduction; with decodeTiles
// false the image is only opened.
Components DecodeComponents(const std::string& codestream, int reduce, bool decodeTiles = true) {
  Components result;
  Library lib(codestream);
  result.code = lib.code();
  if (result.code != 0) return result;
  JP2KImage* image = lib.image();
  const JP2KGeometry* g = JP2KImageGetGeometry(image);
  result.levels = JP2KImageGetNumDecompLevels(image);
  const int level = std::max(0, result.levels - reduce);
  const int components = JP2KImageGetNumComponents(image);
  auto origin = [&](int c) {
    return JP2KRectAtLevel({(g->XOsiz + g->XRsiz[c] - 1) / g->XRsiz[c],
                            (g->Xsiz + g->XRsiz[c] - 1) / g->XRsiz[c],
                            (g->YOsiz + g->YRsiz[c] - 1) / g->YRsiz[c],
                            (g->Ysiz + g->YRsiz[c] - 1) / g->YRsiz[c]},
                           level, result.levels);
  };
  for (int c = 0; c < components; ++c) {
    result.reversible.push_back(!image->mainHeader->StyleFor(c).irreversible);
    const JP2KRect r = origin(c);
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
      const JP2KRect o = origin(c);
      const int sx = g->XRsiz[c], sy = g->YRsiz[c];
      auto* samples = static_cast<const std::uint8_t*>(JP2KLockHandle(d->handle));
      Plane& p = result.planes[c];
      for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
          // Subsampled components come upsampled: their own samples stand
          // at every sx-th, sy-th position.
          const int ux = x * sx, uy = y * sy;
          if (ux >= d->width || uy >= d->height) continue;
          const int px = r.x0 - o.x0 + x, py = r.y0 - o.y0 + y;
          if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
          p.samples[static_cast<std::size_t>(py) * p.width + px] = samples[uy * d->width + ux];
        }
      JP2KUnlockHandle(d->handle);
    }
  }
  return result;
}

// The image as the JPX stream delivers it at a reduction: one plane per
// channel after any palette lookup, then the opacity channel when there is
// one. Empty when the stream refuses the image.
struct Delivered {
  std::vector<Plane> channels;
  std::optional<Plane> alpha;
};

std::optional<Delivered> DecodeThroughStream(const std::string& bytes, int reduce) {
  RegisterClient();
  auto read = [&](bool colour, int* channels,
                  morvane::pdf::render::ImageColorSpace* space) -> std::optional<Plane> {
    auto store =
        mvk::make_engine_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
    morvane::pdf::render::JPG2KStream stream(mvk::make_data_store_stream(store));
    stream.SelectColorChannels(colour);
    Plane all;
    stream.StartDecode(1 << reduce, &all.width, &all.height);
    const auto cs = stream.GetColorSpace();
    if (!cs) return std::nullopt;
    if (space) *space = *cs;
    *channels = cs->entries ? 1 : cs->components;
    for (mvk::data_block b = stream.next_block(); !b.empty(); b = stream.next_block())
      all.samples.insert(all.samples.end(), b.data, b.data + b.length);
    return all;
  };
  Delivered out;
  int n = 0;
  morvane::pdf::render::ImageColorSpace space{};
  std::optional<Plane> interleaved;
  try {
    interleaved = read(true, &n, &space);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!interleaved) return std::nullopt;
  const int w = interleaved->width, h = interleaved->height;
  const int colours = space.entries ? space.components : n;
  for (int c = 0; c < colours; ++c) {
    Plane p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
      const std::uint8_t sample = interleaved->samples[i * n + (space.entries ? 0 : c)];
      p.samples[i] =
          space.entries ? space.lookup[static_cast<std::size_t>(sample) * colours + c] : sample;
    }
    out.channels.push_back(std::move(p));
  }
  Library lib(bytes);
  if (JP2KImageGetOpacityType(lib.image()) != 4) {
    int one = 0;
    out.alpha = read(false, &one, nullptr);
  }
  return out;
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

// Files whose ICC profile opj_decompress applies (its output is then in
// another colour space than the samples the JPX stream delivers).
const std::set<std::string> kColourManaged = {"file5.jp2", "file7.jp2", "file8.jp2"};

// The worst difference between two planes at the positions where both have
// a coded sample: every (sx, sy)-th sample of ours when theirs is smaller by
// those factors, and of those only every (stepX, stepY)-th of theirs. -1 when
// the sizes do not fit together.
int WorstDifference(const Plane& ours, const Plane& theirs, int sx = 1, int sy = 1,
                    int stepX = 1, int stepY = 1) {
  if ((ours.width + sx - 1) / sx != theirs.width || (ours.height + sy - 1) / sy != theirs.height)
    return -1;
  int worst = 0;
  for (int y = 0; y < theirs.height; y += stepY)
    for (int x = 0; x < theirs.width; x += stepX)
      worst = std::max(worst, std::abs(ours.at(x * sx, y * sy) - theirs.at(x, y)));
  return worst;
}

// Whether the image's colours are sYCC or e-sYCC.
bool YCbCrImage(const std::string& bytes) {
  Library lib(bytes);
  for (const JP2KColorSpec* s = lib.code() == 0 ? JP2KImageGetColorSpecs(lib.image()) : nullptr;
       s; s = s->next)
    if (s->METH == 1 && (s->EnumCS == 18 || s->EnumCS == 24)) return true;
  return false;
}

// How far apart a component's coded samples stand, at most, on the grid of
// the image's least subsampled component: positions where every component of
// the image has a coded sample lie that far apart.
std::pair<int, int> CoSitedSteps(const std::string& bytes) {
  Library lib(bytes);
  if (lib.code() != 0) return {1, 1};
  const JP2KGeometry* g = JP2KImageGetGeometry(lib.image());
  int maxX = 1, maxY = 1, minX = 255, minY = 255;
  for (int c = 0; c < g->componentCount; ++c) {
    maxX = std::max(maxX, g->XRsiz[c]);
    maxY = std::max(maxY, g->YRsiz[c]);
    minX = std::min(minX, g->XRsiz[c]);
    minY = std::min(minY, g->YRsiz[c]);
  }
  return {maxX / std::max(minX, 1), maxY / std::max(minY, 1)};
}

// One file: its components at each reduction (all of them, or the first and
// the deepest), then the delivered image at full resolution. Adds a line to
// the report and reports failures.
void CheckFile(const fs::path& file, bool everyReduction, std::ostringstream& report) {
  const std::string name = file.filename().string();
  SCOPED_TRACE(name);
  const std::string bytes = ReadFile(file);
  const std::string codestream = Codestream(bytes);
  if (kRefused.count(name)) {
    // Refused at open (signed components, packed headers in the main
    // header) or when a tile is decoded.
    EXPECT_EQ(DecodeComponents(codestream, 0).code, kJP2KUnsupportedFeature);
    report << name << ": refused (" << kRefused.at(name) << ")\n";
    return;
  }
  const Components opened = DecodeComponents(codestream, 0, false);
  ASSERT_EQ(opened.code, 0);
  const bool anyIrreversible = std::find(opened.reversible.begin(), opened.reversible.end(),
                                         false) != opened.reversible.end();
  int worstReversible = 0, worstIrreversible = 0;
  int reductions = 0;
  for (int reduce = 0; reduce <= opened.levels; ++reduce) {
    if (!everyReduction && reduce != 0 && reduce != 1 && reduce != opened.levels) continue;
    SCOPED_TRACE(reduce);
    const Components ours = DecodeComponents(codestream, reduce);
    ASSERT_EQ(ours.code, 0);
    std::vector<Plane> theirs = Opj(codestream, false, reduce);
    // opj_decompress takes three components with subsampled chroma for YCbCr
    // and converts them; decoded one at a time they stay as coded.
    bool sizesAgree = theirs.size() == ours.planes.size();
    for (std::size_t c = 0; sizesAgree && c < theirs.size(); ++c)
      sizesAgree = theirs[c].width == ours.planes[c].width &&
                   theirs[c].height == ours.planes[c].height;
    for (std::size_t c = 0; !sizesAgree && c < ours.planes.size(); ++c) {
      std::vector<Plane> alone = Opj(codestream, false, reduce, static_cast<int>(c));
      if (alone.size() != 1) break;
      if (theirs.size() <= c) theirs.resize(c + 1);
      theirs[c] = std::move(alone[0]);
    }
    ASSERT_EQ(theirs.size(), ours.planes.size());
    for (std::size_t c = 0; c < theirs.size(); ++c) {
      const int worst = WorstDifference(ours.planes[c], theirs[c]);
      ASSERT_GE(worst, 0) << "component " << c << " sizes differ from opj_decompress";
      int& kept = ours.reversible[c] ? worstReversible : worstIrreversible;
      kept = std::max(kept, worst);
    }
    ++reductions;
  }
  EXPECT_EQ(worstReversible, 0);
  EXPECT_LE(worstIrreversible, 1);
  auto verdict = [](int worst) {
    return worst == 0 ? std::string("identical") : "at most " + std::to_string(worst) + " off";
  };
  report << name << ": " << reductions << " resolutions, components "
         << verdict(std::max(worstReversible, worstIrreversible))
         << (anyIrreversible ? " (9/7)" : " (5/3)");

  // The delivered image of a JP2 file against opj_decompress's output of the
  // whole file: its colour conversions, palette and channel order. A
  // component opj leaves subsampled is compared at its own samples. (A raw
  // codestream has no colour information: it is delivered as its components.)
  if (bytes == codestream) {
    report << "\n";
    return;
  }
  if (kColourManaged.count(name)) {
    report << "; image colour-managed by opj_decompress\n";
    return;
  }
  const std::optional<Delivered> delivered = DecodeThroughStream(bytes, 0);
  if (!delivered) {
    report << "; image refused by the JPX stream\n";
    return;
  }
  const std::vector<Plane> whole = Opj(bytes, true, 0);
  std::vector<const Plane*> mine;
  for (const Plane& p : delivered->channels) mine.push_back(&p);
  if (delivered->alpha) mine.push_back(&*delivered->alpha);
  if (whole.size() < mine.size()) {
    report << "; opj_decompress gives " << whole.size() << " components for "
           << mine.size() << " channels\n";
    ADD_FAILURE() << "channel count";
    return;
  }
  // Where opj_decompress converts subsampled chroma it repeats each sample,
  // where we interpolate: the two agree where the chroma samples stand.
  const auto [stepX, stepY] = CoSitedSteps(bytes);
  int worstImage = 0;
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const Plane& theirs = whole[i];
    const int sx = (mine[i]->width + theirs.width - 1) / std::max(theirs.width, 1);
    const int sy = (mine[i]->height + theirs.height - 1) / std::max(theirs.height, 1);
    const int worst = WorstDifference(*mine[i], theirs, sx, sy, sx == 1 ? stepX : 1,
                                      sy == 1 ? stepY : 1);
    ASSERT_GE(worst, 0) << "channel " << i << " sizes differ from opj_decompress";
    worstImage = std::max(worstImage, worst);
  }
  // Colour conversions round differently from opj_decompress's by up to 1;
  // the YCbCr conversion also multiplies the 1 of 9/7 samples by up to 1.772.
  EXPECT_LE(worstImage, anyIrreversible && YCbCrImage(bytes) ? 3 : 1);
  report << "; image " << verdict(worstImage) << "\n";
}

void CheckFiles(const std::vector<fs::path>& files, bool everyReduction) {
  std::ostringstream report;
  for (const fs::path& file : files) CheckFile(file, everyReduction, report);
  std::printf("%s", report.str().c_str());
}

std::vector<fs::path> FilesIn(const fs::path& dir, std::size_t step = 1) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".j2k" || ext == ".j2c" || ext == ".jp2") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<fs::path> sample;
  for (std::size_t i = 0; i < files.size(); i += step) sample.push_back(files[i]);
  return sample;
}

// The corpus's conformance files: every third of them at full resolution,
// the first reduction and the deepest.
TEST(JP2KDecodeConformance, CorpusFilesMatchOpjDecompress) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("opj_decompress");
  CheckFiles(FilesIn(corpus / "jpx/input/conformance", 3), false);
}

// Our own set's fixed part, at every reduction.
TEST(JP2KDecodeConformance, GeneratedFilesMatchOpjDecompress) {
  FOLIVO_PROGRAM_OR_SKIP("opj_decompress");
  const std::vector<fs::path> files =
      FilesIn(folivo::testing::FixturePath("jp2k/conformance"));
  ASSERT_FALSE(files.empty());
  CheckFiles(files, true);
}

// Everything at every reduction: the corpus's files and the whole generated
// set (JP2K_CONFORMANCE_SET, build/jp2k-conformance by default). Run by
// scripts/jp2k-conformance.sh.
TEST(JP2KDecodeConformance, DISABLED_WholeSetsMatchOpjDecompress) {
  FOLIVO_PROGRAM_OR_SKIP("opj_decompress");
  std::vector<fs::path> files;
  if (auto corpus = folivo::testing::CorpusDir()) files = FilesIn(*corpus / "jpx/input/conformance");
  const char* set = std::getenv("JP2K_CONFORMANCE_SET");
  for (const fs::path& f : FilesIn(set ? fs::path(set) : folivo::testing::SourceDir() /
                                                           "build/jp2k-conformance"))
    files.push_back(f);
  ASSERT_FALSE(files.empty());
  CheckFiles(files, true);
}

}  // namespace
