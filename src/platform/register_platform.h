#pragma once

namespace ht {

// Registers every platform component type. Safe to call more than once.
void registerPlatformTypes();

}  // namespace ht
