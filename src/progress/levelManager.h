#pragma once
// Level setup of the shared challenge scene: switches on the chosen level and
// character, and swaps the character for a ragdoll when the health runs out.
#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace ht {

class levelManager : public Component {
 public:
  static void describe(TypeBuilder<levelManager>& t);

  List<Ref<GameObject>> Levels;
  List<Ref<GameObject>> Players;
  List<Ref<GameObject>> spawningPoints;

 private:
  int curLevel = 0;
  int selectedPlayer = 0;

 public:
  List<TemplateRef> ragdollPlayer;

 private:
  bool ragdollinsone = false;

 public:
  void Start() override;
  void Update() override;
};

}  // namespace ht
