#pragma once
// File operations that die part way through a save, for the crash-cut tests.
#include <cerrno>
#include <climits>
#include <string>
#include <string_view>

#include "platform/prefs/prefs.h"

namespace ht::test {

// Performs the real file operations until the step budget runs out; from then
// on the process is "dead" and nothing more reaches the disk. A budget cut
// inside writeFile leaves half the bytes behind, as a crash mid-write would.
class CrashingOps : public FileOps {
 public:
  int budget = INT_MAX;
  bool tearWrite = false;
  int steps = 0;

  bool writeFile(const std::string& path, std::string_view bytes) override {
    if (tearWrite && budget == steps) return FileOps::writeFile(path, bytes.substr(0, bytes.size() / 2)) && dead();
    return step() && FileOps::writeFile(path, bytes);
  }
  bool fsyncFile(const std::string& path) override { return step() && FileOps::fsyncFile(path); }
  bool rename(const std::string& from, const std::string& to) override { return step() && FileOps::rename(from, to); }
  bool fsyncDir(const std::string& dir) override { return step() && FileOps::fsyncDir(dir); }
  bool makeDirs(const std::string& dir) override { return step() && FileOps::makeDirs(dir); }
  bool remove(const std::string& path) override { return step() && FileOps::remove(path); }

 private:
  bool step() { return steps++ < budget || dead(); }
  static bool dead() {
    errno = EIO;
    return false;
  }
};

}  // namespace ht::test
