#pragma once
// The engine: the objects of the current scene and the persistent ones, the frame loop in the
// order of phase.h, spawning and removal, lookups, scene loading, routines and game time.
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/asset_library.h"
#include "engine/core/async_operation.h"
#include "engine/core/engine_slots.h"
#include "engine/core/game_object.h"
#include "engine/core/game_time.h"
#include "engine/core/input_frame.h"
#include "engine/core/object_template.h"
#include "engine/core/routine.h"
#include "engine/core/scene_list.h"
#include "engine/core/type_registry.h"

namespace kelp {

/// A part of the engine that runs with the frame: the physics world, later the renderer.
class EngineSystem {
  public:
    virtual ~EngineSystem() = default;
    /// After every component's FixedUpdate of one fixed step (the physics step and triggers).
    virtual void FixedStep(float /*dt*/) {}
    /// At the start of the flush, before removed objects go.
    virtual void BeforeFlush(Engine& /*engine*/) {}

    // Membership, for systems that keep their own lists of objects or components. None of these
    // may create, remove or switch objects.
    /// An object has entered the engine's lists (created, spawned, copied or loaded with a scene),
    /// in scene order. Its components may not be attached yet: those that scene loading,
    /// templates and copies give it come with it, without OnComponentAdded.
    virtual void OnObjectAdded(GameObject& /*object*/) {}
    /// An object leaves the engine: its OnDestroy hooks have run; it is freed right after.
    virtual void OnObjectRemoved(GameObject& /*object*/) {}
    /// AddComponent attached a component to an object (before the component's Awake).
    virtual void OnComponentAdded(Component& /*component*/) {}
    /// `root` and its subtree were switched on or off, or `root` moved under another parent.
    virtual void OnHierarchyChanged(GameObject& /*root*/) {}
};

/// Turns a scene file of some format into {"objects": [...], "properties": {...}}. Runs on a
/// worker thread for background loads.
using SceneReader = std::function<std::optional<nlohmann::json>(
    const std::string& contentDir, const SceneInfo& scene, std::string& error)>;

class Engine {
  public:
    explicit Engine(std::string contentDir = {}, Registry& registry = Registry::Global());
    Engine(const Engine&) = delete;
    ~Engine();

    const std::string& contentDir() const { return contentDir_; }
    Registry& registry() { return registry_; }
    GameTime& time() { return time_; }
    const GameTime& time() const { return time_; }
    /// What components read this frame: empty while something holds the input.
    const InputFrame& input() const { return input_; }
    /// This frame's input as it came, held or not (for whoever holds it).
    const InputFrame& rawInput() const { return rawInput_; }
    RoutineScheduler& routines() { return routines_; }
    /// Where work on other threads posts its outcome; drained once per frame (phase.h).
    const std::shared_ptr<CompletionQueue>& completions() const { return completions_; }
    TemplateLibrary& templates() { return templates_; }
    AssetLibrary& assets() { return assets_; }
    /// Everything the running game keeps per engine (store, settings, services, managers).
    EngineSlots& slots() const { return slots_; }

    /// The manager of type T that signed in with SignIn, or null.
    template <class T>
    T* Instance() const {
        auto* slot = slots_.Find<InstanceSlot<T>>();
        return slot ? slot->instance : nullptr;
    }
    /// A manager's Awake: `self` becomes T's instance (the latest to wake wins).
    template <class T>
    void SignIn(T* self) {
        slots_.Get<InstanceSlot<T>>().instance = self;
    }
    /// A manager's OnDestroy: clears T's instance if it is `self`.
    template <class T>
    void SignOut(T* self) {
        if (auto* slot = slots_.Find<InstanceSlot<T>>(); slot && slot->instance == self)
            slot->instance = nullptr;
    }

    // --- holds --------------------------------------------------------------------------
    /// While any owner holds time, game time stands still (deltaTime 0) whatever the time scale,
    /// which stays as it was: pausing and resuming underneath change the scale, not the hold.
    /// Takes effect from the next frame. Holding twice is one hold; a hold ends with its owner's
    /// release.
    void HoldTime(const void* owner, bool hold);
    bool TimeHeld() const { return !timeHolds_.empty(); }
    /// While any owner holds the input, components see empty input frames (rawInput has it).
    void HoldInput(const void* owner, bool hold);
    bool InputHeld() const { return !inputHolds_.empty(); }

    // --- frames -------------------------------------------------------------------------
    /// Runs one simulation frame of time().frameLength with this input (phases 1 to 6).
    void Frame(const InputFrame& input = {});

    // --- objects ------------------------------------------------------------------------
    /// A new empty active object (its hooks run as components are added).
    GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
    /// A copy of a stored template at a world position and rotation; its creation hooks run
    /// at once if it is active. Null (logged) for a null template.
    GameObject* Spawn(const TemplateRef& templ, Vec3 position, float rotation = 0,
                      GameObject* parent = nullptr);
    /// A copy of a live object and its children; references inside the copy point into it.
    GameObject* Spawn(const GameObject& original, Vec3 position, float rotation = 0,
                      GameObject* parent = nullptr);
    /// Builds one object description (scene-file form) under `parent`, hooks included.
    GameObject* SpawnDescription(const nlohmann::json& description, const std::string& context,
                                 GameObject* parent = nullptr);
    /// Marks the object and its children for removal at this frame's flush (or after `delay`
    /// seconds of game time).
    void Destroy(GameObject* object, float delay = 0);
    /// Keeps a root object (and its children) across scene loads.
    void MarkPersistent(GameObject* object);

    /// First active object with this name / tag (objects marked for removal are skipped).
    GameObject* Find(std::string_view name) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;

    template <class T>
    T* FindObjectOfType() const {
        T* found = nullptr;
        ForEachFindable([&](GameObject& o) {
            if (!found) found = o.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    /// Every component of type T (or implementing T) on active objects, in scene order.
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        ForEachFindable([&](GameObject& o) {
            for (T* t : o.GetComponents<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    /// All objects, in scene order (joined ones first, then those created this frame).
    std::vector<GameObject*> AllObjects() const;

    // --- scenes -------------------------------------------------------------------------
    SceneList& scenes() { return sceneList_; }
    const SceneInfo& currentScene() const { return current_; }
    void SetSceneReader(std::string extension, SceneReader reader);
    /// Loads a scene at once (between frames). Returns false (logged) and keeps the current
    /// scene when the name is unknown or the file is missing or malformed.
    bool LoadSceneNow(const std::string& name);
    /// Loads the scene at this frame's flush.
    bool LoadScene(const std::string& name);
    bool LoadScene(int buildIndex);
    /// Reads the scene on a worker thread while the game goes on; it replaces the current one
    /// at the flush of the frame after the request (waiting for the read if it is not done),
    /// so that the loading screen is shown for a frame and every run changes scene at the
    /// same frame.
    AsyncOperation LoadSceneAsync(const std::string& name);
    AsyncOperation LoadSceneAsync(int buildIndex);
    /// Properties of the current scene file ("properties" object; map properties of levels).
    const nlohmann::json& sceneProperties() const { return sceneProperties_; }

    // --- systems ------------------------------------------------------------------------
    template <class T>
    T* AddSystem(std::unique_ptr<T> system) {
        T* raw = system.get();
        systems_.push_back(std::move(system));
        return raw;
    }
    template <class T>
    T* GetSystem() const {
        for (auto& s : systems_)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }

    /// Calls `op` on every component of `object` that offers it; returns how many did.
    int SendMessage(GameObject& object, std::string_view op);
    /// The same with an argument: only the components whose `op` takes that kind of argument.
    int SendMessage(GameObject& object, std::string_view op, const OperationArg& arg);

  private:
    friend class GameObject;
    friend class Component;
    friend class ObjectBuilder;

    void SetActive(GameObject& o, bool on);
    using Snapshot = std::vector<std::pair<GameObject*, bool>>;
    /// The subtree of `o` with each object's effective active state.
    Snapshot ActivationSnapshot(GameObject& o) const;
    /// Runs the hooks of every object whose effective state differs from the snapshot.
    void ApplyActivation(const Snapshot& before);
    void SetComponentEnabled(Component& c, bool on);
    void ComponentAttached(GameObject& o, Component& c);
    void BecameActive(GameObject& o);
    void BecameInactive(GameObject& o);
    void RunCreationHooks(GameObject& root);
    void RunStarts();
    /// Moves the objects created since the last flush into the frame loop.
    void JoinNewObjects();
    template <class Fn>
    /// Calls fn for every running component whose type has the frame hook `hook`.
    void ForEachRunning(uint8_t hook, Fn&& fn);
    void ForEachFindable(const std::function<bool(GameObject&)>& fn) const;
    void Flush();
    void RemoveMarked();
    void MarkTree(GameObject& o);
    std::shared_ptr<GameObject> NewObject(std::string name, GameObject* parent);
    std::optional<nlohmann::json> ReadScene(const SceneInfo& info, std::string& error) const;
    void PerformLoad(const SceneInfo& info, const nlohmann::json& scene);
    GameObject* CloneTree(const GameObject& original, GameObject* parent, RemapTable& table,
                          std::vector<Component*>& cloned);

    std::string contentDir_;
    Registry& registry_;
    // First member after the names: made before and gone after everything that may use it.
    mutable EngineSlots slots_{*this};
    GameTime time_;
    InputFrame input_;
    InputFrame rawInput_;
    std::vector<const void*> timeHolds_, inputHolds_;
    RoutineScheduler routines_;
    std::shared_ptr<CompletionQueue> completions_ = std::make_shared<CompletionQueue>();
    TemplateLibrary templates_;
    AssetLibrary assets_;
    SceneList sceneList_;
    SceneInfo current_;
    nlohmann::json sceneProperties_ = nlohmann::json::object();
    std::map<std::string, SceneReader> readers_;
    std::vector<std::unique_ptr<EngineSystem>> systems_;

    std::vector<std::shared_ptr<GameObject>> objects_;  // in the frame loop
    std::vector<std::shared_ptr<GameObject>> joining_;  // created since the last flush
    struct TimedRemoval {
        Ref<GameObject> object;
        double at;
    };
    std::vector<TimedRemoval> timedRemovals_;
    bool anyMarked_ = false;
    // Something may have become ready to start since the last look: a component woke or was
    // switched on, objects were switched on, moved under another parent or joined the loop.
    bool startsPending_ = true;
    double fixedAccumulator_ = 0;

    struct PendingLoad {
        SceneInfo info;
        std::future<std::optional<nlohmann::json>> result;
        std::shared_ptr<std::string> error;
        AsyncOperation op;
        bool immediate = false;
        int64_t requestFrame = 0;
    };
    std::vector<PendingLoad> pendingLoads_;
};

}  // namespace kelp
