// The engine. Sections: set-up and the current engine (top) · the frame ·
// objects (creation, liveness, removal) · finding · errors and focus ·
// content, templates, scenes.
#include "platform/core/engine.h"

#include <algorithm>
#include <cassert>

#include "platform/core/content.h"
#include "platform/core/reflect.h"

namespace ht {

namespace {
Engine* gEngine = nullptr;
}

Engine& Engine::current() {
  assert(gEngine && "no engine");
  return *gEngine;
}
Engine* Engine::currentOrNull() { return gEngine; }
void Engine::makeCurrent() {
  gEngine = this;
  Scheduler::setCurrent(&scheduler);
}

Engine::Engine() : loader_(std::make_unique<ContentLoader>(*this)) {
  scheduler.setClocks([this] { return time.time; },
                      [this] { return time.frameCount; });
  // The owner is looked up by handle because the component may be gone when its routine stops;
  // then only the message is logged.
  scheduler.onStop = [](HandleId owner, const std::string& what) {
    auto* c = static_cast<Component*>(Handles::get(owner));
    if (c && gEngine)
      gEngine->reportStop(c, "a timed routine", what);
    else
      Log::get().error("a timed routine stopped: ", what);
  };
  makeCurrent();
}

Engine::~Engine() {
  // Tear down without running hooks: nothing of the game survives the engine.
  comps_.clear();
  updates_.clear();
  fixed_.clear();
  late_.clear();
  byType_.clear();
  roots_.clear();
  owned_.clear();
  if (gEngine == this) gEngine = nullptr;
}

void Engine::setTimeScale(float s) {
  if (time.timeScale == s) return;
  time.timeScale = s;
  Log::get().trace("time scale ", s);
}

// ---- the frame ----

template <class Call>
void Engine::runPass(std::vector<Component*>& list, const char* hook, Call call) {
  // The length is fixed up front, so components enlisted by a hook wait for the next pass, and
  // entries are read by index because such additions can move the vector's storage. The try block
  // surrounds the inner loop: after a StopHandler the entry at i is reported and the pass resumes
  // behind it. runnable_ is read right before each call, so changes made earlier in the pass
  // count.
  const std::size_t n = list.size();
  std::size_t i = 0;
  while (i < n) {
    try {
      for (; i < n; ++i) {
        Component* c = list[i];
        if (c->runnable_) call(c);
      }
    } catch (const StopHandler& e) {
      reportStop(list[i], hook, e.what());
      ++i;
    }
  }
}

void Engine::runFixedStep() {
  const float saved = time.deltaTime;
  time.deltaTime = time.fixedDeltaTime;
  runPass(fixed_, "FixedUpdate", [](Component* c) { c->FixedUpdate(); });
  if (hooks.physicsStep) hooks.physicsStep(time.fixedDeltaTime);
  if (hooks.physicsCallbacks) hooks.physicsCallbacks();
  time.deltaTime = saved;
}

void Engine::runStarts() {
  // The size is read again each time round, so a component that becomes live during another's
  // Start is started in the same call. Handled entries become null and are erased at the end,
  // which keeps the indexes steady. A component switched off and on before its Start is listed
  // twice; started_ makes the second entry drop out.
  for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    if (!c || c->started_ || c->removing_) {
      pendingStart_[i] = nullptr;
      continue;
    }
    if (!c->live_) continue;
    pendingStart_[i] = nullptr;
    c->started_ = true;
    c->refreshRunnable();
    guard(c, "Start", [c] { c->Start(); });
  }
  std::erase(pendingStart_, nullptr);
}

void Engine::frame(double dt) {
  if (paused_) return;
  time.unscaledDeltaTime = static_cast<float>(dt);
  time.deltaTime = static_cast<float>(dt * time.timeScale);
  time.unscaledTime += dt;
  time.time += static_cast<double>(time.deltaTime);
  ++time.frameCount;

  if (hooks.sampleInput) hooks.sampleInput();

  // Fixed steps use up scaled time. With a step of 0.02 and a frame of 0.05, two steps run and
  // 0.01 is left for the next frame. The 1e-9 lets a step run when rounding leaves the sum a hair
  // short.
  time.fixedAccumulator += static_cast<double>(time.deltaTime);
  const double step = time.fixedDeltaTime;
  int steps = 0;
  while (step > 0 && time.fixedAccumulator + 1e-9 >= step && steps < 50) {
    time.fixedAccumulator -= step;
    runFixedStep();
    ++steps;
  }
  if (steps == 50) time.fixedAccumulator = 0;  // a stall: drop the backlog

  runStarts();
  runPass(updates_, "Update", [](Component* c) { c->Update(); });

  scheduler.runDue();

  if (hooks.animationPass) hooks.animationPass();

  runPass(late_, "LateUpdate", [](Component* c) { c->LateUpdate(); });

  if (hooks.draw) hooks.draw();

  // Removals and scene changes wait until the passes and the draw are over, because the pass lists
  // hold raw pointers to components.
  finishRemovals();
  if (pendingLoad_) {
    int index = *pendingLoad_;
    // Cleared before loading, so that a load requested by a hook of the new scene is kept for the
    // next frame.
    pendingLoad_.reset();
    doLoad(index);
  }
  if (hooks.endOfFrame) hooks.endOfFrame();
}

// ---- objects ----

GameObject* Engine::createObject(std::string name, Transform* parent) {
  auto obj = std::make_unique<GameObject>(std::move(name));
  GameObject* raw = obj.get();
  if (parent) {
    raw->transform_.parent_ = parent;
    parent->children_.push_back(&raw->transform_);
  }
  adopt(std::move(obj));
  if (!parent) roots_.push_back(raw);
  commit({raw});
  return raw;
}

void Engine::adopt(std::unique_ptr<GameObject> obj) {
  GameObject* raw = obj.get();
  raw->engine_ = this;
  raw->ownedIndex_ = owned_.size();
  owned_.push_back(std::move(obj));
  for (auto& c : raw->components_) enlist(c.get());
}

void Engine::enlist(Component* c) {
  comps_.push_back(c);
  byType_[std::type_index(typeid(*c))].push_back(c);
  if (c->hasHook(Component::kUpdate)) updates_.push_back(c);
  if (c->hasHook(Component::kFixed)) fixed_.push_back(c);
  if (c->hasHook(Component::kLate)) late_.push_back(c);
}

void Engine::registerComponent(Component* c, GameObject* o) {
  enlist(c);
  // On an inactive object nothing runs yet; applyLive() wakes the component once the object
  // becomes active. enabled_ is read after Awake, so Awake can switch its own component off.
  if (o->activeInHierarchy_) {
    if (!c->awoken_) {
      c->awoken_ = true;
      guard(c, "Awake", [c] { c->Awake(); });
    }
    setLive(c, c->enabled_);
  }
}

void Engine::commit(const std::vector<GameObject*>& objs) {
  // Hierarchy activity first, so every hook sees the final state.
  for (GameObject* o : objs) {
    // Parents must come before children in objs, because a child's activity is worked out from the
    // flag its parent was just given.
    const Transform* p = o->transform_.parent();
    o->activeInHierarchy_ = o->activeSelf_ && (!p || p->gameObject().activeInHierarchy_);
  }
  // The flags are read again here, since hooks of earlier objects may have switched this one on or
  // off or queued it for removal.
  for (GameObject* o : objs)
    if (!o->removing_) applyLive(o, o->activeInHierarchy_);
}

void Engine::setLive(Component* c, bool live) {
  // A call that changes nothing ends here, so OnEnable and OnDisable alternate. live_ is set
  // before the hook runs, so a hook that calls back in sees the new state.
  if (c->live_ == live) return;
  c->live_ = live;
  c->refreshRunnable();
  if (live) {
    if (!c->started_) pendingStart_.push_back(c);
    guard(c, "OnEnable", [c] { c->OnEnable(); });
  } else {
    guard(c, "OnDisable", [c] { c->OnDisable(); });
  }
}

void Engine::applyLive(GameObject* o, bool active) {
  o->activeInHierarchy_ = active;
  // Goes by index, as Awake may add components to this object. Each component gets its Awake and
  // OnEnable before the next one gets Awake.
  for (std::size_t i = 0; i < o->components_.size(); ++i) {
    Component* c = o->components_[i].get();
    if (c->removing_) continue;
    if (active && !c->awoken_) {
      c->awoken_ = true;
      guard(c, "Awake", [c] { c->Awake(); });
    }
    setLive(c, active && c->enabled_);
    if (!active) scheduler.stopOwnedBy(c->id_);  // routines end with their object
  }
}

void Engine::onActiveChanged(GameObject* root) {
  const Transform* p = root->transform_.parent();
  const bool parentActive = !p || p->gameObject().activeInHierarchy_;
  // An explicit stack walks the tree parents first and carries the parent's activity down. Objects
  // whose activity stays the same get no hooks: a child with activeSelf_ false stays off when its
  // parent is switched on. Children are pushed in reverse so that the first is handled first.
  std::vector<std::pair<GameObject*, bool>> stack{{root, parentActive}};
  while (!stack.empty()) {
    auto [o, up] = stack.back();
    stack.pop_back();
    const bool now = up && o->activeSelf_;
    if (now != o->activeInHierarchy_) applyLive(o, now);
    const auto& kids = o->transform_.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(&(*it)->gameObject(), now);
  }
}

void Engine::onEnabledChanged(Component* c) {
  if (!c->removing_ && c->object_->activeInHierarchy_) setLive(c, c->enabled_);
}

void Engine::destroy(GameObject* obj, float delay) {
  if (!obj || obj->removing_ || obj->engine_ != this) return;
  if (delay > 0) {
    // A Ref and not a pointer, because the object may be gone when the delay ends. The empty owner
    // keeps the call from being stopped along with a component.
    Ref<GameObject> ref(obj);
    scheduler.delay({}, delay, [this, ref] {
      if (GameObject* o = ref.get()) destroy(o, 0);
    });
    return;
  }
  // The whole subtree is marked at once, so that name and tag searches skip it, but only its root
  // is queued. Its hooks for removal run in finishRemovals(); until then the passes still call its
  // components.
  std::vector<GameObject*> stack{obj};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    o->removing_ = true;
    for (Transform* c : o->transform_.children()) stack.push_back(&c->gameObject());
  }
  removals_.push_back(obj);
}

void Engine::destroy(Component* c) {
  if (!c || c->removing_) return;
  c->removing_ = true;
  compRemovals_.push_back(c);
}

void Engine::dontDestroyOnLoad(GameObject* obj) {
  // unloadScene() looks at keep_ on roots alone, so asking for a child keeps its whole tree.
  if (obj) obj->transform_.root().owner_->keep_ = true;
}

void Engine::removeNow(GameObject* root) {
  // Unhook from the hierarchy first so finds during OnDestroy no longer see it.
  if (Transform* p = root->transform_.parent_) {
    std::erase(p->children_, &root->transform_);
    root->transform_.parent_ = nullptr;
  } else {
    std::erase(roots_, root);
  }
  std::vector<GameObject*> order;
  std::vector<GameObject*> stack{root};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    order.push_back(o);
    for (Transform* c : o->transform_.children()) stack.push_back(&c->gameObject());
  }
  for (GameObject* o : order) {
    o->removing_ = true;
    for (auto& cp : o->components_) retire(cp.get());
  }
  for (GameObject* o : order) {
    // Swaps with the last entry: taking A out of A, B, C moves C to place 0 and updates its
    // ownedIndex_. The dead object stays in graveyard_ until dropDead() has cleared the lists that
    // still point to its components.
    std::size_t i = o->ownedIndex_;
    if (i < owned_.size() && owned_[i].get() == o) {
      std::unique_ptr<GameObject> dead = std::move(owned_[i]);
      if (i + 1 != owned_.size()) {
        owned_[i] = std::move(owned_.back());
        owned_[i]->ownedIndex_ = i;
      }
      owned_.pop_back();
      dead->engine_ = nullptr;
      // Children die with their own entry; keep the destructor from touching them.
      dead->transform_.children_.clear();
      graveyard_.push_back(std::move(dead));
    }
  }
}

void Engine::retire(Component* c) {
  // Set first, so that a hook changing enabled_ cannot make the component live again. A component
  // that never woke gets no OnDestroy.
  c->removing_ = true;
  if (c->live_) {
    c->live_ = false;
    c->refreshRunnable();
    guard(c, "OnDisable", [c] { c->OnDisable(); });
  }
  if (c->awoken_) guard(c, "OnDestroy", [c] { c->OnDestroy(); });
  // Its delayed calls find it gone when they come due.
  scheduler.stopOwnedBy(c->id_);
}

void Engine::finishRemovals() {
  if (removals_.empty() && compRemovals_.empty()) return;
  // Hooks run by the removals may destroy more, so this goes round until both queues are empty.
  // The queues are swapped out first because those hooks add to them.
  while (!removals_.empty() || !compRemovals_.empty()) {
    std::vector<GameObject*> objs;
    objs.swap(removals_);
    std::vector<Component*> comps;
    comps.swap(compRemovals_);
    for (Component* c : comps)
      if (!c->object_->removing_) retire(c);  // otherwise it goes with its object
    dropDead();
    for (Component* c : comps) {
      GameObject* o = c->object_;
      if (o->removing_) continue;
      std::erase_if(o->components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
      o->refreshEventHooks();
    }
    for (GameObject* o : objs) {
      // Already removed along with a parent in this round. The graveyard still holds it, so it can
      // be read here.
      if (o->engine_ != this) continue;
      Log::get().trace("removed ", o->path());
      removeNow(o);
    }
    dropDead();
  }
}

// ---- finding ----

std::vector<GameObject*> Engine::roots() const { return roots_; }

std::vector<GameObject*> Engine::allObjects() const {
  std::vector<GameObject*> out;
  // Gives depth-first order with siblings as they stand, thanks to the reversed pushes. Inactive
  // objects and those awaiting removal are included.
  std::vector<GameObject*> stack(roots_.rbegin(), roots_.rend());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    out.push_back(o);
    const auto& kids = o->transform_.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&(*it)->gameObject());
  }
  return out;
}

std::vector<std::size_t> Engine::sceneOrderKey(const Component& c) const {
  // Places along the way down, each one more than the index so that an
  // object's own components (0, then their index) come before its children.
  std::vector<std::size_t> key;
  const GameObject& o = c.gameObject();
  const auto& comps = o.components();
  for (std::size_t i = 0; i < comps.size(); ++i)
    if (comps[i].get() == &c) key = {i, 0};
  // The key is collected from the component upwards and turned round at the end. Component 1 on
  // the second child of the first root gathers 1, 0, 2, 1 and gives {1, 2, 0, 1}.
  const Transform* t = &o.transform();
  for (const Transform* p = t->parent(); p; t = p, p = p->parent()) {
    const auto& kids = p->children();
    key.push_back(static_cast<std::size_t>(std::find(kids.begin(), kids.end(), t) - kids.begin()) + 1);
  }
  auto root = std::find(roots_.begin(), roots_.end(), &t->gameObject());
  if (root == roots_.end()) return {};
  key.push_back(static_cast<std::size_t>(root - roots_.begin()) + 1);
  std::reverse(key.begin(), key.end());
  return key;
}

GameObject* Engine::findPath(std::string_view path) const {
  std::size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (GameObject* r : roots_) {
    if (r->removing_ || r->name != head) continue;
    if (slash == std::string_view::npos) return r;
    if (Transform* t = r->transform_.Find(path.substr(slash + 1))) return &t->gameObject();
  }
  return nullptr;
}

namespace {
// The first match in allObjects() order, without building the list: these
// lookups run every frame.
template <class Pred>
GameObject* firstUnder(const std::vector<Transform*>& level, Pred& pred) {
  for (Transform* t : level) {
    GameObject& o = t->gameObject();
    if (pred(o)) return &o;
    if (GameObject* hit = firstUnder(t->children(), pred)) return hit;
  }
  return nullptr;
}
template <class Pred>
GameObject* firstInOrder(const std::vector<GameObject*>& roots, Pred pred) {
  for (GameObject* r : roots) {
    if (pred(*r)) return r;
    if (GameObject* hit = firstUnder(r->transform().children(), pred)) return hit;
  }
  return nullptr;
}
}  // namespace

GameObject* Engine::find(std::string_view nameOrPath) const {
  // A path starts at a root, while a bare name matches at any depth. If the path leads to an
  // inactive object the result is null, and no second match is tried.
  if (nameOrPath.find('/') != std::string_view::npos) {
    GameObject* o = findPath(nameOrPath);
    return (o && o->activeInHierarchy_) ? o : nullptr;
  }
  return firstInOrder(roots_, [&](const GameObject& o) {
    return o.activeInHierarchy_ && !o.removing_ && o.name == nameOrPath;
  });
}

GameObject* Engine::findWithTag(std::string_view tag) const {
  return firstInOrder(roots_, [&](const GameObject& o) {
    return o.activeInHierarchy_ && !o.removing_ && o.tag == tag;
  });
}

std::vector<GameObject*> Engine::findAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (GameObject* o : allObjects())
    if (o->activeInHierarchy_ && !o->removing_ && o->tag == tag) out.push_back(o);
  return out;
}

// ---- errors and focus ----

void Engine::reportStop(const Component* c, const char* hook, const std::string& what) {
  Log::get().error(c->typeName(), " on ", c->gameObject().path(), " stopped in ", hook, ": ", what);
}

template <class Call>
void Engine::broadcast(const char* hook, Call call) {
  for (std::size_t i = 0; i < comps_.size(); ++i) {
    Component* c = comps_[i];
    if (c->live_ && !c->removing_) guard(c, hook, [c, &call] { call(c); });
  }
}

void Engine::broadcastFocus(bool focus) {
  broadcast("OnApplicationFocus", [focus](Component* c) { c->OnApplicationFocus(focus); });
}

void Engine::broadcastBackground(bool background) {
  broadcast("OnApplicationPause", [background](Component* c) { c->OnApplicationPause(background); });
}

// ---- content, templates, scenes ----

void Engine::setContentDir(std::string dir) { contentDir_ = std::move(dir); }

void Engine::loadBuildList() { build_ = loader_->readBuildList(contentDir_ + "/build.json"); }

void Engine::setBuildList(std::vector<std::string> names) { build_ = std::move(names); }

std::shared_ptr<const Template> Engine::templ(const std::string& name) {
  auto it = templates_.find(name);
  if (it != templates_.end()) return it->second;
  auto t = loader_->readTemplate(name);
  // Cached before the trial build, so a template that names itself does not recurse.
  templates_.emplace(name, t);
  // The trial build brings content errors to light when the template is first asked for; its batch
  // is thrown away. On failure the entry is taken out, so the next request reads the file afresh.
  try {
    Batch trial = loader_->build(*t->doc, name);
  } catch (...) {
    templates_.erase(name);
    throw;
  }
  return t;
}

GameObject* Engine::spawn(const Template& t, glm::vec3 pos, glm::quat rot) {
  Batch b = loader_->build(*t.doc, t.name);
  // A template's document holds one "object" and so gives one root. Position and rotation replace
  // those written in the template before commit() can run a hook; the scale is kept.
  GameObject* root = b.roots.front();
  root->transform_.localPos_ = pos;
  root->transform_.localRot_ = glm::normalize(rot);
  for (auto& o : b.objects) adopt(std::move(o));
  for (GameObject* r : b.roots) roots_.push_back(r);
  Log::get().trace("spawned ", root->path());
  commit(b.order);
  return root;
}

GameObject* Instantiate(const TemplateRef& t, glm::vec3 pos, glm::quat rot) {
  const Template& tp = *t;
  try {
    return Engine::current().spawn(tp, pos, rot);
  } catch (const ContentError& e) {
    // The place in the content file is logged here. The calling handler is then ended with a
    // StopHandler, which runPass() catches; a ContentError would go straight through it.
    Log::get().line(e.text());
    throw StopHandler("cannot spawn template " + tp.name);
  }
}

int Engine::indexOf(std::string_view name) const {
  for (std::size_t i = 0; i < build_.size(); ++i)
    if (build_[i] == name) return static_cast<int>(i);
  return -1;
}

void Engine::loadScene(int index) {
  // Only a request is made: frame() carries it out at its end, and a later request replaces it. A
  // bad index leaves an earlier request standing.
  if (index < 0 || static_cast<std::size_t>(index) >= build_.size()) {
    Log::get().error("cannot load scene ", index, ": the build has scenes 0 to ", static_cast<int>(build_.size()) - 1);
    return;
  }
  pendingLoad_ = index;
}

void Engine::loadScene(std::string_view name) {
  int i = indexOf(name);
  if (i < 0) {
    Log::get().error("cannot load scene \"", name, "\": no scene of that name in the build");
    return;
  }
  pendingLoad_ = i;
}

void Engine::unloadScene() {
  std::vector<GameObject*> gone;
  for (GameObject* r : roots_)
    if (!r->keep_) gone.push_back(r);
  for (GameObject* r : gone) removeNow(r);
  dropDead();
}

void Engine::dropDead() {
  // The frame lists forget removed components before their objects are freed.
  auto dead = [](Component* c) { return c->removing_; };
  std::erase_if(comps_, dead);
  std::erase_if(updates_, dead);
  std::erase_if(fixed_, dead);
  std::erase_if(late_, dead);
  for (auto& [type, list] : byType_) std::erase_if(list, dead);
  std::erase_if(pendingStart_, [](Component* c) { return c && c->removing_; });
  // Comes last, since the filters above read removing_ through pointers into these objects.
  graveyard_.clear();
}

void Engine::loadSceneNow(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= build_.size())
    throw ContentError{contentDir_ + "/build.json", 0, 0, "no scene with index " + std::to_string(index)};
  const std::string& name = build_[static_cast<std::size_t>(index)];
  Batch b = loader_->buildScene(name);  // throws before anything is touched
  unloadScene();
  for (auto& o : b.objects) adopt(std::move(o));
  for (GameObject* r : b.roots) roots_.push_back(r);
  // Set before commit(), so hooks of the new objects already find the new scene's index and name.
  // Kept roots stand before the new ones in roots_.
  sceneIndex_ = index;
  sceneName_ = name;
  Log::get().trace("scene loaded ", index, " ", name);
  commit(b.order);
}

void Engine::doLoad(int index) {
  try {
    // The new scene is built before the old one is unloaded, so after an error in its content the
    // old scene stays in place, and the message is kept in contentFailure.
    loadSceneNow(index);
  } catch (const ContentError& e) {
    Log::get().line(e.text());
    contentFailure = e.text();
  }
}

}  // namespace ht
