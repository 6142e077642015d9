/*
 * Checks the log by comparing exact text: what reaches a file, a caller's FILE*, the capture list
 * or the echo stream. Number formatting comes first, since later tests build their expected lines
 * on it. The log holds lines back in a buffer, so a test that reads a file first flushes the log,
 * destroys it or lets the process exit. Tests that lend the log a FILE* take it back with a null
 * pointer before closing it. Line sizes and counts are picked around the 64 KiB block, so both
 * many short lines and single oversized ones are covered.
 */
#include "test_support.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>

namespace ht {
namespace {

namespace fs = std::filesystem;

using test::readAll;

// A log of its own writing into a fresh file, so tests do not share the process log.
class LogFileTest : public testing::Test {
 protected:
  // An ASSERT that fails in SetUp keeps the test body from running, so the tests can use log_
  // without checking it.
  void SetUp() override {
    dir_ = test::freshTestDir("log");
    path_ = dir_ / "out.log";
    log_ = std::make_unique<Log>();
    ASSERT_TRUE(log_->openFile(path_.string()));
  }
  // Reading without the flush would miss lines still waiting in the log's buffer.
  std::string flushed() {
    log_->flush();
    return readAll(path_);
  }
  fs::path dir_, path_;
  // Held by pointer so that a test can destroy the log early and then look at the file.
  std::unique_ptr<Log> log_;
};

// The pairs sit on both sides of the switch in notation: 0.00001 is still written out while
// 9.9e-06 takes an exponent, and 999999999999999.9 is written out while 1e+15 is not. Floats get
// the shortest text that is unique as a float, so 0.1f gives "0.1" and not the longer digits of
// its double value.
TEST(LogFormat, NumbersPrintShortestRoundTripText) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, const char*> floats[] = {
      {10.0f - 0.0003f, "9.9997"}, {10.0f, "10"},         {0.5f, "0.5"},         {-1.0f, "-1"},
      {0.0f, "0"},                 {0.1f, "0.1"},         {1e-5f, "0.00001"},    {-2.5e-5f, "-0.000025"},
      {9.9e-6f, "9.9e-06"},        {1.5e20f, "1.5e+20"},  {123456.79f, "123456.79"}, {16777216.0f, "16777216"},
      {1e15f, "1e+15"},            {nan, "NaN"},          {inf, "Infinity"},     {-inf, "-Infinity"},
  };
  for (auto [v, text] : floats) EXPECT_EQ(numText(v), text) << "float " << text;

  const std::pair<double, const char*> doubles[] = {
      {0.1, "0.1"},           {1.0 / 3, "0.3333333333333333"}, {1e-5, "0.00001"}, {2.5e-7, "2.5e-07"},
      {1e15, "1e+15"},        {999999999999999.9, "999999999999999.9"}, {-0.0, "-0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"}, {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (auto [v, text] : doubles) EXPECT_EQ(numText(v), text) << "double " << text;
}

// Whatever the bits, the text fits the 32-byte promise and reads back exactly.
TEST(LogFormat, EveryFloatAndDoubleReadsBackTheSame) {
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937_64 rng(12345);
  char buf[32];
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = rng();
    // The float takes the low 32 bits, the double all 64.
    float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    double d = std::bit_cast<double>(bits);
    // Raw bit patterns rarely land on ordinary sizes, so each fourth float is a whole number below
    // 1000000 scaled by 2^-40 to 2^39. For bits = 1000040 that is 40 * 2^0 = 40.
    if (i % 4 == 0) f = std::ldexp(static_cast<float>(bits % 1000000), static_cast<int>(bits % 80) - 40);
    // NaN never equals itself, so it would fail the comparison below; the table above covers the
    // non-finite texts.
    if (!std::isfinite(f) || !std::isfinite(d)) continue;

    std::size_t n = formatFloat(buf, f);
    ASSERT_LT(n, sizeof buf);
    float fb = 0;
    ASSERT_EQ(std::from_chars(buf, buf + n, fb).ec, std::errc()) << std::string(buf, n);
    ASSERT_EQ(fb, f) << std::string(buf, n);

    n = formatDouble(buf, d);
    ASSERT_LT(n, sizeof buf);
    double db = 0;
    ASSERT_EQ(std::from_chars(buf, buf + n, db).ec, std::errc()) << std::string(buf, n);
    ASSERT_EQ(db, d) << std::string(buf, n);
  }
}

TEST_F(LogFileTest, PartsJoinWithoutSeparators) {
  log_->write("hp ", 42, " of ", 100u, " at ", 0.5f, ", ", 2.25, " alive=", true, '!', false);
  log_->write(LLONG_MIN, " ", ULLONG_MAX, " ", static_cast<short>(-7), std::string(" end"));
  log_->error("cannot open ", std::string_view("level.json"));
  // Tracing is off until setTrace(true). This line is dropped for good, not held back: it is
  // absent from the expected text.
  log_->trace("hidden");
  log_->setTrace(true);
  log_->trace("shown ", 1);
  EXPECT_EQ(flushed(),
            "hp 42 of 100 at 0.5, 2.25 alive=True!False\n"
            "-9223372036854775808 18446744073709551615 -7 end\n"
            "error: cannot open level.json\n"
            "trace: shown 1\n");
}

TEST_F(LogFileTest, ManyLinesComeOutWholeAndInOrder) {
  std::string expected;
  for (int i = 0; i < 20000; ++i) {  // several buffers' worth
    log_->write("line ", i, " value ", i * 0.25f);
    // Quarters up to 4999.75 are exact in a float, and numText gives the expected digits, so a
    // mismatch here points at buffering and not at rounding.
    expected += "line " + std::to_string(i) + " value " + numText(i * 0.25f) + "\n";
  }
  EXPECT_EQ(flushed(), expected);
}

TEST_F(LogFileTest, LinesLongerThanTheBufferComeOutWhole) {
  log_->setCapture(true);
  const std::string big(200000, 'x');
  // Each piece fits in a 64 KiB block but the joined line does not: 40000 + 5 + 40000 + 3 = 80008
  // bytes.
  std::string partsLine = std::string(40000, 'a') + "12345" + std::string(40000, 'b') + "0.5";
  log_->line("before");
  log_->line(big);
  log_->line("between");
  log_->write(std::string(40000, 'a'), 12345, std::string(40000, 'b'), 0.5f);
  log_->line("after");
  EXPECT_EQ(flushed(), "before\n" + big + "\nbetween\n" + partsLine + "\nafter\n");
  ASSERT_EQ(log_->captured().size(), 5u);
  EXPECT_EQ(log_->captured()[1], big);
  EXPECT_EQ(log_->captured()[3], partsLine);
}

TEST_F(LogFileTest, DestructorWritesPendingLines) {
  log_->line("last words");
  // No flush is called, so only the destructor can have written the line.
  log_.reset();
  EXPECT_EQ(readAll(path_), "last words\n");
}

TEST_F(LogFileTest, FlushReachesTheFileThroughTheSinksOwnBuffer) {
  // A caller's FILE* keeps its stdio buffer; flush must push through it too.
  std::FILE* f = std::fopen((dir_ / "sink.log").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  log_->setSink(f);
  log_->line("through");
  log_->flush();
  // Read while f is still open, since fclose would empty the stdio buffer and hide a missing
  // flush.
  EXPECT_EQ(readAll(dir_ / "sink.log"), "through\n");
  // The fixture destroys the log after this body, so the log must let go of f before it is closed.
  log_->setSink(nullptr);
  std::fclose(f);
}

// Counts the writes reaching the OS, to see that lines are sent in blocks.
TEST(LogBlocks, ShortLinesAreWrittenInFewBlocks) {
  struct Counter {
    int writes = 0;
    std::size_t bytes = 0;
  } counter;
  cookie_io_functions_t io{};
  // Returning n tells stdio that the whole block was taken; a smaller count would be treated as a
  // short write.
  io.write = [](void* c, const char*, size_t n) -> ssize_t {
    auto* k = static_cast<Counter*>(c);
    ++k->writes;
    k->bytes += n;
    return static_cast<ssize_t>(n);
  };
  std::FILE* f = fopencookie(&counter, "w", io);
  ASSERT_NE(f, nullptr);
  std::setvbuf(f, nullptr, _IONBF, 0);  // every fwrite shows up as a write
  auto log = std::make_unique<Log>();
  log->setSink(f);
  const std::string line(39, 'z');  // 40 bytes with the newline
  for (int i = 0; i < 5000; ++i) log->line(line);
  log->flush();
  EXPECT_EQ(counter.bytes, 5000u * 40u);
  // 200000 / 65536 is a little over 3, so four blocks are enough and the limit leaves one to
  // spare.
  EXPECT_LE(counter.writes, 5);  // 200 KB in 64 KiB blocks
  log->setSink(nullptr);
  std::fclose(f);
}

TEST(LogCapture, KeepsEveryLineAndCountsThem) {
  auto log = std::make_unique<Log>();
  // Capture works with no sink at all, and starts only with setCapture: the line before it is not
  // kept.
  log->setSink(nullptr);
  log->line("not kept");
  log->setCapture(true);
  log->line("a");
  log->write("b", 1);
  log->line("a");
  log->line("");
  EXPECT_EQ(log->captured(), (std::vector<std::string>{"a", "b1", "a", ""}));
  EXPECT_TRUE(log->contains("b1"));
  EXPECT_FALSE(log->contains("b"));  // whole lines, not substrings
  EXPECT_EQ(log->count("a"), 2u);
  EXPECT_EQ(log->count("not kept"), 0u);
  log->clearCaptured();
  EXPECT_TRUE(log->captured().empty());
}

TEST(LogProcess, PendingLinesReachTheFileWhenTheProcessExits) {
  // In the threadsafe style the child runs this test again from its start, so the path must come
  // out the same in both processes.
  const fs::path dir = fs::path(HT_TEST_TMP) / "log" / "process";
  fs::create_directories(dir);
  const fs::path file = dir / "exit.log";
  fs::remove(file);
  // A fresh process, so the process log starts clean and really exits.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!Log::get().openFile(file.string())) std::_Exit(1);
        Log::get().write("bye ", 1.5f);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(readAll(file), "bye 1.5\n");
}

}  // namespace
}  // namespace ht

namespace ht {
namespace {

// Seven runs into one folder: the last five stay, newest first, each whole.
TEST(LogRotation, KeepsTheLastRunsNewestFirst) {
  const fs::path dir = test::freshTestDir("log") / "logs";
  for (int run = 1; run <= 7; ++run) {
    // A new Log for each round stands in for a new run of the program; the last one is closed
    // before the next rotates the files.
    Log log;
    const std::string path = log.openRotated(dir.string(), "game", 5);
    ASSERT_EQ(path, (dir / "game.log").string());
    log.write("run ", run);
    log.flush();
  }
  EXPECT_EQ(readAll(dir / "game.log"), "run 7\n");
  // The limit of 5 counts the current file too. After run 7, game.1.log holds run 6 and game.4.log
  // holds run 3, while runs 1 and 2 are gone.
  for (int back = 1; back <= 4; ++back)
    EXPECT_EQ(readAll(dir / ("game." + std::to_string(back) + ".log")), "run " + std::to_string(7 - back) + "\n");
  int files = 0;
  for ([[maybe_unused]] auto& f : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 5);
  Log blocked;
  EXPECT_EQ(blocked.openRotated((dir / "game.log").string(), "x", 5), "") << "a file where the folder should be";
}

// The terminal of a player hears each error and warning once, and nothing else.
TEST(LogEcho, SendsEachErrorAndWarningOnce) {
  const fs::path dir = test::freshTestDir("log");
  std::FILE* echo = std::fopen((dir / "terminal.txt").c_str(), "w+");
  ASSERT_TRUE(echo);
  Log log;
  ASSERT_TRUE(log.openFile((dir / "all.log").string()));
  log.setEcho(echo);
  for (int frame = 0; frame < 3; ++frame) {
    log.line("Player helth dec work properly False");
    log.error("GameManager.Update: TotalCoins is missing");
    log.write("Targets ", frame);
  }
  log.warning("sound ", "jump.wav", " not found");
  log.line(std::string(100000, 'e'));  // a long line that is no error
  log.error(std::string(70000, 'x'));  // one longer than the buffer
  // The same text as the error logged in the loop, this time through line(); the expected echo
  // holds no second copy.
  log.line("error: GameManager.Update: TotalCoins is missing");
  log.setEcho(nullptr);
  log.error("after the echo ended");
  log.flush();
  std::fflush(echo);
  std::fclose(echo);
  // The program prefix appears only in the echo. The error logged in three frames shows up once,
  // and the one logged after setEcho(nullptr) is missing.
  EXPECT_EQ(readAll(dir / "terminal.txt"),
            "herotrials: error: GameManager.Update: TotalCoins is missing\n"
            "herotrials: warning: sound jump.wav not found\n"
            "herotrials: error: " + std::string(70000, 'x') + "\n");
  EXPECT_NE(readAll(dir / "all.log").find("Targets 2\nwarning: sound jump.wav"), std::string::npos)
      << "the log itself keeps every line";
}

}  // namespace
}  // namespace ht
