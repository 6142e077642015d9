#pragma once
// The command line as a list of words, parsed as main would parse it.
#include <string>
#include <vector>

#include "app/options.h"

namespace ht::test {

inline std::string parseWords(std::vector<std::string> args, RunOptions& o) {
  args.insert(args.begin(), "herotrials");
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  return parseArgs(static_cast<int>(argv.size()), argv.data(), o);
}

}  // namespace ht::test
