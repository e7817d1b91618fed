// CPU seconds for benchmarks that set our work beside a peer program's:
// the calling thread's CPU time, and a peer's whole process (user and
// system, from its own resource usage, so parallel runs do not mix).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace folivo::bench {

inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

inline double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

// The CPU seconds (user and system, from the child's own resource usage,
// so parallel runs do not mix) of the program run with the arguments, its
// output thrown away; negative when it fails or is absent.
inline double ChildCpuSeconds(std::vector<const char*> argv) {
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// Each iteration runs the folivo binary given and then mutool drawing page
// 1 of file at 150 dpi, each a process of its own as a user runs them.
// Counters: each one's CPU a run (ours_cpu_ms and mutool_cpu_ms, or _s
// without milliseconds) and cpu_ratio, ours over mutool's.
inline void RenderPageBesideMutool(benchmark::State& state, const char* folivo, const std::string& file,
                                   bool milliseconds) {
  const std::string out =
      (std::filesystem::temp_directory_path() /
       ("folivo-bench-" + std::filesystem::path(file).stem().string() + ".ppm")).string();
  double ours = 0, theirs = 0;
  int runs = 0;
  for (auto _ : state) {
    const double mine =
        ChildCpuSeconds({folivo, "render", file.c_str(), "--page", "1", "--dpi", "150", "-o", out.c_str()});
    const double peer = ChildCpuSeconds({"mutool", "draw", "-q", "-r", "150", "-o", out.c_str(), file.c_str(), "1"});
    if (mine < 0 || peer < 0) return state.SkipWithError("folivo or mutool missing or failed");
    ours += mine;
    theirs += peer;
    ++runs;
  }
  std::filesystem::remove(out);
  if (runs == 0) return;
  const double scale = milliseconds ? 1000 : 1;
  const std::string unit = milliseconds ? "_cpu_ms" : "_cpu_s";
  state.counters["ours" + unit] = scale * ours / runs;
  state.counters["mutool" + unit] = scale * theirs / runs;
  if (theirs > 0) state.counters["cpu_ratio"] = ours / theirs;
}

// `pdftotext -q OPTION -f 1 -l 1 FILE /dev/null` (OPTION: -raw,
// -bbox-layout).
inline double PdftotextFirstPageSeconds(const std::filesystem::path& file, const char* option) {
  return ChildCpuSeconds({"pdftotext", "-q", option, "-f", "1", "-l", "1", file.c_str(), "/dev/null"});
}

// User and system CPU seconds of this whole process (ours runs an engine
// thread: the process's, not the calling thread's).
inline double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// `mutool run SCRIPT IN OUT`.
inline double MutoolRunSeconds(const std::string& script, const std::string& in, const std::string& out) {
  return ChildCpuSeconds({"mutool", "run", script.c_str(), in.c_str(), out.c_str()});
}

// Each iteration runs ours (which answers whether it succeeded; the
// iteration stops the benchmark with the error it gives otherwise), then
// `mutool run SCRIPT IN OUT`; the counters give both CPU times a run and
// their ratio.
template <class Ours>
void RunBesideMutool(benchmark::State& state, Ours&& ours_run, const std::string& script, const std::string& in,
                     const std::string& out) {
  double ours = 0, theirs = 0;
  int runs = 0;
  for (auto _ : state) {
    std::string error;
    const double before = ProcessCpuSeconds();
    const bool done = ours_run(error);
    ours += ProcessCpuSeconds() - before;
    if (!done) return state.SkipWithError(error.c_str());
    theirs += MutoolRunSeconds(script, in, out);
    ++runs;
  }
  if (runs == 0) return;
  state.counters["ours_cpu_s"] = ours / runs;
  state.counters["mutool_cpu_s"] = theirs / runs;
  if (theirs > 0) state.counters["cpu_ratio"] = ours / theirs;
}

}  // namespace folivo::bench
