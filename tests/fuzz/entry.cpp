// One libFuzzer program per reader: built with -DHT_FUZZ_TARGET=<name of a reader in fuzz_targets.h>.
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ht::fuzz::HT_FUZZ_TARGET(data, size);
  return 0;
}
