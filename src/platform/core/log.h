#pragma once
// The engine log: every line the game writes, exactly as written, one per line.
// Lines are assembled in a fixed buffer and written out in large blocks, so a
// plain text costs a copy and nothing else.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ht {

// Shortest text that reads back as the same number; fixed notation for the
// magnitudes a game prints (1e-5 up to 1e15), scientific beyond.
// Writes into out (at least 32 bytes) and returns the length.
std::size_t formatFloat(char* out, float v);
std::size_t formatDouble(char* out, double v);
std::string numText(float v);
std::string numText(double v);
inline std::string numText(int v) { return std::to_string(v); }
inline const char* boolText(bool b) { return b ? "True" : "False"; }

class Log {
 public:
  static Log& get();

  // Where lines go. Not owned; stdout by default; null drops them.
  void setSink(std::FILE* f);
  // Opens (truncates) a file and writes there from now on; false if it cannot be opened.
  bool openFile(const std::string& path);
  // Closes a file opened by openFile; lines go to stdout again.
  void close();
  // Why the file opened by openFile lost lines, empty while it has them all.
  const std::string& writeError() const { return writeError_; }

  // Opens `base`.log in `folder` (made if missing) after moving the earlier
  // runs' logs one place back (`base`.1.log is the last run's), keeping
  // `keep` runs in all. The path opened, or empty when it cannot be written.
  std::string openRotated(const std::string& folder, const std::string& base, int keep);

  // Where the lines that matter to a player (errors and warnings) go besides
  // the log, each distinct text once: the terminal of a run whose log is a
  // file. Null (the default) sends nothing.
  void setEcho(std::FILE* f);

  // From a signal handler: writes the complete lines held in memory with
  // plain write(2); allocates nothing and takes no lock.
  void emergencyFlush();

  void setTrace(bool on) { trace_ = on; }
  // Static, so hot paths ask without reaching the log: Log::tracing().
  static bool tracing() { return trace_; }

  void line(std::string_view text);

  // One line made of the parts, joined without separators. Parts may be texts,
  // integers, floats, doubles and bools (True/False).
  template <class... P>
  void write(const P&... parts) {
    begin();
    (put(parts), ...);
    end();
  }
  template <class... P>
  void error(const P&... parts) {
    write("error: ", parts...);
  }
  template <class... P>
  void warning(const P&... parts) {
    write("warning: ", parts...);
  }
  template <class... P>
  void trace(const P&... parts) {
    if (trace_) write("trace: ", parts...);
  }

  void flush();

  // Tests keep a copy of every line in memory.
  void setCapture(bool on) { capture_ = on; }
  const std::vector<std::string>& captured() const { return captured_; }
  void clearCaptured() { captured_.clear(); }
  bool contains(std::string_view text) const;  // any captured line equals text
  std::size_t count(std::string_view text) const;

  ~Log();

 private:
  void begin();
  void end();
  // The common case inline, so short texts of known length become plain stores.
  void append(const char* s, std::size_t n) {
    if (!inOverflow_ && n <= kBuf - used_) {
      std::memcpy(buf_ + used_, s, n);
      used_ += n;
      return;
    }
    appendSlow(s, n);
  }
  void appendSlow(const char* s, std::size_t n);
  void put(std::string_view s) { append(s.data(), s.size()); }
  void put(const char* s) { put(std::string_view(s)); }
  void put(const std::string& s) { put(std::string_view(s)); }
  void put(char c) { append(&c, 1); }
  void put(bool b) { put(boolText(b)); }
  void put(float v);
  void put(double v);
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
  void put(I v) {
    if constexpr (std::is_unsigned_v<I>)
      putUInt(static_cast<unsigned long long>(v));
    else
      putInt(static_cast<long long>(v));
  }
  void putInt(long long v);
  void putUInt(unsigned long long v);
  void spill(std::size_t n);
  void writeOut(const char* p, std::size_t n);
  void echoLine(std::string_view text);

  static constexpr std::size_t kBuf = 1 << 16;
  char buf_[kBuf];
  std::size_t used_ = 0;       // bytes in buf_: complete lines, then the line being assembled
  std::size_t lineStart_ = 0;  // where the line being assembled begins; before it, complete lines
  std::string overflow_;       // a single line longer than the buffer
  bool inOverflow_ = false;
  std::FILE* sink_ = stdout;
  std::string path_;
  std::string writeError_;
  bool ownsSink_ = false;
  static inline bool trace_ = false;  // one log
  bool capture_ = false;
  std::vector<std::string> captured_;
  std::FILE* echo_ = nullptr;
  std::vector<std::string> echoed_;
};

}  // namespace ht
