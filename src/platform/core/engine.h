#pragma once
// The engine: owns the scene objects, runs the frame in its fixed order,
// loads scenes and spawns templates.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace ht {

struct JsonDoc;
class ContentLoader;

struct TimeState {
  double time = 0;          // game time, stands still at time scale 0
  double unscaledTime = 0;  // real time since the start
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;
  double fixedAccumulator = 0;
  long long frameCount = 0;
};

// A stored object tree that can be spawned as a copy.
struct Template {
  std::string name;
  std::shared_ptr<const JsonDoc> doc;
};

class TemplateRef {
 public:
  TemplateRef() = default;
  explicit TemplateRef(Label l) : name_(l.text) {}
  explicit TemplateRef(std::shared_ptr<const Template> t) : t_(std::move(t)) {}
  TemplateRef(const TemplateRef&) = default;
  // Like Ref: the label stays with the field.
  TemplateRef& operator=(const TemplateRef& o) {
    t_ = o.t_;
    return *this;
  }
  const Template* get() const { return t_.get(); }
  const Template& operator*() const {
    if (!t_) throwMissing(name_, "template");
    return *t_;
  }
  explicit operator bool() const { return t_ != nullptr; }
  const char* name() const { return name_; }
  void setName(const char* n) { name_ = n; }

 private:
  std::shared_ptr<const Template> t_;
  const char* name_ = nullptr;
};

// Systems outside the core (physics, animation, drawing, input) plug into
// their place in the frame through these.
struct FrameHooks {
  std::function<void()> sampleInput;        // 1
  std::function<void(float dt)> physicsStep;  // 2, after the fixed updates of a step
  std::function<void()> physicsCallbacks;   // 2, trigger and contact events of that step
  std::function<void()> animationPass;      // 5
  std::function<void()> draw;               // 7
  std::function<void()> endOfFrame;         // after removals and loads
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& current();
  static Engine* currentOrNull();
  void makeCurrent();

  TimeState time;
  FrameHooks hooks;
  Scheduler scheduler;

  // One frame of the given real length, in the engine's fixed order. While
  // paused a frame does nothing at all: no input, no game or real time, no
  // hooks, routines, removals or loads; they carry on once resumed.
  void frame(double unscaledDt);
  void setPaused(bool p) { paused_ = p; }
  bool paused() const { return paused_; }
  void setTimeScale(float s);

  // Objects. A created object is live at once (active, in the current scene).
  GameObject* createObject(std::string name, Transform* parent = nullptr);
  // Removal takes effect at the end of the frame, or after a delay of game time.
  void destroy(GameObject* obj, float delay = 0);
  void destroy(Component* c);
  void dontDestroyOnLoad(GameObject* obj);

  // Active objects only, in scene order.
  GameObject* find(std::string_view nameOrPath) const;
  GameObject* findWithTag(std::string_view tag) const;
  std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
  // Any object by full path from the scene root, active or not.
  GameObject* findPath(std::string_view path) const;
  // Roots in scene order; walk their children for the whole scene.
  std::vector<GameObject*> roots() const;
  // Every live object in scene order (depth first).
  std::vector<GameObject*> allObjects() const;
  // Components of class T (or derived from it), in scene order. Looks only
  // at the components of matching classes, so it costs what it finds.
  template <class T>
  std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
    std::vector<std::pair<std::vector<std::size_t>, T*>> found;
    for (const auto& [type, list] : byType_) {
      if (list.empty() || !dynamic_cast<T*>(list.front())) continue;  // one class per list
      for (Component* c : list) {
        if (!includeInactive && !c->gameObject().activeInHierarchy()) continue;
        std::vector<std::size_t> key = sceneOrderKey(*c);
        if (!key.empty()) found.emplace_back(std::move(key), dynamic_cast<T*>(c));
      }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T*> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(f.second);
    return out;
  }

  // Content.
  void setContentDir(std::string dir);
  const std::string& contentDir() const { return contentDir_; }
  // Reads content/build.json; throws ContentError.
  void loadBuildList();
  void setBuildList(std::vector<std::string> names);
  const std::vector<std::string>& buildList() const { return build_; }
  // Templates by name, loaded once from content/templates/NAME.json; throws ContentError.
  std::shared_ptr<const Template> templ(const std::string& name);
  GameObject* spawn(const Template& t, glm::vec3 pos, glm::quat rot);

  // Scene loads happen at the end of the frame. Unknown ones log an error and load nothing.
  void loadScene(int index);
  void loadScene(std::string_view name);
  // Loads at once (startup); throws ContentError and leaves the old scene in place.
  void loadSceneNow(int index);
  int sceneIndex() const { return sceneIndex_; }
  const std::string& sceneName() const { return sceneName_; }
  bool loadPending() const { return pendingLoad_.has_value(); }
  // Set when a scene load failed on bad content; the runner stops with status 3.
  std::optional<std::string> contentFailure;

  // Reports a handler stopped by a missing reference.
  void reportStop(const Component* c, const char* hook, const std::string& what);
  template <class F>
  void guard(Component* c, const char* hook, F&& f) {
    try {
      f();
    } catch (const StopHandler& e) {
      reportStop(c, hook, e.what());
    }
  }

  // Focus events reach every live component.
  void broadcastFocus(bool focus);
  // Going to the background and coming back reach every live component too.
  void broadcastBackground(bool background);

  // Used by GameObject and Component; not for game code.
  void adopt(std::unique_ptr<GameObject> obj);        // staged object → engine-owned
  void registerComponent(Component* c, GameObject* o);
  void onActiveChanged(GameObject* root);
  void onEnabledChanged(Component* c);
  void commit(const std::vector<GameObject*>& objs);  // wake a freshly built batch

 private:
  friend class Transform;
  void runFixedStep();
  void runStarts();
  template <class Call>
  void runPass(std::vector<Component*>& list, const char* hook, Call call);
  template <class Call>
  void broadcast(const char* hook, Call call);  // to every live component
  void enlist(Component* c);  // into the frame lists its type's hooks ask for
  void applyLive(GameObject* o, bool live);
  void setLive(Component* c, bool live);
  void finishRemovals();
  void removeNow(GameObject* o);
  void retire(Component* c);  // disable, destroy hooks, end its routines
  void unloadScene();
  void dropDead();
  void doLoad(int index);
  // Sorts as the component stands in scene order (depth first, then its place
  // on its object); empty for one whose object hangs under no root.
  std::vector<std::size_t> sceneOrderKey(const Component& c) const;
  int indexOf(std::string_view name) const;

  std::vector<std::unique_ptr<GameObject>> owned_;
  std::vector<std::unique_ptr<GameObject>> graveyard_;  // removed, freed once no list points at them
  std::vector<GameObject*> roots_;
  std::vector<Component*> comps_;      // creation order
  std::vector<Component*> updates_, fixed_, late_;  // only components whose type has the hook
  std::unordered_map<std::type_index, std::vector<Component*>> byType_;  // by class, creation order
  std::vector<Component*> pendingStart_;
  std::vector<GameObject*> removals_;
  std::vector<Component*> compRemovals_;
  std::optional<int> pendingLoad_;
  bool paused_ = false;
  int sceneIndex_ = -1;
  std::string sceneName_;
  std::string contentDir_;
  std::vector<std::string> build_;
  std::map<std::string, std::shared_ptr<const Template>, std::less<>> templates_;
  std::unique_ptr<ContentLoader> loader_;
};

// Game-side conveniences, in the words the game's components use.
namespace Time {
inline float deltaTime() { return Engine::current().time.deltaTime; }
inline float unscaledDeltaTime() { return Engine::current().time.unscaledDeltaTime; }
inline float fixedDeltaTime() { return Engine::current().time.fixedDeltaTime; }
inline float timeScale() { return Engine::current().time.timeScale; }
inline void setTimeScale(float s) { Engine::current().setTimeScale(s); }
inline double time() { return Engine::current().time.time; }
inline double unscaledTime() { return Engine::current().time.unscaledTime; }
inline long long frameCount() { return Engine::current().time.frameCount; }
}  // namespace Time

namespace SceneManager {
inline void LoadScene(int index) { Engine::current().loadScene(index); }
inline void LoadScene(std::string_view name) { Engine::current().loadScene(name); }
inline int activeSceneIndex() { return Engine::current().sceneIndex(); }
}  // namespace SceneManager

GameObject* Instantiate(const TemplateRef& t, glm::vec3 pos, glm::quat rot);
inline void Destroy(GameObject* o, float delay = 0) { Engine::current().destroy(o, delay); }
inline GameObject* FindObject(std::string_view name) { return Engine::current().find(name); }
inline GameObject* FindWithTag(std::string_view tag) { return Engine::current().findWithTag(tag); }

}  // namespace ht
