/*
 * Turns the command line into options, runs the game and returns its exit status; bad arguments
 * and a help request end before any service is set up.
 */
#include <cstdio>
#include <exception>

#include "app/runner.h"

int main(int argc, char** argv) {
  ht::RunOptions opts;
  std::string err = ht::parseArgs(argc, argv, opts);
  if (!err.empty()) {
    std::fprintf(stderr, "herotrials: %s\n%s", err.c_str(), ht::usageText());
    return ht::kExitUsage;
  }
  if (opts.help) {
    std::fputs(ht::usageText(), stdout);
    return ht::kExitDone;
  }
  try {
    return ht::run(opts);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "herotrials: internal error: %s\n", e.what());
    return ht::kExitOther;
  }
}
