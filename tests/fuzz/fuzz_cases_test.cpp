// Every input a fuzzer once broke a reader with, kept under tests/fuzz/cases/READER/,
// is read again by every build, with or without libFuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace ht::fuzz {

void PrintTo(const Named& n, std::ostream* os) { *os << n.name; }

namespace {

class FuzzCases : public testing::TestWithParam<Named> {};

TEST_P(FuzzCases, EveryKeptCaseReadsWithoutHarm) {
  const std::filesystem::path dir = std::filesystem::path(HT_FUZZ_CASES) / GetParam().name;
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no cases for " << GetParam().name;
  int n = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(f.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    SCOPED_TRACE(f.path().string());
    GetParam().run(bytes.data(), bytes.size());
    ++n;
  }
  EXPECT_GT(n, 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzCases, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Named>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace ht::fuzz
