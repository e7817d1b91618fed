#include "tools/cli.h"

#include <gtest/gtest.h>

#include <sstream>

namespace folivo::cli {
namespace {

struct Outcome {
  int code;
  std::string out, err;
};

Outcome RunCli(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = Run(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(Cli, VersionPrintsTheVersion) {
  Outcome r = RunCli({"--version"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out.rfind("folivo ", 0), 0u);
  EXPECT_TRUE(r.err.empty());
}

TEST(Cli, HelpListsTheCommands) {
  Outcome r = RunCli({"help"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_NE(r.out.find("usage: folivo COMMAND"), std::string::npos);
  EXPECT_NE(r.out.find("--version"), std::string::npos);
}

TEST(Cli, UsageErrorsGoToStderrWithExitCode1) {
  Outcome none = RunCli({});
  EXPECT_EQ(none.code, kExitUsage);
  EXPECT_TRUE(none.out.empty());
  EXPECT_NE(none.err.find("usage"), std::string::npos);

  Outcome unknown = RunCli({"frobnicate"});
  EXPECT_EQ(unknown.code, kExitUsage);
  EXPECT_EQ(unknown.err, "folivo: unknown command 'frobnicate' (try 'folivo help')\n");
}

}  // namespace
}  // namespace folivo::cli
