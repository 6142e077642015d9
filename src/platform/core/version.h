#pragma once
// The game's version, as the build names it (the project's version in CMake).
namespace ht {
const char* gameVersion();
}
