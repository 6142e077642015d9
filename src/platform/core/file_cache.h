#pragma once
// Assets read from content files, kept until their file changes: a load of an
// unchanged file (same time stamp and size) returns the object read before,
// and an edited file is read again.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>

namespace ht {

template <class T>
class FileCache {
 public:
  // The asset kept for path, or what read() makes of the file. A file whose
  // stamp cannot be read is read every time; a read that throws keeps nothing.
  template <class Read>
  std::shared_ptr<const T> get(const std::string& path, Read&& read) {
    std::error_code ec;
    const auto stamp = std::filesystem::last_write_time(path, ec);
    const std::uintmax_t size = ec ? 0 : std::filesystem::file_size(path, ec);
    if (auto it = entries_.find(path);
        !ec && it != entries_.end() && it->second.stamp == stamp && it->second.size == size)
      return it->second.asset;
    std::shared_ptr<const T> asset = read();
    if (!ec) entries_[path] = Entry{asset, stamp, size};
    return asset;
  }

 private:
  struct Entry {
    std::shared_ptr<const T> asset;
    std::filesystem::file_time_type stamp;
    std::uintmax_t size = 0;
  };
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace ht
