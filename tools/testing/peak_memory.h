// Test support only (the command line's memory tests): runs the folivo
// program as a child and reports its peak resident memory.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testing.h"

extern char** environ;

namespace folivo::cli_testing {

// Runs folivo with the arguments, its output to a pipe read to the end;
// answers its exit code, its output and its peak resident memory (KiB). A
// sanitizer build's quarantine of freed blocks would grow with the work
// done, not with what the program holds: the child's is kept small. The
// peak is GNU time's report: a forked child's own peak starts at this
// process's resident size, which exec keeps, so wait4's figure would be
// this test program's whenever folivo takes less. The child has one malloc
// arena: glibc gives each thread that allocates an arena of its own, which
// keeps what was freed in it, so a search handed round the thread pool
// would hold as many high-water marks as threads had a turn, and under load
// more threads take turns (a find over 10,000 pages peaked at 41 MiB on a
// loaded machine, 36 idle, 30 with one arena, 1,000 pages at 28 in each).
struct PeakRun {
  int code = -1;
  std::string out;
  long peakKiB = 0;
};
inline PeakRun RunForPeakMemory(const std::vector<std::string>& args) {
  PeakRun run;
  // Everything the child needs is made before the fork.
  std::vector<std::string> environment;
  std::string sanitizer = "ASAN_OPTIONS=";
  std::string tunables = "GLIBC_TUNABLES=";
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    if (text.rfind(sanitizer, 0) == 0)
      sanitizer = text;
    else if (text.rfind(tunables, 0) == 0)
      tunables = text + ":";
    else
      environment.push_back(text);
  }
  environment.push_back(sanitizer + ":quarantine_size_mb=8");
  environment.push_back(tunables + "glibc.malloc.arena_max=1");
  std::vector<char*> envp;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);
  const folivo::testing::TemporaryFile report(".txt", "");
  std::string timeArgs[] = {"/usr/bin/time", "-f", "%M", "-o", report.path().string(),
                            FOLIVO_EXECUTABLE};
  std::vector<char*> argv;
  for (std::string& arg : timeArgs) argv.push_back(arg.data());
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    dup2(pipeEnds[1], 1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeEnds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The last line (time puts a line about a failing status before it).
  std::istringstream lines(folivo::testing::ReadFile(report.path()));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) run.peakKiB = std::atol(line.c_str());
  return run;
}

}  // namespace folivo::cli_testing
