#include "platform/prefs/prefs.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <algorithm>
#include <cstdio>

#include "platform/core/log.h"
#include "platform/port/host.h"

namespace ht {

namespace {

// What readFile refuses: anything but a regular file (a FIFO or /dev/zero would
// block or never end), and more than any record could be.
constexpr int kNotRegular = ESPIPE;  // no call here seeks, so this errno is ours alone
constexpr std::size_t kMaxReadBytes = std::size_t{16} << 20;

std::string errText(int err) {
  if (err == kNotRegular) return "it is not a regular file";
  if (err == EFBIG) return "it is larger than " + std::to_string(kMaxReadBytes) + " bytes";
  return err ? std::strerror(err) : "unknown error";
}

// Closes without disturbing the errno of a failure that came before.
bool closeKeepingErrno(int fd, bool ok) {
  int saved = errno;
  bool closed = ::close(fd) == 0;
  if (!ok) errno = saved;
  return ok && closed;
}

bool fsyncPath(const std::string& path, int flags) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  // Some file systems cannot sync a folder; the rename is then as durable as it gets.
  if (!ok && (flags & O_DIRECTORY) && (errno == EINVAL || errno == ENOTSUP)) ok = true;
  return closeKeepingErrno(fd, ok);
}

std::string parentOf(const std::string& dir) {
  auto end = dir.find_last_not_of('/');
  if (end == std::string::npos) return {};
  auto slash = dir.rfind('/', end);
  if (slash == std::string::npos) return {};
  auto keep = dir.find_last_not_of('/', slash);
  return keep == std::string::npos ? "/" : dir.substr(0, keep + 1);
}

bool isDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "line L, column C" of a byte offset, as the parser words its own errors.
std::string placeOf(const std::string& text, std::size_t pos) {
  pos = std::min(pos, text.size());
  std::size_t line = 1, lineStart = 0;
  for (std::size_t k = 0; k < pos; ++k)
    if (text[k] == '\n') {
      ++line;
      lineStart = k + 1;
    }
  return "line " + std::to_string(line) + ", column " + std::to_string(pos - lineStart + 1);
}

// Reads the file in one pass without building a tree. The store is one flat
// object, so the reader stops at the first value it cannot keep: nesting of
// any depth costs nothing and never reaches the stack. Keys are indexed as
// they come because the ordered object's own insert searches every earlier
// key, which made large files load in quadratic time.
class RecordReader final : public nlohmann::json_sax<nlohmann::ordered_json> {
 public:
  using Json = nlohmann::ordered_json;

  explicit RecordReader(const std::string& text) : text_(text) {}

  Json::object_t record;
  std::string reason;  // empty while the file is good

  bool null() override { return refuse("null"); }
  bool boolean(bool) override { return refuse("boolean"); }
  bool number_integer(number_integer_t v) override {
    if (depth_ != 1) return refuse("number");
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return tooBig();
    return keep(Json(static_cast<int>(v)));
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (depth_ != 1) return refuse("number");
    if (v > number_unsigned_t(std::numeric_limits<int>::max())) return tooBig();
    return keep(Json(static_cast<int>(v)));
  }
  bool number_float(number_float_t, const string_t& raw) override {
    // Digits alone that overflow 64 bits arrive here too; they are integers that are too big.
    if (depth_ == 1 && raw.find_first_of(".eE") == string_t::npos) return tooBig();
    return refuse("number");
  }
  bool string(string_t& v) override {
    if (depth_ != 1) return refuse("string");
    return keep(Json(std::move(v)));
  }
  bool binary(binary_t&) override { return refuse("binary"); }
  bool start_object(std::size_t) override {
    if (depth_ != 0) return refuse("object");
    depth_ = 1;
    return true;
  }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    depth_ = 0;
    return true;
  }
  bool start_array(std::size_t) override { return refuse("array"); }
  bool end_array() override { return refuse("array"); }
  bool parse_error(std::size_t pos, const std::string& token, const nlohmann::detail::exception& e) override {
    // Keep nlohmann's detail, drop its "[json.exception...] " tag; its range
    // errors carry no position, so add one.
    std::string_view what = e.what();
    auto tag = what.find("] ");
    reason = tag == std::string_view::npos ? what : what.substr(tag + 2);
    if (reason.find("line ") == std::string::npos) {
      const std::size_t start = token.empty() ? std::string::npos : text_.rfind(token, pos);
      reason += " at " + placeOf(text_, start == std::string::npos ? pos : start);
    }
    return false;
  }

 private:
  bool refuse(const char* kind) {
    if (depth_ == 0)
      reason = std::string("top level is not an object but ") + kind;
    else
      reason = "value of \"" + key_ + "\" is not an integer or text";
    return false;
  }
  bool tooBig() {
    reason = "value of \"" + key_ + "\" does not fit in 32 bits";
    return false;
  }
  // A repeated key keeps its first place and its last value.
  bool keep(Json v) {
    auto [it, fresh] = index_.try_emplace(key_, record.size());
    if (fresh)
      record.Json::object_t::Container::emplace_back(key_, std::move(v));
    else
      static_cast<Json::object_t::Container&>(record)[it->second].second = std::move(v);
    return true;
  }

  const std::string& text_;
  int depth_ = 0;
  std::string key_;
  std::unordered_map<std::string, std::size_t> index_;
};

PrefStore* g_current = nullptr;

// Reads a saved record into `into` (an empty object); the reason it cannot,
// empty when it could. Nothing in a damaged file may stop the game from starting.
std::string readRecord(const std::string& text, nlohmann::ordered_json& into) {
  try {
    RecordReader reader(text);
    nlohmann::ordered_json::sax_parse(text, &reader);
    if (!reader.reason.empty()) return reader.reason;
    into.get_ref<nlohmann::ordered_json::object_t&>() = std::move(reader.record);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

bool FileOps::readFile(const std::string& path, std::string& out) {
  int fd;
  // Never blocks on a FIFO; a device or a pipe is refused below before any read.
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return closeKeepingErrno(fd, false);
  if (!S_ISREG(st.st_mode)) {
    errno = kNotRegular;
    return closeKeepingErrno(fd, false);
  }
  out.clear();
  char buf[1 << 14];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0 && out.size() + static_cast<std::size_t>(n) > kMaxReadBytes) {
      errno = EFBIG;
      ok = false;
      break;
    }
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  return closeKeepingErrno(fd, ok);
}

bool FileOps::exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool FileOps::writeFile(const std::string& path, std::string_view bytes) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool ok = true;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  return closeKeepingErrno(fd, ok);
}

bool FileOps::fsyncFile(const std::string& path) { return fsyncPath(path, O_RDONLY); }

bool FileOps::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FileOps::remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool FileOps::fsyncDir(const std::string& dir) { return fsyncPath(dir, O_RDONLY | O_DIRECTORY); }

bool FileOps::makeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  if (::mkdir(dir.c_str(), 0755) == 0) return true;
  if (errno == ENOENT) {
    std::string parent = parentOf(dir);
    if (!parent.empty() && parent != dir && makeDirs(parent)) {
      if (::mkdir(dir.c_str(), 0755) == 0) return true;
    }
  }
  int err = errno;
  if (isDir(dir)) return true;
  errno = err;
  return false;
}

FileOps& FileOps::real() {
  static FileOps ops;
  return ops;
}

PrefStore::PrefStore(std::string dir, FileOps* ops)
    : dir_(std::move(dir)), ops_(ops ? ops : &FileOps::real()) {}

std::string PrefStore::path() const {
  if (dir_.empty()) return "prefs.json";
  return dir_.back() == '/' ? dir_ + "prefs.json" : dir_ + "/prefs.json";
}

void PrefStore::load() {
  forget();
  const std::string p = path();
  errno = 0;
  if (!ops_->exists(p)) {
    // A file we cannot even look at may still be there; only a clear "absent" is a first run.
    if (errno == 0 || errno == ENOENT || errno == ENOTDIR) {
      keepStart();
      return;
    }
  }

  std::string text;
  std::string reason;
  errno = 0;
  if (!ops_->readFile(p, text)) {
    if (errno == ENOENT) {  // removed between the two calls
      keepStart();
      return;
    }
    reason = "cannot read it: " + errText(errno);
  } else {
    reason = readRecord(text, values_);
  }
  if (reason.empty()) {
    keepStart();
    return;
  }
  values_ = nlohmann::ordered_json::object();
  keepStart();

  // The player's record may still be recoverable by hand; never overwrite it.
  const std::string bad = p + ".bad";
  errno = 0;
  if (ops_->rename(p, bad)) {
    Log::get().error("preferences file ", p, " is corrupt (", reason, "); kept as ", bad,
                     ", starting empty");
  } else {
    Log::get().error("preferences file ", p, " is corrupt (", reason, "); cannot keep it as ", bad,
                     " (", errText(errno), "), starting empty");
  }
}

void PrefStore::keepStart() {
  startText_ = values_.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void PrefStore::forget() {
  values_ = nlohmann::ordered_json::object();
  touched_.clear();
  cleared_ = false;
  complained_.clear();
  partKept_ = false;
}

std::string PrefStore::loadRecord(const std::string& text) {
  forget();
  const std::string reason = readRecord(text, values_);
  if (!reason.empty()) values_ = nlohmann::ordered_json::object();
  keepStart();
  return reason;
}

bool PrefStore::asLoaded(std::string_view key) const {
  return !cleared_ && !touched_.contains(std::string(key));
}

// A value of the other kind would be replaced by the next save; keep the file
// first, and say which key once.
void PrefStore::wrongKind(std::string_view key, const char* holds, const char* wanted) const {
  if (!asLoaded(key) || !complained_.insert(std::string(key)).second) return;
  const std::string p = path();
  const std::string bad = p + ".bad";
  std::string kept;
  if (!partKept_) {
    std::string text;
    errno = 0;
    if (ops_->readFile(p, text) && ops_->writeFile(bad, text) && ops_->fsyncFile(bad))
      partKept_ = true;
    else
      kept = errText(errno);
  }
  if (kept.empty())
    Log::get().error("preferences file ", p, ": \"", key, "\" holds ", holds, ", not ", wanted, "; kept a copy as ",
                     bad, ", using the default for it");
  else
    Log::get().error("preferences file ", p, ": \"", key, "\" holds ", holds, ", not ", wanted,
                     "; cannot keep a copy as ", bad, " (", kept, "), using the default for it");
}

int PrefStore::getInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (it->is_number_integer()) return it->get<int>();
  wrongKind(key, "a text", "an integer");
  return fallback;
}

std::string PrefStore::getString(std::string_view key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  wrongKind(key, "an integer", "a text");
  return fallback;
}

bool PrefStore::hasKey(std::string_view key) const { return values_.contains(key); }

void PrefStore::setInt(std::string_view key, int value) {
  values_[std::string(key)] = value;
  touched_.emplace(key);
  notify("setInt", key);
}

void PrefStore::setString(std::string_view key, const std::string& value) {
  values_[std::string(key)] = value;
  touched_.emplace(key);
  notify("setString", key);
}

void PrefStore::deleteKey(std::string_view key) {
  values_.erase(std::string(key));
  touched_.emplace(key);
  notify("deleteKey", key);
}

void PrefStore::deleteAll() {
  values_ = nlohmann::ordered_json::object();
  cleared_ = true;
  notify("deleteAll", "");
}

bool PrefStore::save() {
  notify("save", "");
  // Texts that are not valid UTF-8 are saved with U+FFFD rather than failing the save.
  std::string bytes = values_.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  bytes += '\n';
  const std::string p = path();
  const std::string tmp = p + ".tmp";
  const std::string folder = dir_.empty() ? "." : dir_;

  errno = 0;
  bool ok = ops_->makeDirs(folder);
  if (ok) {
    ok = ops_->writeFile(tmp, bytes) && ops_->fsyncFile(tmp) && ops_->rename(tmp, p);
    // A half-written or unsynced temporary file is of no use to anyone.
    if (!ok) {
      int err = errno;
      ops_->remove(tmp);
      errno = err;
    }
    ok = ok && ops_->fsyncDir(folder);
  }
  int err = errno;
  if (ok) {
    warnedUnwritable_ = false;
    port::savesChanged();
    return true;
  }
  // A read-only folder fails every save; say so once, not once per frame.
  if (!warnedUnwritable_) {
    Log::get().error("cannot save preferences to ", p, ": ", errText(err));
    warnedUnwritable_ = true;
  }
  // The log may be a file nobody reads; the terminal hears it once per run.
  if (!toldStderr_) {
    std::fprintf(stderr, "herotrials: cannot save preferences to %s: %s; progress of this run is kept in memory only\n",
                 p.c_str(), errText(err).c_str());
    toldStderr_ = true;
  }
  return false;
}

PrefStore& PrefStore::current() {
  if (g_current) return *g_current;
  static PrefStore fallback = [] {
    PrefStore s(defaultDir());
    s.load();
    return s;
  }();
  return fallback;
}

void PrefStore::setCurrent(PrefStore* store) { g_current = store; }

std::string PrefStore::defaultDir() {
  // SDL reads XDG_DATA_HOME as it stands; the XDG rules say a relative (or
  // empty) one is invalid and must be ignored, so HOME decides then.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] != '/') {
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.local/share/herotrials";
    return "./herotrials-data";
  }
  // The platform's own save folder (made if missing): on Linux the XDG data folder.
  if (char* p = SDL_GetPrefPath("", "herotrials")) {
    std::string dir(p);
    SDL_free(p);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.local/share/herotrials";
  return "./herotrials-data";
}

}  // namespace ht
