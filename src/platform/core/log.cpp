/*
 * Builds log lines in a fixed buffer and hands finished ones to the sink in blocks. Bytes before
 * lineStart_ are complete lines, bytes from there to used_ are the line being assembled, and a
 * line too long for the buffer moves to overflow_ until it ends. A composed line runs begin, then
 * put and append for its parts, then end, which also feeds the capture list and the echo. Changing
 * the sink flushes first, so pending lines reach the old one.
 */
#include "platform/core/log.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/port/number.h"

namespace ht {

namespace {

constexpr std::size_t kNumMax = port::kShortestMax;  // room formatFloat/formatDouble/putInt may use

std::size_t copyText(char* out, const char* s) {
  std::size_t n = std::strlen(s);
  std::memcpy(out, s, n);
  return n;
}

template <class T>
std::size_t formatReal(char* out, T v, T fixedFrom, T fixedTo) {
  if (std::isnan(v)) return copyText(out, "NaN");
  if (std::isinf(v)) return copyText(out, v < 0 ? "-Infinity" : "Infinity");
  T a = std::fabs(v);
  // Zero lies below fixedFrom, so it needs its own test; 1e15 itself already prints in scientific
  // style.
  auto style = (a == 0 || (a >= fixedFrom && a < fixedTo)) ? port::NumStyle::Fixed : port::NumStyle::Scientific;
  return port::shortest(out, v, style);
}

}  // namespace

// The bounds are compared in the number's own precision, so 0.00001f prints
// as written rather than falling just under a double 1e-5.
std::size_t formatFloat(char* out, float v) { return formatReal(out, v, 1e-5f, 1e15f); }
std::size_t formatDouble(char* out, double v) { return formatReal(out, v, 1e-5, 1e15); }

std::string numText(float v) {
  char b[kNumMax];
  return std::string(b, formatFloat(b, v));
}

std::string numText(double v) {
  char b[kNumMax];
  return std::string(b, formatDouble(b, v));
}

Log& Log::get() {
  // Never destroyed: objects torn down after exit() began may still log, and
  // their lines must not land in a dead object. The atexit hook writes out
  // whatever is pending.
  alignas(Log) static unsigned char storage[sizeof(Log)];
  static Log* log = [] {
    Log* l = new (storage) Log;
    std::atexit([] { Log::get().flush(); });
    return l;
  }();
  return *log;
}

Log::~Log() {
  flush();
  if (ownsSink_) std::fclose(sink_);
}

void Log::setSink(std::FILE* f) {
  flush();
  if (ownsSink_) std::fclose(sink_);
  sink_ = f;
  ownsSink_ = false;
}

bool Log::openFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // We already write in large blocks; a second buffer would only add a copy.
  std::setvbuf(f, nullptr, _IONBF, 0);
  // setSink clears ownsSink_, so the flag is set only after it. The file was opened before this
  // point, so a failed open leaves the current sink as it was.
  setSink(f);
  ownsSink_ = true;
  return true;
}

void Log::close() { setSink(stdout); }

std::string Log::openRotated(const std::string& folder, const std::string& base, int keep) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  auto nth = [&](int i) { return fs::path(folder) / (base + (i ? "." + std::to_string(i) : std::string()) + ".log"); };
  // Works from the oldest down so that each target name is free. With keep = 3, base.2.log is
  // removed, base.1.log becomes base.2.log and base.log becomes base.1.log. A missing file only
  // sets ec, which is ignored.
  fs::remove(nth(keep - 1), ec);
  for (int i = keep - 2; i >= 0; --i) fs::rename(nth(i), nth(i + 1), ec);
  const std::string path = nth(0).string();
  return openFile(path) ? path : std::string();
}

void Log::setEcho(std::FILE* f) {
  echo_ = f;
  echoed_.clear();
}

void Log::echoLine(std::string_view text) {
  if (text.rfind("error: ", 0) != 0 && text.rfind("warning: ", 0) != 0) return;
  if (std::find(echoed_.begin(), echoed_.end(), text) != echoed_.end()) return;
  echoed_.emplace_back(text);
  std::fprintf(echo_, "herotrials: %.*s\n", static_cast<int>(text.size()), text.data());
}

void Log::emergencyFlush() {
  if (!sink_ || lineStart_ == 0) return;
  const int fd = fileno(sink_);
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop resumes after the part written; an error
  // ends it. The unfinished line past lineStart_ is left out.
  while (done < lineStart_) {
    const ssize_t n = ::write(fd, buf_ + done, lineStart_ - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

void Log::writeOut(const char* p, std::size_t n) {
  if (sink_ && n) std::fwrite(p, 1, n, sink_);
}

void Log::flush() {
  if (lineStart_ > 0) {
    writeOut(buf_, lineStart_);
    // Slides the unfinished line to the front: with lineStart_ = 100 and used_ = 130, 100 bytes go
    // out, 30 move and used_ becomes 30.
    std::memmove(buf_, buf_ + lineStart_, used_ - lineStart_);
    used_ -= lineStart_;
    lineStart_ = 0;
  }
  if (sink_) std::fflush(sink_);
}

// Makes room for n more bytes of the current line: writes the complete lines
// out, and if the line still cannot fit, carries it on in overflow_.
void Log::spill(std::size_t n) {
  if (lineStart_ > 0) {
    writeOut(buf_, lineStart_);
    std::memmove(buf_, buf_ + lineStart_, used_ - lineStart_);
    used_ -= lineStart_;
    lineStart_ = 0;
  }
  // With used_ = 60000, lineStart_ = 50000 and n = 6000, only 5536 bytes were free; writing out
  // the complete lines leaves 10000 used, and the part fits. If it still does not fit, the line so
  // far moves to overflow_ and the buffer is left empty.
  if (n > kBuf - used_) {
    overflow_.assign(buf_, used_);
    used_ = 0;
    inOverflow_ = true;
  }
}

void Log::appendSlow(const char* s, std::size_t n) {
  if (!inOverflow_ && n > kBuf - used_) spill(n);
  if (inOverflow_) {
    overflow_.append(s, n);
    return;
  }
  std::memcpy(buf_ + used_, s, n);
  used_ += n;
}

void Log::begin() {
  // Drops the remains of a line abandoned by an exception.
  used_ = lineStart_;
  if (inOverflow_) {
    overflow_.clear();
    inOverflow_ = false;
  }
}

void Log::end() {
  // Appended before the mode is tested, because the newline itself can be the byte that no longer
  // fits. The copies below leave it off again.
  append("\n", 1);
  if (inOverflow_) {
    if (capture_) captured_.emplace_back(overflow_.data(), overflow_.size() - 1);
    if (echo_) echoLine(std::string_view(overflow_.data(), overflow_.size() - 1));
    // Written directly, yet in order: spill wrote the earlier complete lines before it switched to
    // overflow_.
    writeOut(overflow_.data(), overflow_.size());
    overflow_.clear();
    inOverflow_ = false;
    return;
  }
  if (capture_) captured_.emplace_back(buf_ + lineStart_, used_ - lineStart_ - 1);
  if (echo_) echoLine(std::string_view(buf_ + lineStart_, used_ - lineStart_ - 1));
  lineStart_ = used_;
}

void Log::line(std::string_view text) {
  // The strict comparison keeps one byte for the newline.
  if (!inOverflow_ && text.size() < kBuf - used_) {
    std::memcpy(buf_ + used_, text.data(), text.size());
    buf_[used_ + text.size()] = '\n';
    if (capture_) captured_.emplace_back(text);
    if (echo_) echoLine(text);
    used_ += text.size() + 1;
    lineStart_ = used_;
    return;
  }
  begin();
  append(text.data(), text.size());
  end();
}

void Log::put(float v) {
  if (!inOverflow_ && kBuf - used_ >= kNumMax) {
    used_ += formatFloat(buf_ + used_, v);
    return;
  }
  char b[kNumMax];
  append(b, formatFloat(b, v));
}

void Log::put(double v) {
  if (!inOverflow_ && kBuf - used_ >= kNumMax) {
    used_ += formatDouble(buf_ + used_, v);
    return;
  }
  char b[kNumMax];
  append(b, formatDouble(b, v));
}

void Log::putInt(long long v) {
  char b[kNumMax];
  append(b, static_cast<std::size_t>(std::to_chars(b, b + kNumMax, v).ptr - b));
}

void Log::putUInt(unsigned long long v) {
  char b[kNumMax];
  append(b, static_cast<std::size_t>(std::to_chars(b, b + kNumMax, v).ptr - b));
}

bool Log::contains(std::string_view text) const { return count(text) > 0; }

// Compares whole lines, so an error must be asked for with its "error: " prefix.
std::size_t Log::count(std::string_view text) const {
  std::size_t n = 0;
  for (const auto& l : captured_) n += (l == text);
  return n;
}

}  // namespace ht
