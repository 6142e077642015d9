/*
 * Carves aligned requests off the newest block by advancing a cursor, abandoning a tail too short.
 */
#include "platform/port/arena.h"

#include <cstdint>

namespace ht {

void* Arena::allocate(std::size_t bytes, std::size_t align) {
  if (bytes == 0) bytes = 1;
  auto pad = [&](std::byte* p) {
    // Address 13, align 8: -13 & 7 gives 3, reaching 16.
    return static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(p) & (align - 1));
  };
  if (!cur_ || pad(cur_) + bytes > left_) {
    while (next_ < bytes + align) next_ *= 2;
    blocks_.emplace_back(new std::byte[next_]);  // not zeroed
    cur_ = blocks_.back().get();
    left_ = next_;
    next_ *= 2;
  }
  // Computed afresh: cur_ may now start a new block.
  std::size_t p = pad(cur_);
  std::byte* out = cur_ + p;
  cur_ = out + bytes;
  left_ -= p + bytes;
  return out;
}

}  // namespace ht
