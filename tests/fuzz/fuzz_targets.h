#pragma once
// What the fuzzers feed: every file the game reads, one entry a reader. Each
// takes any bytes; a bad file must end in a clear error, never a crash, a
// hang, a leak or undefined behaviour. The libFuzzer programs (tests/fuzz/
// entry.cpp) and the suite's replay of the kept cases both call these.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ht::fuzz {

using Target = void (*)(const std::uint8_t* data, std::size_t size);

struct Named {
  std::string_view name;  // also the folder of its cases, tests/fuzz/cases/NAME
  Target run;
};

void scene(const std::uint8_t* data, std::size_t size);       // a scene, and the same bytes as a template
void controller(const std::uint8_t* data, std::size_t size);  // an animation controller (parametersOf too)
void tree(const std::uint8_t* data, std::size_t size);        // a behaviour tree
void model(const std::uint8_t* data, std::size_t size);       // a glTF or GLB model
void script(const std::uint8_t* data, std::size_t size);      // a script
void prefs(const std::uint8_t* data, std::size_t size);       // prefs.json
void settings(const std::uint8_t* data, std::size_t size);    // content/settings.json

inline constexpr Named kTargets[] = {{"scene", scene},   {"controller", controller}, {"tree", tree},
                                     {"model", model},   {"script", script},         {"prefs", prefs},
                                     {"settings", settings}};

}  // namespace ht::fuzz
