/*
 * Crashes a child process with each of three signals while the crash handler is installed, then
 * reads the report the child left on disk.
 */
#include "platform/app/crash.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "platform/core/log.h"
#include "test_support.h"

namespace ht {
namespace {

struct Fault {
  const char* name;
  int signal;
};

class CrashHandler : public testing::TestWithParam<Fault> {};

// The process still dies of its signal, after the report is written and the player told where.
TEST_P(CrashHandler, WritesABacktraceAndSaysWhere) {
  // This style starts the test program again for the child, which repeats the lines above
  // EXPECT_EXIT, so both processes must arrive at the same report path.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path dir = test::freshTestDir("crash") / "logs";
  const std::string report = (dir / "crash.txt").string();
  // The handler is installed in the child alone. KilledBySignal rejects a plain exit, whatever its
  // code.
  EXPECT_EXIT(
      {
        installCrashHandler(dir.string());
        Log::get().line("the last words");
        std::raise(GetParam().signal);
      },
      testing::KilledBySignal(GetParam().signal), "the game crashed; a report for its makers is in " + report);
  const std::string text = test::readAll(report);
  // rfind with position 0 tries only the start of the text, so this is a prefix check.
  EXPECT_EQ(text.rfind("herotrials crashed: ", 0), 0u) << text;
  EXPECT_NE(text.find("\nbacktrace:\n"), std::string::npos) << text;
  EXPECT_NE(text.find("herotrials_tests"), std::string::npos) << "frames name the program: " << text;
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashHandler,
                         testing::Values(Fault{"Segfault", SIGSEGV}, Fault{"Abort", SIGABRT}, Fault{"Arithmetic", SIGFPE}),
                         test::CaseName());

}  // namespace
}  // namespace ht
