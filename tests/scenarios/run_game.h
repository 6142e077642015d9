#pragma once
// Runs the real herotrials binary headless, the way outside checks do.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace ht::test {

struct GameRun {
  int status = -1;
  std::string out;  // the log (stdout)
  std::string err;  // stderr
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }
  bool has(const std::string& line) const {
    for (auto& l : lines())
      if (l == line) return true;
    return false;
  }
  // Lines of the log that start "error: ".
  std::vector<std::string> errorLines() const {
    std::vector<std::string> v;
    for (auto& l : lines())
      if (l.starts_with("error: ")) v.push_back(l);
    return v;
  }
  int errors() const { return static_cast<int>(errorLines().size()); }
  int count(const std::string& line) const {
    int n = 0;
    for (auto& l : lines()) n += l == line;
    return n;
  }
  // Index of the first line equal to `line` (or starting with it when prefix), -1 if none.
  int index(const std::string& line, bool prefix = false) const {
    auto v = lines();
    for (std::size_t i = 0; i < v.size(); ++i)
      if (prefix ? v[i].rfind(line, 0) == 0 : v[i] == line) return static_cast<int>(i);
    return -1;
  }
  // The first line at or after `from` equal to `line`, -1 if none.
  int indexFrom(const std::string& line, int from) const {
    auto v = lines();
    for (std::size_t i = from < 0 ? v.size() : static_cast<std::size_t>(from); i < v.size(); ++i)
      if (v[i] == line) return static_cast<int>(i);
    return -1;
  }
};

// Every position the run logged for `path` with "where: PATH X Y Z", in order.
inline std::vector<std::array<float, 3>> positions(const GameRun& run, const std::string& path) {
  std::vector<std::array<float, 3>> out;
  const std::string head = "where: " + path + " ";
  for (auto& l : run.lines()) {
    if (l.rfind(head, 0) != 0) continue;
    std::istringstream in(l.substr(head.size()));
    std::array<float, 3> p{};
    in >> p[0] >> p[1] >> p[2];
    out.push_back(p);
  }
  return out;
}

// The nth "uirect: PATH X Y W H" line of the run as numbers.
inline std::array<float, 4> rectOf(const GameRun& run, const std::string& path, int nth = 0) {
  const std::string head = "uirect: " + path + " ";
  for (auto& l : run.lines()) {
    if (l.rfind(head, 0) != 0 || nth-- > 0) continue;
    std::istringstream in(l.substr(head.size()));
    std::array<float, 4> r{};
    if (!(in >> r[0] >> r[1] >> r[2] >> r[3])) ADD_FAILURE() << "no four numbers in " << l;
    return r;
  }
  ADD_FAILURE() << "no " << head << "line";
  return {};
}

// A parameterised case as gtest prints it, for its folder and its test's name.
template <class Case>
std::string printed(const Case& c) {
  std::ostringstream o;
  PrintTo(c, &o);
  return o.str();
}
struct PrintedName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return printed(info.param);
  }
};

inline std::string freshDir(const std::string& name) {
  std::string d = std::string(HT_TEST_TMP) + "/scenarios/" + name;
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// The save of a player at the start of level 1 with the first character, past the rating prompt.
inline constexpr const char* kLevelOnePrefs = R"({"level": 1, "levelUnlock": 1, "itemselected": 1, "rateUs": 1})";

// The save folder of a run that starts on a challenge level (1 when none) with the first character.
inline void writeStartPrefs(const std::string& dir, int level) {
  writeFile(dir + "/data/prefs.json", "{\"level\": " + std::to_string(level > 0 ? level : 1) + ", \"itemselected\": 1}");
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// args are passed as written (no shell quoting is needed for our paths).
// A windowed run draws on SDL's offscreen driver and mixes into SDL's dummy
// sound device, so it needs neither a display nor a sound card; given a
// soundFile, it mixes into SDL's disk driver instead, which records there.
inline GameRun runGame(const std::string& dir, const std::string& args, const std::string& script = "",
                       bool windowed = false, const std::string& soundFile = "") {
  const std::string sound = soundFile.empty() ? "SDL_AUDIODRIVER=dummy " : "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + soundFile + " ";
  std::string cmd = windowed ? "SDL_VIDEODRIVER=offscreen " + sound + std::string(HT_BIN) + " --log - --data-dir " + dir + "/data " + args
                             : std::string(HT_BIN) + " --headless --data-dir " + dir + "/data " + args;
  if (!script.empty()) {
    writeFile(dir + "/script.txt", script);
    cmd += " --script " + dir + "/script.txt";
  }
  cmd += " >" + dir + "/out.txt 2>" + dir + "/err.txt";
  GameRun r;
  int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = readFile(dir + "/out.txt");
  r.err = readFile(dir + "/err.txt");
  return r;
}

}  // namespace ht::test
