// The first installed-font look-up of a run, as a run pays it: through a
// live fontconfig session (its configuration parsed, its font set read)
// against through the font index kept in the user's cache (the file read
// and checked, fontconfig's inputs stat'ed); and the cost of building the
// index once. Each iteration is a fresh process (a fork of a parent that
// never loaded fontconfig's configuration), timed by its own CPU seconds;
// BM_ForkedChildAlone is what a child costs doing nothing.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/font_index.h"
#include "platform/fontconfig_library.h"

namespace {

// The CPU seconds of a child process running work (which must succeed),
// or negative.
double ChildCpuSeconds(const std::function<bool()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  const auto seconds = [](const timeval& t) { return t.tv_sec + 1e-6 * t.tv_usec; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr const char* kFace = "DejaVuSans";

// A live session's whole first look-up.
bool LiveLookUp() {
  if (!platform::FontconfigLibraryTable().get()) return false;
  FcConfig* config = platform::Fontconfig().FcInitLoadConfigAndFonts();
  return config && platform::QueryFontFace(config, kFace).has_value();
}

// What a run that finds no valid index does: load, build, write.
bool BuildAndWrite(const std::filesystem::path& file) {
  if (!platform::FontconfigLibraryTable().get()) return false;
  const platform::FontconfigEnvironment environment = platform::CurrentFontconfigEnvironment();
  FcConfig* config = platform::Fontconfig().FcInitLoadConfigAndFonts();
  if (!config) return false;
  platform::FontconfigInputs inputs = platform::InputsOf(config, environment);
  const platform::FontIndex index = platform::BuildFontIndex(config, std::move(inputs));
  return platform::WriteFontIndex(file, index) && index.FindFontFace(kFace).has_value();
}

// A warm run's first look-up: never loads fontconfig's configuration.
bool IndexedLookUp(const std::filesystem::path& file) {
  const std::optional<platform::FontIndex> index =
      platform::ReadFontIndex(file, platform::CurrentFontconfigEnvironment());
  return index && index->inputs.Unchanged() && index->FindFontFace(kFace).has_value();
}

std::filesystem::path IndexFile() {
  return std::filesystem::temp_directory_path() /
         ("folivo-font-index-bench-" + std::to_string(::getpid())) / "fonts.index";
}

void RunChildren(benchmark::State& state, const std::function<bool()>& work) {
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    const double seconds = ChildCpuSeconds(work);
    if (seconds < 0) return state.SkipWithError("the look-up failed (no fontconfig or no DejaVu Sans)");
    state.SetIterationTime(seconds);
    total += seconds;
    ++runs;
  }
  if (runs > 0) state.counters["cpu_ms"] = 1000 * total / runs;
}

// The cost of a forked child that does nothing, to subtract.
void BM_ForkedChildAlone(benchmark::State& state) {
  RunChildren(state, [] { return true; });
}
BENCHMARK(BM_ForkedChildAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_FirstLookUpLive(benchmark::State& state) { RunChildren(state, LiveLookUp); }
BENCHMARK(BM_FirstLookUpLive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_FirstLookUpBuildingTheIndex(benchmark::State& state) {
  const std::filesystem::path file = IndexFile();
  RunChildren(state, [&] { return BuildAndWrite(file); });
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_FirstLookUpBuildingTheIndex)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_FirstLookUpFromTheIndex(benchmark::State& state) {
  const std::filesystem::path file = IndexFile();
  if (ChildCpuSeconds([&] { return BuildAndWrite(file); }) < 0)
    return state.SkipWithError("cannot build the index");
  RunChildren(state, [&] { return IndexedLookUp(file); });
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_FirstLookUpFromTheIndex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
