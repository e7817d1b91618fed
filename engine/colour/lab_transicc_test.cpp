// Lab to sRGB beside lcms2's transicc: the largest difference over a grid
// of Lab values, in 0..255 units, printed as a figure (not a bound: the
// engine's Lab is relative to a D65 white with no adaptation, while
// transicc's built-in Lab profiles, *LabD65 included, reach sRGB through a
// D50 connection space with Bradford adaptation, which moves saturated
// colours). Colours transicc puts outside the sRGB gamut are counted
// apart. Neutral colours must agree. Skipped without transicc.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::color {
namespace {

TEST(LabVersusTransicc, LargestDifferenceOverAGrid) {
  if (std::system("command -v transicc > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "transicc not installed";
  std::vector<std::array<double, 3>> grid;
  for (int L = 0; L <= 100; L += 5)
    for (int a = -120; a <= 120; a += 10)
      for (int b = -120; b <= 120; b += 10) grid.push_back({double(L), double(a), double(b)});
  const std::string input = testing::TempDir() + "lab_grid.txt";
  {
    std::ofstream out(input);
    for (const auto& lab : grid) out << lab[0] << ' ' << lab[1] << ' ' << lab[2] << '\n';
  }
  FILE* pipe =
      popen(("transicc -i*LabD65 -o*sRGB -t1 -n < " + input + " 2>/dev/null").c_str(), "r");
  ASSERT_TRUE(pipe);
  std::vector<std::array<double, 3>> theirs;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::array<double, 3> rgb;
    if (std::sscanf(line, "%lf %lf %lf", &rgb[0], &rgb[1], &rgb[2]) == 3) theirs.push_back(rgb);
  }
  pclose(pipe);
  ASSERT_EQ(theirs.size(), grid.size());

  mvk::transient_heap_scope scope;
  auto lab = GetUnmanagedColorSpace(GetDeviceColorSpaceCache(GetMorvaneContext()), kLab);
  auto rgb = GetUnmanagedColorSpace(GetDeviceColorSpaceCache(GetMorvaneContext()), kDeviceRGB);
  DoubleColorConverter* convert = lab->MakeDoubleConverter(*rgb, 1, 2, false);
  double in_gamut = 0, everywhere = 0, neutral = 0;
  std::size_t in_gamut_count = 0;
  std::array<double, 3> worst{};
  for (std::size_t i = 0; i < grid.size(); ++i) {
    double ours[3];
    convert->Convert(ours, 8, grid[i].data(), 8);
    bool inside = true;
    double difference = 0;
    for (int c = 0; c < 3; ++c) {
      const double t = theirs[i][c];
      inside = inside && t > 0.5 && t < 254.5;
      difference = std::max(difference, std::fabs(ours[c] * 255 - std::clamp(t, 0.0, 255.0)));
    }
    everywhere = std::max(everywhere, difference);
    if (grid[i][1] == 0 && grid[i][2] == 0) neutral = std::max(neutral, difference);
    if (inside) {
      ++in_gamut_count;
      if (difference > in_gamut) {
        in_gamut = difference;
        worst = grid[i];
      }
    }
  }
  std::printf("Lab to sRGB against transicc over %zu Lab values: largest difference %.3f of 255 "
              "inside the gamut (%zu values; worst at L %g a %g b %g), %.3f everywhere, %.3f on "
              "neutrals\n",
              grid.size(), in_gamut, in_gamut_count, worst[0], worst[1], worst[2], everywhere,
              neutral);
  RecordProperty("in_gamut_max_difference", std::to_string(in_gamut));
  // Grays depend on the white point and the L curve alone.
  EXPECT_LT(neutral, 1.0);
}

}  // namespace
}  // namespace morvane::color
