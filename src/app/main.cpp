/*
 * Turns the command line into one run and its exit status, printing errors to stderr and the
 * answers to --version and --help to stdout.
 */
#include <cstdio>
#include <exception>

#include "app/options.h"
#include "app/runner.h"
#include "platform/app/crash.h"

int main(int argc, char** argv) {
  ht::RunOptions opts;
  std::string err = ht::parseArgs(argc, argv, opts);
  if (!err.empty()) {
    std::fprintf(stderr, "herotrials: %s\n%s", err.c_str(), ht::usageText());
    return ht::kExitUsage;
  }
  if (opts.version) {
    std::printf("herotrials %s\n", ht::versionText());
    return ht::kExitDone;
  }
  if (opts.help) {
    std::fputs(ht::usageText(), stdout);
    return ht::kExitDone;
  }
  // Comes after parsing because --data-dir decides where the log folder is.
  ht::installCrashHandler(ht::logFolder(opts.dataDir));
  ht::watchStopSignals();
  try {
    return ht::run(opts);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "herotrials: internal error: %s\n", e.what());
    return ht::kExitOther;
  }
}
