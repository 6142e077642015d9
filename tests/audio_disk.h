#pragma once
// Sound tests record what the mixer plays through SDL's disk driver: signed
// 16-bit stereo samples written as fast as a real device would take them.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "test_support.h"

namespace ht::test {

inline void recordSoundTo(const std::string& file) {
  std::filesystem::remove(file);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
}

struct Recording {
  std::size_t samples = 0;
  double meanSquare = 0;  // in units of full scale squared
  bool silent() const { return meanSquare == 0; }
  // The whole sound, however much quiet the run's length added around it.
  double energy() const { return meanSquare * static_cast<double>(samples); }
};

// From byte `from` on (a whole number of samples).
inline Recording measure(const std::string& file, std::size_t from = 0) {
  std::string bytes = readAll(file);
  bytes.erase(0, std::min(from - from % 4, bytes.size()));
  Recording r;
  r.samples = bytes.size() / 2;
  double sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::int16_t s;
    std::memcpy(&s, bytes.data() + i, 2);
    sum += (s / 32768.0) * (s / 32768.0);
  }
  r.meanSquare = r.samples ? sum / static_cast<double>(r.samples) : 0;
  return r;
}

inline void letItPlay(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace ht::test
