#include "platform/prefs/prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/core/log.h"

namespace ht {

namespace {

std::string errText(int err) { return err ? std::strerror(err) : "unknown error"; }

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

// What is wrong with a parsed file, or empty if it is a store.
std::string checkRecord(const nlohmann::ordered_json& j) {
  if (!j.is_object()) return std::string("top level is not an object but ") + j.type_name();
  for (const auto& [key, v] : j.items()) {
    if (v.is_string()) continue;
    if (!v.is_number_integer()) return "value of \"" + key + "\" is not an integer or text";
    bool fits = v.is_number_unsigned()
                    ? v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                    : v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                          v.get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (!fits) return "value of \"" + key + "\" does not fit in 32 bits";
  }
  return {};
}

PrefStore* g_current = nullptr;

}  // namespace

bool FileOps::readFile(const std::string& path, std::string& out) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  out.clear();
  char buf[1 << 14];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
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
  values_ = nlohmann::ordered_json::object();
  const std::string p = path();
  if (!ops_->exists(p)) return;

  std::string text;
  std::string reason;
  nlohmann::ordered_json parsed;
  errno = 0;
  if (!ops_->readFile(p, text)) {
    if (errno == ENOENT) return;  // removed between the two calls
    reason = "cannot read it: " + errText(errno);
  } else {
    try {
      parsed = nlohmann::ordered_json::parse(text);
      reason = checkRecord(parsed);
    } catch (const nlohmann::ordered_json::parse_error& e) {
      // Keep nlohmann's position and detail, drop its "[json.exception...] " tag.
      std::string_view what = e.what();
      auto tag = what.find("] ");
      reason = tag == std::string_view::npos ? what : what.substr(tag + 2);
    }
  }
  if (reason.empty()) {
    values_ = std::move(parsed);
    return;
  }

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

int PrefStore::getInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  return it != values_.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

std::string PrefStore::getString(std::string_view key, const std::string& fallback) const {
  auto it = values_.find(key);
  return it != values_.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool PrefStore::hasKey(std::string_view key) const { return values_.contains(key); }

void PrefStore::setInt(std::string_view key, int value) {
  values_[std::string(key)] = value;
  notify("setInt", key);
}

void PrefStore::setString(std::string_view key, const std::string& value) {
  values_[std::string(key)] = value;
  notify("setString", key);
}

void PrefStore::deleteKey(std::string_view key) {
  values_.erase(std::string(key));
  notify("deleteKey", key);
}

void PrefStore::deleteAll() {
  values_ = nlohmann::ordered_json::object();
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
  bool ok = ops_->makeDirs(folder) && ops_->writeFile(tmp, bytes) && ops_->fsyncFile(tmp) &&
            ops_->rename(tmp, p) && ops_->fsyncDir(folder);
  int err = errno;
  if (ok) {
    warnedUnwritable_ = false;
    return true;
  }
  // A read-only folder fails every save; say so once, not once per frame.
  if (!warnedUnwritable_) {
    Log::get().error("cannot save preferences to ", p, ": ", errText(err));
    warnedUnwritable_ = true;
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
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Relative values are invalid by the XDG rules and must be ignored.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/herotrials";
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.local/share/herotrials";
  return "./herotrials-data";
}

}  // namespace ht
