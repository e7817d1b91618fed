// Test support only (used by the *_test.cpp files of the command line): runs
// one folivo command in the process and keeps what it wrote.
#pragma once

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tools/cli.h"

namespace folivo::cli_testing {

struct Outcome {
  int code;
  std::string out, err;

  // What the command wrote, read as JSON with its members in their order;
  // discarded (is_discarded()) when it is none.
  nlohmann::ordered_json Json() const { return nlohmann::ordered_json::parse(out, nullptr, false); }
};

inline Outcome RunCli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = cli::Run(args, out, err);
  return {code, out.str(), err.str()};
}

}  // namespace folivo::cli_testing
