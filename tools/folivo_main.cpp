/*
 * Hands the arguments after the program name to the command runner.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return folivo::cli::Run(args, std::cout, std::cerr);
}
