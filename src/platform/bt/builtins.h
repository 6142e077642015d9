#pragma once
// The node kinds the package itself provides.
#include <string>
#include <string_view>

#include "platform/bt/tree.h"

namespace ht::bt {

// A composite or decorator: its one parameter key (empty when it has none)
// and what the agent runs for it.
struct Structural {
  std::string name;
  Category category;
  std::string param;
  Op op;
};
const Structural* structural(std::string_view name);

// SetBool, SetFloat, CheckBool, Wait, HoldBool.
void addBuiltinLeaves(Nodes& n);

}  // namespace ht::bt
