#pragma once
// The command line: one table of options that both parses the arguments and
// writes --help, so the two cannot drift apart.
#include <string>
#include <vector>

namespace ht {

struct RunOptions;

// One option. `value` names its argument (null for a flag); `apply` reads the
// argument (empty for a flag) into the options and returns an error text, or
// empty when it is fine.
struct OptionRow {
  const char* name;
  const char* value;
  const char* help;
  std::string (*apply)(RunOptions& o, const std::string& value);
};

const std::vector<OptionRow>& optionTable();

// The game's version, as the build names it.
const char* versionText();

// Empty when the frame time and the run's length are within the limits.
std::string runLengthError(const RunOptions& o);

}  // namespace ht
