#pragma once
// The preference store: persistent integers and texts by key, kept in
// prefs.json in the data folder. Saves are atomic: a crash leaves the old file
// or the new one, never a broken one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <nlohmann/json.hpp>

namespace ht {

// The file operations a save is made of, so tests can cut the sequence after
// any step. Every call returns false on failure and leaves errno saying why.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual bool readFile(const std::string& path, std::string& out);
  virtual bool exists(const std::string& path);
  virtual bool writeFile(const std::string& path, std::string_view bytes);  // create/truncate, write all
  virtual bool fsyncFile(const std::string& path);
  virtual bool rename(const std::string& from, const std::string& to);
  virtual bool fsyncDir(const std::string& dir);
  virtual bool makeDirs(const std::string& dir);
  virtual bool remove(const std::string& path);
  static FileOps& real();
};

class PrefStore {
 public:
  // dir: the data folder; prefs.json lives there. ops: null for the real file system.
  explicit PrefStore(std::string dir, FileOps* ops = nullptr);

  // Reads prefs.json. A file that cannot be read or parsed, or is not one flat
  // JSON object of 32-bit integers and texts, is kept as prefs.json.bad, an
  // error is logged and the store starts empty. Nothing in the file can make
  // this throw; the cost is linear in the file's size.
  void load();
  // Takes the record from a text instead of the file (a replay starts from
  // the record its run started from). Nothing is written. Returns why the
  // text is no record, empty when it is one; a bad one leaves the store empty.
  std::string loadRecord(const std::string& text);
  // The record as the last load left it, as one line of JSON.
  const std::string& startValues() const { return startText_; }

  // A key that holds the other kind of value gives the fallback. If the value
  // came from the file, a copy of the file is kept as prefs.json.bad first
  // (the next save would replace the value) and an error names the key, once.
  int getInt(std::string_view key, int fallback = 0) const;
  std::string getString(std::string_view key, const std::string& fallback = "") const;
  bool hasKey(std::string_view key) const;
  void setInt(std::string_view key, int value);
  void setString(std::string_view key, const std::string& value);
  void deleteKey(std::string_view key);
  void deleteAll();

  // Writes the whole store to disk: temp file, fsync, rename, fsync folder.
  // A folder that cannot be written is logged once per run of failures and told
  // on stderr once per store; the store goes on in memory and no temporary
  // file is left behind.
  // Returns whether the file on disk now holds the store.
  bool save();

  const std::string& dir() const { return dir_; }
  std::string path() const;
  const nlohmann::ordered_json& values() const { return values_; }

  // Tests watch the calls made on the store:
  // ("setInt"|"setString"|"deleteKey"|"deleteAll"|"save", key; empty for deleteAll and save).
  std::function<void(std::string_view op, std::string_view key)> observer;

  // The store the game uses; set by the runner (tests set their own).
  static PrefStore& current();
  static void setCurrent(PrefStore* store);

  // The platform's per-user data folder ($XDG_DATA_HOME/herotrials or ~/.local/share/herotrials).
  static std::string defaultDir();

 private:
  void notify(std::string_view op, std::string_view key) const {
    if (observer) observer(op, key);
  }
  std::string dir_;
  FileOps* ops_;
  nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
  bool warnedUnwritable_ = false;
  bool toldStderr_ = false;

  // Which values still are what the file held: those not set or deleted since the load.
  bool asLoaded(std::string_view key) const;
  void keepStart();
  void forget();  // an empty record: nothing set, deleted or complained of yet
  std::string startText_ = "{}";
  void wrongKind(std::string_view key, const char* holds, const char* wanted) const;
  std::unordered_set<std::string> touched_;
  bool cleared_ = false;
  mutable std::unordered_set<std::string> complained_;
  mutable bool partKept_ = false;
};

}  // namespace ht
