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

// Out here because the agent ticks it inline, as the commonest leaf.
struct SetBool : Action {
  Out<bool> item;
  In<bool> value{true};
  static void describe(LeafBuilder<SetBool>& b) { b.out("item", &SetBool::item).in("value", &SetBool::value); }
  Status onStart(Tick& t) override {
    item.set(t, value.get(t));
    return Status::Success;
  }
};

// SetBool, SetFloat, CheckBool, Wait, HoldBool.
void addBuiltinLeaves(Nodes& n);

}  // namespace ht::bt
