#pragma once
// A grow-only arena: allocations come from large blocks and are all released
// together when the arena goes. The first block has the size given; each
// further one doubles, so a few blocks serve any total.
#include <cstddef>
#include <memory>
#include <vector>

namespace ht {

class Arena {
 public:
  explicit Arena(std::size_t firstBlock) : next_(firstBlock ? firstBlock : 64) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Room for `bytes` at a multiple of `align` (a power of two), never null.
  void* allocate(std::size_t bytes, std::size_t align = alignof(std::max_align_t));

 private:
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* cur_ = nullptr;
  std::size_t left_ = 0;
  std::size_t next_;
};

}  // namespace ht
