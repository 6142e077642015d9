/*
 * Runs PrefStore against real files in a fresh folder and judges it by what a second store reads
 * back, by the files left behind and by the exact log lines. Damaged or unsuitable files are put
 * in place before load(), and failing saves are made by handing the store a FileOps whose steps
 * fail or stop. Tests that loop over a table empty the folder and clear the captured log for each
 * case, because both are shared by the whole test and the line counts depend on it. The last tests
 * touch process-wide state, the environment and the current store, and so restore it or work in a
 * child process.
 */
#include "test_support.h"
#include "crashing_ops.h"
#include "platform/prefs/prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/core/log.h"

namespace ht {
namespace {

namespace fs = std::filesystem;

using test::readAll;

// Replaces the whole file. Binary mode keeps the bytes as given, and the temporary stream closes
// at the end of the statement, so the file is complete before the next line reads it.
void writeAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A fresh folder per test, and the process log captured instead of printed.
class PrefsTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::freshTestDir("prefs").string();
  }
  std::string file(const char* name) const { return dir_ + "/" + name; }
  static const std::vector<std::string>& logged() { return Log::get().captured(); }

  std::string dir_;
  test::LogCapture log_;
};

TEST_F(PrefsTest, ValuesSurviveIntoTheNextProcess) {
  {
    // This store is gone before the second one loads, so the file is the only thing that links
    // them.
    PrefStore a(dir_);
    a.load();
    a.setInt("coins", 120);
    a.setInt("min", INT_MIN);
    a.setInt("max", INT_MAX);
    a.setString("name", "Héro \"quoted\"\n");
    a.setString("empty", "");
    a.setString("raw", "a\xff");  // not UTF-8: saved with a replacement character
    a.setInt("removed", 5);
    a.deleteKey("removed");
    a.setString("coins", "replaced by text");
    a.setInt("coins", 130);  // last write wins, whatever the type
    ASSERT_TRUE(a.save());
  }
  PrefStore b(dir_);
  b.load();
  EXPECT_EQ(b.getInt("coins"), 130);
  EXPECT_EQ(b.getInt("min"), INT_MIN);
  EXPECT_EQ(b.getInt("max"), INT_MAX);
  EXPECT_EQ(b.getString("name"), "Héro \"quoted\"\n");
  EXPECT_TRUE(b.hasKey("empty"));
  EXPECT_FALSE(b.hasKey("removed"));
  // The bytes EF BF BD are U+FFFD, the replacement character, in UTF-8.
  EXPECT_EQ(b.getString("raw"), "a\xef\xbf\xbd");
  // The six are coins, min, max, name, empty and raw; coins was written three times but counts
  // once.
  EXPECT_EQ(b.values().size(), 6u);
  EXPECT_TRUE(logged().empty());
  EXPECT_FALSE(fs::exists(file("prefs.json.tmp")));
}

TEST_F(PrefsTest, ReadsOfTheWrongKindGiveTheFallback) {
  PrefStore s(dir_);
  s.setInt("n", 3);
  s.setString("t", "7");
  // The kind decides, not the content: the text "7" is not turned into the integer 7.
  EXPECT_EQ(s.getInt("t", -1), -1);
  EXPECT_EQ(s.getString("n", "none"), "none");
  EXPECT_EQ(s.getInt("missing", 9), 9);
  EXPECT_EQ(s.getString("missing"), "");
  s.deleteAll();
  EXPECT_FALSE(s.hasKey("n"));
  EXPECT_TRUE(s.values().empty());
}

TEST_F(PrefsTest, MissingFileIsAnEmptyStoreWithoutComplaint) {
  PrefStore s(dir_ + "/not/yet");
  s.load();
  EXPECT_TRUE(s.values().empty());
  EXPECT_TRUE(logged().empty());
  s.setInt("x", 1);
  EXPECT_TRUE(s.save());  // creates the folders
  PrefStore again(dir_ + "/not/yet");
  again.load();
  EXPECT_EQ(again.getInt("x"), 1);
}

// What is no regular file, or more than any record, is refused before a byte
// is read, so start-up never blocks on a FIFO or reads a device without end.
TEST_F(PrefsTest, WhatIsNoRegularFileOrTooLargeIsRefusedAtOnce) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "it is not a regular file"},
      {"link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "it is not a regular file"},
      {"link to /dev/urandom", [](const std::string& p) { fs::create_symlink("/dev/urandom", p); },
       "it is not a regular file"},
      {"folder", [](const std::string& p) { fs::create_directories(p); }, "it is not a regular file"},
      {"17 MB", [](const std::string& p) {
         // The file begins with a good record, so only its size can be the reason for the refusal.
         // Growing it fills the rest with zeros up to 17825792 bytes, past the limit of 16777216.
         writeAll(p, "{\"a\": 1}");
         fs::resize_file(p, 17u << 20);
       }, "it is larger than 16777216 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before may have left a FIFO, a link or a folder under this name; remove_all takes
    // the link away, not what it points to.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Log::get().clearCaptured();
    c.make(file("prefs.json"));
    PrefStore s(dir_);
    s.load();
    EXPECT_TRUE(s.values().empty());
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_NE(logged()[0].find("preferences file " + file("prefs.json") + " is corrupt (cannot read it: " + c.reason),
              std::string::npos)
        << logged()[0];
    // The same store must be able to save afterwards, whatever stood in the place of prefs.json, a
    // folder included.
    s.setInt("fresh", 1);
    EXPECT_TRUE(s.save());
  }
}

TEST_F(PrefsTest, CorruptFileIsKeptAsBadAndTheStoreStartsEmpty) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string reasonPart;
  };
  // Each case gives the part of the reason that must show up in the log line. Positions count from
  // 1 and name the place where reading failed: the broken json has 13 characters, so its missing
  // rest is reported at column 14. 3000000000 is above INT_MAX, and -2147483649 is one below
  // INT_MIN.
  const Case cases[] = {
      {"broken json", "{\"coins\": 12,", "line 1, column 14"},
      {"empty file", "", "line 1, column 1"},
      {"array", "[1, 2]", "not an object"},
      {"fraction", "{\"a\": 1.5}", "\"a\""},
      {"too big", "{\"a\": 3000000000}", "32 bits"},
      {"too small", "{\"a\": -2147483649}", "32 bits"},
      {"nested", "{\"a\": 1, \"b\": {\"c\": 1}}", "\"b\""},
      {"bool", "{\"a\": true}", "\"a\""},
      {"null", "{\"a\": null}", "\"a\""},
      {"text at the top", "\"coins\"", "not an object but string"},
      {"text after the object", "{\"a\": 1} x", "line 1, column 10"},
      // Numbers JSON can write but an int cannot hold.
      {"exponent overflows a double", "{\"a\": 1,\n \"b\": 1e400}", "'1e400' at line 2, column 7"},
      {"negative exponent overflow", "{\"a\": -1e400}", "'-1e400' at line 1, column 7"},
      {"overflow deep inside an object", "{\"a\": {\"b\": {\"c\": [1e400]}}}", "\"a\""},
      {"overflow at the top", "1e400", "'1e400' at line 1, column 1"},
      {"huge float", "{\"a\": 1e30}", "\"a\""},
      {"integer beyond 64 bits", "{\"a\": 100000000000000000000}", "\"a\" does not fit in 32 bits"},
      {"negative beyond 64 bits", "{\"a\": -100000000000000000000}", "\"a\" does not fit in 32 bits"},
      // Depth: any object or array inside the record makes it bad at once,
      // however deep the file goes on.
      {"million arrays deep", std::string(1000000, '[') + std::string(1000000, ']'), "not an object but array"},
      {"million objects deep inside a value",
       "{\"a\": 1, \"deep\": " + [] {
         // Builds well-formed JSON, a million objects around a 1, so the refusal comes from the
         // nesting and not from the syntax. The unclosed case after it must also name its key
         // rather than the missing end, which shows that the first nested value decides.
         std::string t;
         for (int k = 0; k < 1000000; ++k) t += "{\"k\":";
         return t + "1" + std::string(1000000, '}');
       }() + "}",
       "\"deep\""},
      {"unclosed million arrays", "{\"a\": " + std::string(1000000, '['), "\"a\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Log::get().clearCaptured();
    writeAll(file("prefs.json"), c.bytes);
    // An older bad file is already there, so keeping the new one has to replace it.
    writeAll(file("prefs.json.bad"), "an older bad file");
    writeAll(file("screenshot.png"), "unrelated");

    PrefStore s(dir_);
    s.load();
    EXPECT_TRUE(s.values().empty());
    // A corrupt file is moved away, not copied. A file with just a value of the wrong kind stays
    // where it is, as a later test checks.
    EXPECT_FALSE(fs::exists(file("prefs.json")));
    EXPECT_EQ(readAll(file("prefs.json.bad")), c.bytes);
    EXPECT_EQ(readAll(file("screenshot.png")), "unrelated");
    ASSERT_EQ(logged().size(), 1u);
    const std::string& line = logged()[0];
    const std::string head = "error: preferences file " + file("prefs.json") + " is corrupt (";
    const std::string tail = "); kept as " + file("prefs.json.bad") + ", starting empty";
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test. Head and tail must match exactly; the reason between them is only searched for its
    // part.
    EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    EXPECT_TRUE(line.ends_with(tail)) << line;
    EXPECT_NE(line.find(c.reasonPart), std::string::npos) << line;

    // The next save starts a good file and leaves the kept one alone.
    s.setInt("fresh", 1);
    ASSERT_TRUE(s.save());
    PrefStore next(dir_);
    next.load();
    EXPECT_EQ(next.getInt("fresh"), 1);
    // The new store loads without another log line, and the bad file still holds the bytes of the
    // first failure.
    EXPECT_EQ(readAll(file("prefs.json.bad")), c.bytes);
    EXPECT_EQ(logged().size(), 1u);
  }
}

TEST_F(PrefsTest, RepeatedKeyKeepsItsFirstPlaceAndItsLastValue) {
  writeAll(file("prefs.json"), R"({"a": 1, "b": "x", "a": 2, "b": 3})");
  PrefStore s(dir_);
  s.load();
  // dump() shows order as well as values: a keeps its place before b, though its last value comes
  // after the first b. That b changes from text to integer is no complaint either.
  EXPECT_EQ(s.values().dump(), R"({"a":2,"b":3})");
  EXPECT_TRUE(logged().empty());
}

// Many keys load in time linear in their number (the benchmark watches the
// cost); here only that every one of them comes back, in the file's order.
TEST_F(PrefsTest, ManyKeysLoadInTheirOrder) {
  constexpr int kKeys = 80000;
  std::string text = "{";
  // The key numbers count down while the values count up: the first entry is k80000 with 0, the
  // middle one k40000 with 40000, the last one k1 with 79999. File order therefore differs from
  // sorted order, which would begin with k1.
  for (int k = 0; k < kKeys; ++k) text += "\"k" + std::to_string(kKeys - k) + "\": " + std::to_string(k) + ",\n";
  writeAll(file("prefs.json"), text + "\"k1\": \"last\"}");
  PrefStore b(dir_);
  b.load();
  // The file holds 80001 entries, but the added k1 repeats a key, so 80000 remain and k1 ends up
  // as a text.
  ASSERT_EQ(b.values().size(), std::size_t(kKeys));
  EXPECT_EQ(b.values().begin().key(), "k80000");
  EXPECT_EQ(b.getInt("k40000"), 40000);
  EXPECT_EQ(b.getString("k1"), "last");
  EXPECT_TRUE(logged().empty());
}

// A value of the kind the reader does not expect would be replaced by the
// next save, so the file is kept first.
TEST_F(PrefsTest, AValueOfTheWrongKindKeepsTheFileAndNamesTheKeyOnce) {
  struct Case {
    const char* what;
    std::string key;
    std::function<void(const PrefStore&)> read;
    std::string holds;
  };
  const Case cases[] = {
      {"text where an integer belongs", "coins",
       [](const PrefStore& s) { EXPECT_EQ(s.getInt("coins", 7), 7); }, "holds a text, not an integer"},
      {"integer where a text belongs", "name",
       [](const PrefStore& s) { EXPECT_EQ(s.getString("name", "none"), "none"); }, "holds an integer, not a text"},
  };
  const std::string text = R"({"level": 3, "coins": "lots", "name": 5, "hero": "Ari"})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Log::get().clearCaptured();
    writeAll(file("prefs.json"), text);

    PrefStore s(dir_);
    s.load();
    // Reads twice on purpose: the second read must give the fallback again without another log
    // line.
    c.read(s);
    c.read(s);
    EXPECT_EQ(readAll(file("prefs.json.bad")), text);
    // The file is copied here, not moved, because its other values are still good and in use.
    EXPECT_EQ(readAll(file("prefs.json")), text);
    EXPECT_EQ(logged(), std::vector<std::string>{"error: preferences file " + file("prefs.json") + ": \"" + c.key +
                                                 "\" " + c.holds + "; kept a copy as " + file("prefs.json.bad") +
                                                 ", using the default for it"});
    // The good values stay.
    EXPECT_EQ(s.getInt("level"), 3);
    EXPECT_EQ(s.getString("hero"), "Ari");

    // Once replaced, the key is no longer the file's business, and the kept copy stays.
    s.setInt("level", 4);
    s.setInt("coins", 10);
    s.setString("name", "Bo");
    ASSERT_TRUE(s.save());
    // The key holds the wrong kind again, but this time the value came from the program and not
    // from the file. The read still gives the fallback, while the log and the kept copy stay as
    // they were.
    s.setString("coins", "set in this run");
    EXPECT_EQ(s.getInt("coins", -1), -1);
    EXPECT_EQ(logged().size(), 1u);
    EXPECT_EQ(readAll(file("prefs.json.bad")), text);
  }
}

TEST_F(PrefsTest, ValuesAtTheEdgesOfTheirTypesLoadAsTheyAre) {
  const std::string text = R"({"lo": -2147483648, "hi": 2147483647, "t": "x", "u": "\u00e9"})";
  writeAll(file("prefs.json"), text);
  PrefStore s(dir_);
  s.load();
  EXPECT_EQ(s.getInt("lo"), INT_MIN);
  EXPECT_EQ(s.getInt("hi"), INT_MAX);
  EXPECT_EQ(s.getString("u"), "\xc3\xa9");
  EXPECT_TRUE(logged().empty());
  EXPECT_FALSE(fs::exists(file("prefs.json.bad")));
}

using test::CrashingOps;

// First counts the steps of one whole save, then repeats the save with each smaller number of
// steps allowed, once with clean cuts and once with a torn write. After each cut a new store must
// find one of the two complete records, not a mixture and not a corrupt file.
TEST_F(PrefsTest, ACrashAtAnyPointOfASaveLeavesTheOldRecordOrTheNewOne) {
  nlohmann::ordered_json oldRecord, newRecord;
  {
    PrefStore seed(dir_);
    seed.setInt("level", 3);
    seed.setString("hero", "Ari");
    ASSERT_TRUE(seed.save());
    oldRecord = seed.values();
  }
  CrashingOps counting;
  {
    // The trial save goes to a folder of its own, so the record under test stays untouched. It
    // saves an empty store; the loop below relies on a fuller record taking the same number of
    // steps.
    PrefStore probe(dir_ + "-probe", &counting);
    ASSERT_TRUE(probe.save());
  }
  const int totalSteps = counting.steps;
  // Guards the test itself: with no steps counted, the loop would cut nothing and still pass.
  ASSERT_GE(totalSteps, 4);
  fs::remove_all(dir_ + "-probe");

  bool sawNew = false;
  for (bool tear : {false, true}) {
    // The upper end is included, so the last round is a save that is not cut. A save of four steps
    // would give budgets 0 to 4, ten rounds over both passes.
    for (int budget = 0; budget <= totalSteps; ++budget) {
      SCOPED_TRACE(testing::Message() << "steps done " << budget << (tear ? ", torn write" : ""));
      CrashingOps ops;
      PrefStore s(dir_, &ops);
      s.load();
      ASSERT_EQ(s.values(), oldRecord);
      s.setInt("level", 4);
      s.setString("hero", "Ari the Brave");
      s.setInt("gems", 12);
      newRecord = s.values();
      // Set after load() and the changes, so that the budget is spent on the save alone.
      ops.budget = budget;
      ops.tearWrite = tear;
      EXPECT_EQ(s.save(), budget == totalSteps);

      // Uses the ordinary file operations, as the next start of the program would.
      PrefStore after(dir_);
      after.load();
      EXPECT_TRUE(after.values() == oldRecord || after.values() == newRecord) << after.values().dump();
      EXPECT_FALSE(fs::exists(file("prefs.json.bad")));
      if (after.values() == newRecord) {
        sawNew = true;
        // Put the old record back for the next cut.
        after.deleteAll();
        // Sets the keys in the same order as the seed, since an ordered_json compares its members
        // in order and each round begins by expecting oldRecord.
        after.setInt("level", 3);
        after.setString("hero", "Ari");
        ASSERT_TRUE(after.save());
      }
    }
  }
  // Without this the test would also pass if no save ever reached the disk.
  EXPECT_TRUE(sawNew);
}

TEST_F(PrefsTest, UnwritableFolderIsReportedOnceUntilASaveSucceeds) {
  // A file where the folder should be: fails even for root, unlike permissions.
  writeAll(file("blocker"), "");
  const std::string dir = file("blocker") + "/data";
  PrefStore s(dir);
  s.load();
  s.setInt("coins", 5);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(s.save());
  EXPECT_EQ(s.getInt("coins"), 5);  // still playable from memory
  const std::string message = "error: cannot save preferences to " + dir + "/prefs.json: Not a directory";
  EXPECT_EQ(logged(), std::vector<std::string>{message});

  fs::remove(file("blocker"));
  // A save that works ends the silence, so the next failure is reported again: five failed saves,
  // three before and two after, give two messages.
  EXPECT_TRUE(s.save());
  writeAll(dir + "/prefs.json.tmp", "");
  fs::remove_all(file("blocker"));
  writeAll(file("blocker"), "");
  EXPECT_FALSE(s.save());
  EXPECT_FALSE(s.save());
  EXPECT_EQ(Log::get().count(message), 2u);
}

// One step of a save fails the way a device does; the rest are real.
class FailingOps : public FileOps {
 public:
  enum Step { None, Write, HalfWrite, SyncFile, Rename };
  // Set by the test after construction and applied to each call, so repeated saves fail in the
  // same way.
  Step failing = None;
  int err = EIO;

  bool writeFile(const std::string& path, std::string_view bytes) override {
    if (failing == Write) return fail();
    // Really writes the first half before failing, so a cut temporary file exists that the store
    // has to clear away. If the real write fails, && skips fail() and the system's own errno
    // stays.
    if (failing == HalfWrite) return FileOps::writeFile(path, bytes.substr(0, bytes.size() / 2)) && fail();
    return FileOps::writeFile(path, bytes);
  }
  bool fsyncFile(const std::string& path) override { return failing == SyncFile ? fail() : FileOps::fsyncFile(path); }
  bool rename(const std::string& from, const std::string& to) override {
    return failing == Rename ? fail() : FileOps::rename(from, to);
  }

 private:
  // Sets errno as a failed system call would, because the store's message is built from it, and
  // returns false so that it can stand in a return statement.
  bool fail() const {
    errno = err;
    return false;
  }
};

TEST_F(PrefsTest, AFailedSaveKeepsTheOldFileLeavesNoTemporaryAndTellsStderrOnce) {
  struct Case {
    const char* what;
    FailingOps::Step step;
    int err;
    // This failure is a real one: the step is None, so ops.err goes unused and err only names the
    // errno the system is expected to give.
    bool folderIsAFile;
  };
  const Case cases[] = {
      {"read-only folder", FailingOps::Write, EROFS, false},
      {"full disk", FailingOps::HalfWrite, ENOSPC, false},
      {"sync fails", FailingOps::SyncFile, EIO, false},
      {"rename refused", FailingOps::Rename, EACCES, false},
      {"folder is a file", FailingOps::None, ENOTDIR, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Log::get().clearCaptured();
    std::string dir = dir_;
    if (c.folderIsAFile) {
      writeAll(file("blocker"), "");
      dir = file("blocker") + "/data";
    } else {
      PrefStore seed(dir_);
      seed.setInt("coins", 1);
      ASSERT_TRUE(seed.save());
    }
    // Read before the failing saves, to be compared with the file after them.
    const std::string before = readAll(dir + "/prefs.json");

    FailingOps ops;
    ops.failing = c.step;
    ops.err = c.err;
    PrefStore s(dir, &ops);
    s.load();
    s.setInt("coins", 2);
    // The capture spans just the three saves. The checks inside it are EXPECT, which do not leave
    // the test, so the capture is closed in any case.
    testing::internal::CaptureStderr();
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(s.save());
    const std::string told = testing::internal::GetCapturedStderr();

    const std::string p = dir + "/prefs.json";
    EXPECT_EQ(told, "herotrials: cannot save preferences to " + p + ": " + std::strerror(c.err) +
                        "; progress of this run is kept in memory only\n");
    EXPECT_EQ(logged(), std::vector<std::string>{"error: cannot save preferences to " + p + ": " + std::strerror(c.err)});
    EXPECT_EQ(readAll(p), before);
    EXPECT_FALSE(fs::exists(p + ".tmp"));
    EXPECT_EQ(s.getInt("coins"), 2);  // still playable from memory
  }
}

TEST_F(PrefsTest, ObserverSeesEveryCall) {
  PrefStore s(dir_);
  std::vector<std::string> calls;
  // Copies both views into strings, since they need not stay valid after the call. Calls that
  // concern no single key, deleteAll and save, pass an empty one.
  s.observer = [&](std::string_view op, std::string_view key) { calls.push_back(std::string(op) + ":" + std::string(key)); };
  s.setInt("a", 1);
  s.setString("b", "x");
  s.deleteKey("a");
  s.deleteAll();
  s.save();
  EXPECT_EQ(calls, (std::vector<std::string>{"setInt:a", "setString:b", "deleteKey:a", "deleteAll:", "save:"}));
}

TEST_F(PrefsTest, DefaultDirFollowsTheUsersDataFolder) {
  // The platform's save folder is made when asked for, so the homes are ours.
  const std::string xdgDir = dir_ + "/xdg", homeDir = dir_ + "/home";
  struct Case {
    const char* xdg;
    const char* home;
    std::string want;
  };
  // A relative or empty XDG_DATA_HOME counts as not set, and the folder under HOME is used. With
  // neither variable the data goes below the working directory.
  const Case cases[] = {
      {xdgDir.c_str(), homeDir.c_str(), xdgDir + "/herotrials"},
      {"relative/xdg", homeDir.c_str(), homeDir + "/.local/share/herotrials"},
      {"", homeDir.c_str(), homeDir + "/.local/share/herotrials"},
      {nullptr, homeDir.c_str(), homeDir + "/.local/share/herotrials"},
      {nullptr, nullptr, "./herotrials-data"},
  };
  // Copies the value, because the pointer from getenv may not outlast a later setenv. An empty
  // optional means the variable was not set, which differs from set but empty.
  auto saved = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto put = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
  const auto xdg = saved("XDG_DATA_HOME"), home = saved("HOME");
  for (const auto& c : cases) {
    put("XDG_DATA_HOME", c.xdg);
    put("HOME", c.home);
    // EXPECT lets the loop run on after a failure, so the two lines that restore the environment
    // are reached.
    EXPECT_EQ(PrefStore::defaultDir(), c.want) << (c.xdg ? c.xdg : "(no XDG_DATA_HOME)");
  }
  put("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
  put("HOME", home ? home->c_str() : nullptr);
}

TEST_F(PrefsTest, CurrentIsTheStoreSetOrALoadedDefault) {
  // The default store is made once per process and reads the user's folder,
  // so look at it in a fresh process pointed at ours (the threadsafe style
  // re-runs this test from the top in a new process).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::create_directories(dir_ + "/herotrials");
  writeAll(dir_ + "/herotrials/prefs.json", R"({"k": 7})");
  // The child answers by its exit code: 1 if the store that was set is not the current one, 2 if
  // clearing it does not give one lasting other store, 3 if that store has the wrong folder or
  // value. Only 0 passes. The variable is set in the child, so the parent's environment is
  // unchanged.
  EXPECT_EXIT(
      {
        setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        PrefStore mine(dir_);
        PrefStore::setCurrent(&mine);
        if (&PrefStore::current() != &mine) std::exit(1);
        PrefStore::setCurrent(nullptr);
        PrefStore& s = PrefStore::current();
        if (&s == &mine || &PrefStore::current() != &s) std::exit(2);
        std::exit(s.dir() == dir_ + "/herotrials" && s.getInt("k") == 7 ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ht
