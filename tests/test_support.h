#pragma once
// Small pieces many tests share.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/frame.h"
#include "platform/services.h"

namespace ht::test {

// An empty folder of this test's own: HT_TEST_TMP/AREA/TEST_NAME.
inline std::filesystem::path freshTestDir(const std::string& area) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path dir = std::filesystem::path(HT_TEST_TMP) / area / info->test_suite_name() / info->name();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Names a parameterised case after its `name` field, readable and the same in every run.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

// For one test (or fixture, as a member): the log kept in memory instead of
// written, traced when asked, and put back as it was at the end.
class LogCapture {
 public:
  explicit LogCapture(bool trace = false) {
    Log::get().setSink(nullptr);
    Log::get().setCapture(true);
    Log::get().setTrace(trace);
    Log::get().clearCaptured();
  }
  ~LogCapture() {
    Log::get().setTrace(false);
    Log::get().setCapture(false);
    Log::get().clearCaptured();
    Log::get().setSink(stdout);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
};

// For a fixture, as its last member (so it ends first, before what the test
// installed is gone): the log captured as above, and at the end every service a
// run installs (current app, input, preferences, settings, sound...) put back
// as a run's end puts them.
class ServiceScope : public LogCapture {
 public:
  using LogCapture::LogCapture;
  ~ServiceScope() { resetServices(); }
};

// The captured log's lines that start with prefix, in order.
inline std::vector<std::string> linesStartingWith(std::string_view prefix) {
  std::vector<std::string> out;
  for (const std::string& l : Log::get().captured())
    if (l.starts_with(prefix)) out.push_back(l);
  return out;
}
inline std::size_t countStartingWith(std::string_view prefix) { return linesStartingWith(prefix).size(); }

// The captured log's error lines, in order.
inline std::vector<std::string> errorLines() { return linesStartingWith("error: "); }
inline std::size_t errorCount() { return errorLines().size(); }
inline std::string lastErrorLine() {
  auto e = errorLines();
  return e.empty() ? std::string() : e.back();
}

// An engine whose frame runs the platform's steps (physics, animation), wired
// as a run wires them.
class WiredEngine : public Engine {
 public:
  WiredEngine() { wireFrame(*this); }
};

inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace ht::test
